/*
 * Compares one table between the original and the converted database and counts every row or value
 * that differs. PlanTable pairs the columns that both sides store and keeps the primary key only
 * when it can be ordered by. TTableComparison first streams both sides in the same ORDER BY and
 * merges them, keeping the current key of each side in a TStream. When the streams prove out of
 * order, a tie group grows too large, or the engine raises an error, the table starts over: each
 * side's rows are hashed into temporary files and matched one partition at a time. A TCollector
 * counts every difference and keeps the first ListedLimit of them.
 */
#include "verify/TableCompare.h"

#include "common/Error.h"
#include "db/FbConnection.h"
#include "db/FbQuery.h"
#include "sql/Identifier.h"
#include "verify/CheckFindings.h"
#include "verify/ValueText.h"

#include <QDataStream>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <algorithm>
#include <deque>
#include <memory>

namespace recodex {

namespace {

// Raised inside a merge when streaming cannot go on; the table starts over
// through temporary files.
struct TNeedsPartition {
    QString reason;
};

using TSnapshot = std::vector<TShownValue>;

// How many characters of each value are shown in keys and row texts.
constexpr int kKeyValueCharacters = 60;
// ORDER BY items of a table without a key, in bytes as UTF8: enough to tell
// rows apart, well below the engine's sort record limit.
constexpr qint64 kOrderBudgetBytes = 16000;

// With ignoreNul set, values also count as equal when the converted text is the original with its
// NUL characters removed: "A\0B" matches "AB". A NULL equals only another NULL.
bool SameValue(const TShownValue& original, const TShownValue& converted, bool ignoreNul)
{
    if (original.Null || converted.Null)
        return original.Null == converted.Null;
    if (original.Text == converted.Text)
        return true;
    if (!ignoreNul || !original.Text.contains(QChar(0)))
        return false;
    QString stripped = original.Text;
    stripped.remove(QChar(0));
    return stripped == converted.Text;
}

// Counts every difference of one table and lists the first ones.
class TCollector {
public:
    // Writes straight into the comparison's outcome, so counts and listed entries build up in
    // place.
    TCollector(const TTablePlan& plan, TTableOutcome& outcome) : plan_(plan), outcome_(outcome) {}

    void Add(TDifferenceKind kind, const QString& key, const QString& column, const QString& original,
             const QString& converted)
    {
        // Every difference is counted, but only the first ListedLimit are kept as entries.
        ++outcome_.Result.Differences;
        if (static_cast<int>(outcome_.Listed.size()) < plan_.ListedLimit)
            outcome_.Listed.push_back({kind, plan_.Table, key, column, original, converted});
    }
    // Used when a table starts over, so that differences found by an abandoned merge are not
    // counted twice.
    void Reset()
    {
        outcome_.Result.Differences = 0;
        outcome_.Listed.clear();
    }

private:
    const TTablePlan& plan_;
    TTableOutcome& outcome_;
};

// One side's rows in order, with the key of the current row.
class TStream {
public:
    // The key vectors are sized once here, so ReadKeyValue can refill them in place for each row.
    TStream(TFbConnection& db, const QString& sql, std::vector<int> orderFields, bool unique)
        : query_(db), orderFields_(std::move(orderFields)), unique_(unique)
    {
        query_.SetParamCheck(false);
        query_.SQL() << sql;
        current_.resize(orderFields_.size());
        next_.resize(orderFields_.size());
    }
    ~TStream() { query_.Close(); }
    TStream(const TStream&) = delete;
    TStream& operator=(const TStream&) = delete;

    // Field pointers are cached after execution, and the first row's key is read immediately, so
    // Key() is valid whenever AtEnd() is false.
    void Open()
    {
        query_.ExecSQL();
        for (int i = 0; i < query_.FieldCount(); ++i)
            fields_.push_back(&query_.Fields(i));
        if (!query_.Eof()) {
            ++rows_;
            Extract(current_);
        }
    }
    bool AtEnd() const { return query_.Eof(); }
    // Checks that the engine's order agrees with CompareKeys. A key that goes down, or that
    // repeats on a unique key, throws TNeedsPartition so that Run can fall back to the partitioned
    // path. Swapping the two vectors reuses their buffers.
    void Next()
    {
        query_.Next();
        if (query_.Eof())
            return;
        ++rows_;
        Extract(next_);
        const int order = CompareKeys(next_, current_);
        if (order < 0 || (unique_ && order == 0))
            throw TNeedsPartition{order < 0 ? QStringLiteral("the engines order its rows differently")
                                            : QStringLiteral("its key ties under the engines' order")};
        std::swap(current_, next_);
    }
    const std::vector<TKeyValue>& Key() const { return current_; }
    TFbField& Field(std::size_t i) { return *fields_[i]; }
    // Counts the rows read so far; after the end it is the table's row count on this side.
    qint64 Rows() const { return rows_; }

private:
    void Extract(std::vector<TKeyValue>& key)
    {
        for (std::size_t k = 0; k < orderFields_.size(); ++k)
            ReadKeyValue(*fields_[static_cast<std::size_t>(orderFields_[k])], key[k]);
    }

    TFbQuery query_;
    std::vector<TFbField*> fields_;
    std::vector<int> orderFields_;
    bool unique_;
    std::vector<TKeyValue> current_, next_;
    qint64 rows_ = 0;
};

class TTableComparison {
public:
    // keyIndexes_ holds the positions of the primary key columns in plan.Columns, sorted into the
    // key's own order. The key counts as unique only if every key column is among the planned
    // columns.
    TTableComparison(TFbConnection& original, TFbConnection& converted, const TTablePlan& plan)
        : original_(original), converted_(converted), plan_(plan), collect_(plan, outcome_)
    {
        for (std::size_t i = 0; i < plan.Columns.size(); ++i)
            if (plan.KeyColumns.contains(plan.Columns[i].Name))
                keyIndexes_.push_back(static_cast<int>(i));
        // Key columns in the key's own order.
        std::sort(keyIndexes_.begin(), keyIndexes_.end(), [&](int a, int b) {
            return plan.KeyColumns.indexOf(plan.Columns[static_cast<std::size_t>(a)].Name) <
                   plan.KeyColumns.indexOf(plan.Columns[static_cast<std::size_t>(b)].Name);
        });
        unique_ = !plan.KeyColumns.isEmpty() && keyIndexes_.size() == static_cast<std::size_t>(plan.KeyColumns.size());
        if (unique_) {
            orderIndexes_ = keyIndexes_;
        } else {
            keyIndexes_.clear();
            qint64 budget = kOrderBudgetBytes;
            for (std::size_t i = 0; i < plan.Columns.size(); ++i) {
                const TColumn& column = plan.Columns[i];
                if (!Orderable(column) || !Orderable(plan.ConvertedColumns[i]))
                    continue;
                const qint64 bytes = column.Type.IsText() ? qint64{column.Type.CharacterLength} * 4 : 16;
                if (bytes > budget)
                    break;
                budget -= bytes;
                orderIndexes_.push_back(static_cast<int>(i));
            }
        }
        // Every planned column is selected in plan order, so Field(j) on either side lines up with
        // plan.Columns[j].
        QStringList names;
        for (const TColumn& column : plan.Columns)
            names << QuoteIdentifier(column.Name);
        select_ = QStringLiteral("select %1 from %2")
                      .arg(names.join(QStringLiteral(", ")), QuoteIdentifier(plan.Table));
    }

    TTableOutcome Run();

private:
    QString OrderedSql(bool originalSide) const;
    void Merge();
    void Partitioned();
    void CompareLive(TStream& a, TStream& b, const QString& key);
    void CompareSnapshots(const TSnapshot& a, const TSnapshot& b, const QString& key);
    TSnapshot Snapshot(TStream& stream) const;
    QString LiveKey(TStream& stream) const;
    QString SnapshotKey(const TSnapshot& row) const;
    QString RowText(const TSnapshot& row) const;

    TFbConnection& original_;
    TFbConnection& converted_;
    const TTablePlan& plan_;
    TTableOutcome outcome_;
    TCollector collect_;
    std::vector<int> keyIndexes_;
    std::vector<int> orderIndexes_;
    bool unique_ = false;
    QString select_;
};

// Each side gets its own ORDER BY items, built from its own column types and text reading, so that
// both engines produce the order CompareKeys expects.
QString TTableComparison::OrderedSql(bool originalSide) const
{
    if (orderIndexes_.empty())
        return select_;
    QStringList items;
    for (int i : orderIndexes_) {
        const auto index = static_cast<std::size_t>(i);
        items << (originalSide ? OrderItem(plan_.Columns[index], plan_.OriginalReading)
                               : OrderItem(plan_.ConvertedColumns[index], plan_.ConvertedReading));
    }
    return select_ + QStringLiteral(" order by ") + items.join(QStringLiteral(", "));
}

// Streaming is tried first. Either a TNeedsPartition or an Error from the merge leads to the
// partitioned path, and its reason is kept in the note.
TTableOutcome TTableComparison::Run()
{
    outcome_.Result.Name = plan_.Table;
    outcome_.Result.MatchedOn = unique_ ? QStringLiteral("primary key (%1)")
                                              .arg(plan_.KeyColumns.join(QStringLiteral(", ")))
                                        : QStringLiteral("all columns");
    QString reason;
    try {
        Merge();
        return std::move(outcome_);
    } catch (const TNeedsPartition& e) {
        reason = e.reason;
    } catch (const Error& e) {
        reason = e.message();
    }
    // Start over without any order.
    for (TFbConnection* db : {&original_, &converted_})
        if (db->Connected() && db->InTransaction())
            db->Rollback();
    collect_.Reset();
    outcome_.Result.Streamed = false;
    outcome_.Result.Note = QStringLiteral("matched through temporary files: ") + reason;
    try {
        Partitioned();
    } catch (const Error& e) {
        collect_.Reset();
        outcome_.Result.OriginalRows = outcome_.Result.ConvertedRows = -1;
        collect_.Add(TDifferenceKind::TableUnreadable, QString(), QString(), e.message(), QString());
        outcome_.Result.Note = QStringLiteral("could not be read: ") + e.message();
    }
    return std::move(outcome_);
}

// A standard sorted merge. A key that sorts first only in the original means that row is missing
// from the converted side, and the reverse means an extra row. On a unique key, tied rows are
// compared column by column only when their keys are exactly the same. Keys that merely tie, such
// as "A" against "A ", are reported as one missing row and one extra row.
void TTableComparison::Merge()
{
    TStream a(original_, OrderedSql(true), orderIndexes_, unique_);
    TStream b(converted_, OrderedSql(false), orderIndexes_, unique_);
    a.Open();
    b.Open();
    while (!a.AtEnd() || !b.AtEnd()) {
        const int order = a.AtEnd() ? 1 : b.AtEnd() ? -1 : CompareKeys(a.Key(), b.Key());
        if (order < 0) {
            const TSnapshot row = Snapshot(a);
            collect_.Add(TDifferenceKind::RowMissing, SnapshotKey(row), QString(), RowText(row), QString());
            a.Next();
        } else if (order > 0) {
            const TSnapshot row = Snapshot(b);
            collect_.Add(TDifferenceKind::RowExtra, SnapshotKey(row), QString(), QString(), RowText(row));
            b.Next();
        } else if (unique_) {
            bool same = true;
            for (std::size_t k = 0; k < a.Key().size(); ++k)
                same = same && SameKeyValue(a.Key()[k], b.Key()[k]);
            if (same) {
                CompareLive(a, b, LiveKey(a));
            } else {
                const TSnapshot missing = Snapshot(a), extra = Snapshot(b);
                collect_.Add(TDifferenceKind::RowMissing, SnapshotKey(missing), QString(), RowText(missing), QString());
                collect_.Add(TDifferenceKind::RowExtra, SnapshotKey(extra), QString(), QString(), RowText(extra));
            }
            a.Next();
            b.Next();
        } else {
            // Rows that tie in the order: gathered from both sides, matched as a multiset.
            const std::vector<TKeyValue> tie = a.Key();
            std::deque<TSnapshot> mine, theirs;
            const auto gather = [&](TStream& stream, std::deque<TSnapshot>& rows) {
                while (!stream.AtEnd() && CompareKeys(stream.Key(), tie) == 0) {
                    if (static_cast<int>(rows.size()) >= plan_.GroupLimit)
                        throw TNeedsPartition{
                            QStringLiteral("more than %1 rows tie in the order").arg(Number(plan_.GroupLimit))};
                    rows.push_back(Snapshot(stream));
                    stream.Next();
                }
            };
            gather(a, mine);
            gather(b, theirs);
            for (const TSnapshot& row : mine) {
                const auto match = std::find_if(theirs.begin(), theirs.end(), [&](const TSnapshot& other) {
                    for (std::size_t j = 0; j < row.size(); ++j)
                        if (!SameValue(row[j], other[j], plan_.IgnoreRemovedNul))
                            return false;
                    return true;
                });
                // Removing the matched row lets duplicates pair one to one, so two equal original
                // rows need two equal converted rows.
                if (match != theirs.end())
                    theirs.erase(match);
                else
                    collect_.Add(TDifferenceKind::RowMissing, SnapshotKey(row), QString(), RowText(row), QString());
            }
            for (const TSnapshot& row : theirs)
                collect_.Add(TDifferenceKind::RowExtra, SnapshotKey(row), QString(), QString(), RowText(row));
        }
    }
    outcome_.Result.OriginalRows = a.Rows();
    outcome_.Result.ConvertedRows = b.Rows();
}

// Compares the fields' text directly from the query and builds shown values only for a difference.
// A NULL on just one side skips the text test and is reported.
void TTableComparison::CompareLive(TStream& a, TStream& b, const QString& key)
{
    for (std::size_t j = 0; j < plan_.Columns.size(); ++j) {
        TFbField& x = a.Field(j);
        TFbField& y = b.Field(j);
        const bool xNull = x.IsNull(), yNull = y.IsNull();
        if (xNull && yNull)
            continue;
        if (xNull == yNull) {
            const QString xs = x.AsString();
            const QString ys = y.AsString();
            if (xs == ys)
                continue;
            if (plan_.IgnoreRemovedNul && xs.contains(QChar(0))) {
                QString stripped = xs;
                stripped.remove(QChar(0));
                if (stripped == ys)
                    continue;
            }
        }
        const auto [was, is] = DifferenceExcerpts(ShownValueOf(x), ShownValueOf(y));
        collect_.Add(TDifferenceKind::ValueChanged, key, plan_.Columns[j].Name, was, is);
    }
}

void TTableComparison::CompareSnapshots(const TSnapshot& a, const TSnapshot& b, const QString& key)
{
    for (std::size_t j = 0; j < a.size(); ++j) {
        if (SameValue(a[j], b[j], plan_.IgnoreRemovedNul))
            continue;
        const auto [was, is] = DifferenceExcerpts(a[j], b[j]);
        collect_.Add(TDifferenceKind::ValueChanged, key, plan_.Columns[j].Name, was, is);
    }
}

TSnapshot TTableComparison::Snapshot(TStream& stream) const
{
    TSnapshot row;
    row.reserve(plan_.Columns.size());
    for (std::size_t j = 0; j < plan_.Columns.size(); ++j)
        row.push_back(ShownValueOf(stream.Field(j)));
    return row;
}

// Builds the key shown with a difference from the key columns, in the key's order.
QString TTableComparison::LiveKey(TStream& stream) const
{
    QStringList parts;
    for (int i : keyIndexes_) {
        const auto index = static_cast<std::size_t>(i);
        parts << plan_.Columns[index].Name + QLatin1Char('=') +
                     Display(ShownValueOf(stream.Field(index)), kKeyValueCharacters);
    }
    return parts.join(QStringLiteral(", "));
}

// Without a unique key, a row has no identity beyond its contents, so the key is left empty.
QString TTableComparison::SnapshotKey(const TSnapshot& row) const
{
    if (!unique_)
        return QString();
    QStringList parts;
    for (int i : keyIndexes_) {
        const auto index = static_cast<std::size_t>(i);
        parts << plan_.Columns[index].Name + QLatin1Char('=') + Display(row[index], kKeyValueCharacters);
    }
    return parts.join(QStringLiteral(", "));
}

QString TTableComparison::RowText(const TSnapshot& row) const
{
    QStringList parts;
    for (std::size_t j = 0; j < row.size(); ++j)
        parts << plan_.Columns[j].Name + QLatin1Char('=') + Display(row[j], kKeyValueCharacters);
    return parts.join(QStringLiteral(", "));
}

// --- through temporary files ------------------------------------------------

void WriteSnapshot(QDataStream& out, const QString& key, const TSnapshot& row)
{
    out << key << quint32(row.size());
    for (const TShownValue& value : row)
        out << quint8((value.Null ? 1 : 0) | (value.Binary ? 2 : 0) | (value.Quoted ? 4 : 0)) << value.Text;
}

// Returns false on a short or damaged record. The caller then stops reading that file.
bool ReadSnapshot(QDataStream& in, QString& key, TSnapshot& row)
{
    quint32 count = 0;
    in >> key >> count;
    if (in.status() != QDataStream::Ok)
        return false;
    row.resize(count);
    for (TShownValue& value : row) {
        quint8 flags = 0;
        in >> flags >> value.Text;
        value.Null = flags & 1;
        value.Binary = flags & 2;
        value.Quoted = flags & 4;
    }
    return in.status() == QDataStream::Ok;
}

// The original's row count and a rough size estimate per row set the number of partitions, clamped
// to between 1 and 256. For example, 1,000,000 rows of INTEGER and VARCHAR(100) give 64 + 24 + 200
// = 288 bytes per row. With a PartitionBytes of 67108864, that is 288000000 / 67108864 + 1 = 5
// files per side.
void TTableComparison::Partitioned()
{
    // Enough files that one file's rows fit the aimed memory.
    qint64 rows = 0;
    {
        TFbQuery count(original_);
        count.SetParamCheck(false);
        count.SQL() << QStringLiteral("select count(*) from %1").arg(QuoteIdentifier(plan_.Table));
        count.ExecSQL();
        rows = count.Fields(0).AsLargeInt();
        count.Close();
    }
    qint64 rowBytes = 64;
    for (const TColumn& column : plan_.Columns)
        rowBytes += column.Type.IsText()   ? std::min<qint64>(qint64{column.Type.CharacterLength} * 2, 2048)
                    : column.Type.IsBlob() ? 256
                                           : 24;
    const int partitions = static_cast<int>(std::clamp<qint64>(rows * rowBytes / plan_.PartitionBytes + 1, 1, 256));

    // The files are named side-part inside a QTemporaryDir, which removes them when this method
    // returns.
    QTemporaryDir dir;
    if (!dir.isValid())
        throw Error(QStringLiteral("No temporary folder for matching the rows of %1").arg(plan_.Table));
    const auto fileName = [&dir](int side, int part) {
        return dir.filePath(QStringLiteral("%1-%2").arg(side).arg(part));
    };
    const QString plain = select_;
    qint64 counted[2] = {0, 0};
    for (int side = 0; side < 2; ++side) {
        std::vector<std::unique_ptr<QFile>> files;
        std::vector<std::unique_ptr<QDataStream>> streams;
        for (int part = 0; part < partitions; ++part) {
            files.push_back(std::make_unique<QFile>(fileName(side, part)));
            if (!files.back()->open(QIODevice::WriteOnly))
                throw Error(
                    QStringLiteral("Cannot write %1: %2").arg(fileName(side, part), files.back()->errorString()));
            streams.push_back(std::make_unique<QDataStream>(files.back().get()));
        }
        TStream stream(side == 0 ? original_ : converted_, plain, {}, false);
        stream.Open();
        for (; !stream.AtEnd(); stream.Next()) {
            const TSnapshot row = Snapshot(stream);
            QString key;
            // Each value is marked with \x01N for NULL or \x01V followed by its text. This keeps
            // NULL apart from empty text and stops neighbouring values from running together. The
            // key uses the primary key columns, or the whole row when there is no key.
            const auto addKey = [&key, &row](std::size_t j) {
                key += row[j].Null ? QStringLiteral("\x01N") : QStringLiteral("\x01V") + row[j].Text;
            };
            if (unique_)
                for (int i : keyIndexes_)
                    addKey(static_cast<std::size_t>(i));
            else
                for (std::size_t j = 0; j < row.size(); ++j)
                    addKey(j);
            // Equal keys hash to the same partition number on both sides, so each pair of files
            // can be matched on its own.
            WriteSnapshot(*streams[qHash(key) % static_cast<std::size_t>(partitions)], key, row);
        }
        counted[side] = stream.Rows();
        for (auto& file : files)
            if (!file->flush())
                throw Error(QStringLiteral("Cannot write %1: %2").arg(file->fileName(), file->errorString()));
    }
    outcome_.Result.OriginalRows = counted[0];
    outcome_.Result.ConvertedRows = counted[1];

    // For each partition, the converted rows are loaded into a hash of deques by key, and the
    // original file is streamed against it. Whatever is left over afterwards counts as extra rows.
    for (int part = 0; part < partitions; ++part) {
        QHash<QString, std::deque<TSnapshot>> theirs;
        {
            QFile file(fileName(1, part));
            if (!file.open(QIODevice::ReadOnly))
                throw Error(QStringLiteral("Cannot read %1: %2").arg(file.fileName(), file.errorString()));
            QDataStream in(&file);
            QString key;
            TSnapshot row;
            while (!in.atEnd() && ReadSnapshot(in, key, row))
                theirs[key].push_back(row);
        }
        QFile file(fileName(0, part));
        if (!file.open(QIODevice::ReadOnly))
            throw Error(QStringLiteral("Cannot read %1: %2").arg(file.fileName(), file.errorString()));
        QDataStream in(&file);
        QString key;
        TSnapshot row;
        while (!in.atEnd() && ReadSnapshot(in, key, row)) {
            auto found = theirs.find(key);
            if (found == theirs.end() || found->empty()) {
                collect_.Add(TDifferenceKind::RowMissing, SnapshotKey(row), QString(), RowText(row), QString());
                continue;
            }
            // Without a key, the key is the whole row, so a match already means the rows are
            // equal. Only rows matched by primary key have their values compared.
            if (unique_)
                CompareSnapshots(row, found->front(), SnapshotKey(row));
            found->pop_front();
        }
        for (const auto& rowsLeft : std::as_const(theirs))
            for (const TSnapshot& extra : rowsLeft)
                collect_.Add(TDifferenceKind::RowExtra, SnapshotKey(extra), QString(), QString(), RowText(extra));
    }
    // Partitions follow hash order, so the entries already kept are sorted by key. stable_sort
    // keeps their order within the same key.
    std::stable_sort(outcome_.Listed.begin(), outcome_.Listed.end(),
                     [](const TDifference& x, const TDifference& y) { return x.Key < y.Key; });
}

} // namespace

// Skips columns that are computed on either side, and columns the converted table does not have.
// The primary key is used only if every one of its columns was planned and is orderable; otherwise
// KeyColumns stays empty and rows are matched on all columns.
TTablePlan PlanTable(const TRelation& original, const TRelation& converted)
{
    TTablePlan plan;
    plan.Table = original.Name;
    for (const TColumn& column : original.Columns) {
        if (column.Type.Computed)
            continue;
        const TColumn* other = converted.FindColumn(column.Name);
        if (!other || other->Type.Computed)
            continue;
        plan.Columns.push_back(column);
        plan.ConvertedColumns.push_back(*other);
    }
    bool keyComplete = !original.PrimaryKey.isEmpty();
    for (const QString& key : original.PrimaryKey) {
        const auto present = std::find_if(plan.Columns.begin(), plan.Columns.end(),
                                          [&key](const TColumn& c) { return c.Name == key; });
        keyComplete = keyComplete && present != plan.Columns.end() && Orderable(*present);
    }
    if (keyComplete)
        plan.KeyColumns = original.PrimaryKey;
    return plan;
}

TTableOutcome CompareTable(TFbConnection& original, TFbConnection& converted, const TTablePlan& plan)
{
    TTableComparison comparison(original, converted, plan);
    return comparison.Run();
}

} // namespace recodex
