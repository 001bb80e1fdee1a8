#include "pipeline/Utf8Conversion.h"

#include "catalog/CharacterSets.h"
#include "catalog/ColumnType.h"
#include "catalog/EngineTraits.h"
#include "catalog/KeyCatalog.h"
#include "common/Error.h"
#include "db/FbCharsets.h"
#include "pipeline/CollationMap.h"
#include "pipeline/DdlRunner.h"
#include "pipeline/DomainDdl.h"
#include "pipeline/PendingUtf8File.h"
#include "pipeline/SetAsideFile.h"
#include "pipeline/TextArrayConversion.h"
#include "pipeline/TextColumns.h"
#include "pipeline/Utf8Rules.h"
#include "process/RunAndWait.h"
#include "sql/Identifier.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <exception>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace recodex {

namespace {

const QString& SeparatorLine()
{
    static const QString line(46, QLatin1Char('-'));
    return line;
}

// One row of getfields, read as the step uses it.
struct TFieldRow {
    QString fieldid;
    int size = 0;     // read as an integer: 0 for null
    QString sizeText; // read as text: empty for null
    QString field;
    QString table;
};

TFieldRow ReadFieldRow(TFbQuery& getfields)
{
    TFieldRow row;
    // An empty result still runs the loop body once, on empty values.
    if (getfields.Eof())
        return row;
    row.fieldid = getfields.FieldByName(QStringLiteral("fieldid")).AsString();
    TFbField& size = getfields.FieldByName(QStringLiteral("size"));
    row.size = size.AsInteger();
    row.sizeText = size.AsString();
    row.field = getfields.FieldByName(QStringLiteral("field")).AsString();
    row.table = getfields.FieldByName(QStringLiteral("table")).AsString();
    return row;
}

QString RowLogLine(const TFieldRow& row) { return row.table + QLatin1Char(' ') + row.field; }

QString ColumnText(const QString& table, const QString& field) { return table + QLatin1Char('.') + field; }

// How the listed domains change. Where the system tables are read-only
// (ODS 12 on) ALTER DOMAIN does it. Where they take writes the domain's row of
// RDB$FIELDS is rewritten, but the engine shows the same needs there: its
// own triggers refuse the rewrite of a domain under a key ("Cannot update
// index segment used by an Integrity Constraint"), and a NONE column's rows,
// read straight into UTF8, are malformed strings that no backup gets past.
// So both ways share the keys set aside and the NONE domains left for step 4.
enum class TDomainChange { AlterDomain, CatalogRow };

// What becomes of a listed domain.
enum class TPlan {
    Convert, // UTF8 now
    Defer,   // NONE: the ANSI character set now, UTF8 after step 4's rebuild
    Waiting, // declared so by an earlier run, still waiting for step 4
    Keep,    // stays in its character set (a collation ODS 12 cannot carry)
    Array,   // a text ARRAY column: copied into a new UTF8 column
};

class TDdlConversion {
public:
    TDdlConversion(TFbConnection& db, TFbQuery& genquery, const std::function<void(const QString&)>& log,
                   TDomainChange change, int dialect, bool switchOffIndexes = false)
        : ddl_(db, genquery, dialect),
          log_(log),
          change_(change),
          engine_(TEngineTraits::Of(db)),
          dialect_(dialect),
          pendingFile_(PendingUtf8FileName(QFileInfo(db.Database()).absoluteFilePath())),
          indexesOffFile_(SwitchedOffIndexesFileName(QFileInfo(db.Database()).absoluteFilePath())),
          switchOffIndexes_(switchOffIndexes && change == TDomainChange::AlterDomain)
    {
    }

    void Run(TFbQuery& getfields);
    bool Finish();

private:
    struct TDomainInfo {
        int fieldType = kFtVarchar; // CHAR and text BLOBs only with AllText
        int systemFlag = 0;
        int charsetId = -1;
        bool computed = false;
        int fieldLength = 0;       // bytes
        int bytesPerCharacter = 1; // of its character set
        int collationId = 0;
        int dimensions = 0;
        bool notNull = false;
    };
    struct TColumnInfo {
        QString relation;
        QString field;
        QString domain;
        std::optional<int> collationId; // the column's own COLLATE
        int position = 0;
        bool notNull = false;
    };

    template <class RowFn>
    void Select(const QString& sql, RowFn perRow)
    {
        ddl_.Select(sql, perRow);
    }

    void LoadCatalog();
    void LoadKeys() { keys_ = LoadKeyConstraints(ddl_.Meta()); }
    void LoadNoneCharset();
    int CharsetIdOf(const QString& name);
    void CheckLengths(const std::vector<TFieldRow>& rows, const QSet<QString>& targets) const;
    void CheckSingleColumnIndexes(const QHash<QString, int>& targetSizes);
    std::vector<TTableIndex> IndexesToSwitchOff(const QSet<QString>& changing);
    void SwitchOffIndexes(const std::vector<TTableIndex>& indexes);
    // Why a listed row's domain stays as it is; empty when the step acts on it.
    QString SkipReason(const TFieldRow& row) const;

    TUtf8Collation TargetCollation(int charsetId, int collationId) const
    {
        return Utf8CollationTarget(collationTable_, charsetId, collationId);
    }
    // Why ALTER DOMAIN cannot carry this domain's collations; empty when it can.
    QString CollationKeepReason(const QString& domain) const;
    void KeepLinkedDomains(std::map<QString, TPlan>& plans, QHash<QString, QString>& reasons) const;
    // The id of the UTF8 collation `target` (created first when needed).
    int Utf8CollationId(const TUtf8Collation& target) { return EnsureUtf8Collation(target).first; }
    // Its id and the name it has in this database.
    std::pair<int, QString> EnsureUtf8Collation(const TUtf8Collation& target);

    void ConvertArrays(const std::vector<TFieldRow>& rows);

    void SetAside(const std::vector<TKeyConstraint>& keys);
    void RestoreSetAside();
    QStringList ChangeCharset(const QString& domain, int size, const QString& sizeText, int charsetId,
                              const QString& charset, int bytesPerCharacter, int collationId = 0) const;
    void ConvertDomain(const TFieldRow& row);
    void DeferDomain(const TFieldRow& row);
    void WritePending();

    TDdlRunner ddl_;
    const std::function<void(const QString&)>& log_;
    const TDomainChange change_;
    const TEngineTraits& engine_;
    const int dialect_;
    const QString pendingFile_;
    const QString indexesOffFile_;
    const bool switchOffIndexes_;

    QHash<QString, TDomainInfo> domains_;
    std::vector<TColumnInfo> columns_;
    QHash<QString, int> relationFlags_;
    QHash<int, QString> charsetNames_;
    TCollationTable collationTable_;
    QSet<QString> collationNames_;         // of every character set
    QHash<QString, int> utf8Collations_;   // name -> id, created ones included
    QHash<QString, QString> createdNames_; // the map's name -> the one it has here
    std::vector<TKeyConstraint> keys_;
    std::vector<TKeyConstraint> setAside_; // dropped and not yet declared again
    TNoneTextReading none_;
    int noneCharsetId_ = -1;
    int noneBytesPerCharacter_ = 1;
    TPendingUtf8 pending_; // what the file lists
};

void TDdlConversion::LoadCatalog()
{
    Select(QStringLiteral("select f.RDB$FIELD_NAME as FNAME, coalesce(f.RDB$SYSTEM_FLAG, 0) as SYSFLAG, "
                          "f.RDB$CHARACTER_SET_ID as CHARSET, iif(f.RDB$COMPUTED_BLR is null, 0, 1) as COMPUTED, "
                          "coalesce(f.RDB$FIELD_LENGTH, 0) as FLENGTH, "
                          "coalesce(cs.RDB$BYTES_PER_CHARACTER, 1) as CSBYTES, "
                          "coalesce(f.RDB$COLLATION_ID, 0) as COLL, coalesce(f.RDB$DIMENSIONS, 0) as DIMS, "
                          "coalesce(f.RDB$NULL_FLAG, 0) as NOTNULL, f.RDB$FIELD_TYPE as FTYPE "
                          "from RDB$FIELDS f left join RDB$CHARACTER_SETS cs "
                          "on cs.RDB$CHARACTER_SET_ID = f.RDB$CHARACTER_SET_ID "
                          "where f.RDB$FIELD_TYPE in (14, 37, 261)"),
           [this](TFbQuery& q) {
               TDomainInfo info;
               info.fieldType = q.FieldByName(QStringLiteral("FTYPE")).AsInteger();
               info.systemFlag = q.FieldByName(QStringLiteral("SYSFLAG")).AsInteger();
               TFbField& charset = q.FieldByName(QStringLiteral("CHARSET"));
               info.charsetId = charset.IsNull() ? -1 : charset.AsInteger();
               info.computed = q.FieldByName(QStringLiteral("COMPUTED")).AsInteger() != 0;
               info.fieldLength = q.FieldByName(QStringLiteral("FLENGTH")).AsInteger();
               info.bytesPerCharacter = std::max(1, q.FieldByName(QStringLiteral("CSBYTES")).AsInteger());
               info.collationId = q.FieldByName(QStringLiteral("COLL")).AsInteger();
               info.dimensions = q.FieldByName(QStringLiteral("DIMS")).AsInteger();
               info.notNull = q.FieldByName(QStringLiteral("NOTNULL")).AsInteger() != 0;
               domains_.insert(q.FieldByName(QStringLiteral("FNAME")).AsString(), info);
           });
    Select(QStringLiteral("select rf.RDB$RELATION_NAME as RNAME, rf.RDB$FIELD_NAME as FNAME, "
                          "rf.RDB$FIELD_SOURCE as FSOURCE, rf.RDB$COLLATION_ID as COLL, "
                          "coalesce(rf.RDB$FIELD_POSITION, 0) as POS, coalesce(rf.RDB$NULL_FLAG, 0) as NOTNULL "
                          "from RDB$RELATION_FIELDS rf join RDB$FIELDS f on f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE "
                          "where f.RDB$FIELD_TYPE in (14, 37, 261) and rf.RDB$VIEW_CONTEXT is null "
                          "order by rf.RDB$RELATION_NAME, rf.RDB$FIELD_NAME"),
           [this](TFbQuery& q) {
               TColumnInfo column;
               column.relation = q.FieldByName(QStringLiteral("RNAME")).AsString();
               column.field = q.FieldByName(QStringLiteral("FNAME")).AsString();
               column.domain = q.FieldByName(QStringLiteral("FSOURCE")).AsString();
               TFbField& collation = q.FieldByName(QStringLiteral("COLL"));
               if (!collation.IsNull())
                   column.collationId = collation.AsInteger();
               column.position = q.FieldByName(QStringLiteral("POS")).AsInteger();
               column.notNull = q.FieldByName(QStringLiteral("NOTNULL")).AsInteger() != 0;
               columns_.push_back(std::move(column));
           });
    Select(QStringLiteral("select RDB$RELATION_NAME as RNAME, coalesce(RDB$SYSTEM_FLAG, 0) as SYSFLAG "
                          "from RDB$RELATIONS"),
           [this](TFbQuery& q) {
               relationFlags_.insert(q.FieldByName(QStringLiteral("RNAME")).AsString(),
                                     q.FieldByName(QStringLiteral("SYSFLAG")).AsInteger());
           });
    ddl_.ReattachIfStale();
    for (const TCharacterSetRow& row : ReadCharacterSetRows(ddl_.Meta())) {
        charsetNames_.insert(row.Id, row.Name);
        collationTable_.AddCharset(row.Id, row.Name);
    }
    for (const TCollationRow& row : ReadCollationRows(ddl_.Meta())) {
        collationTable_.Add(row.CharsetId, row.Id, row.Name, row.Attributes, row.BaseName);
        collationNames_.insert(row.Name);
        if (row.CharsetId == kCharsetIdUtf8)
            utf8Collations_.insert(row.Name, row.Id);
    }
}

// The active single-column indexes (INAME, RNAME) and their column's domain
// (FSOURCE), narrowed by `condition` ("and ...").
QString ActiveSingleColumnIndexesQuery(const QString& condition)
{
    return QStringLiteral("select i.RDB$INDEX_NAME as INAME, i.RDB$RELATION_NAME as RNAME, "
                          "rf.RDB$FIELD_SOURCE as FSOURCE from RDB$INDICES i "
                          "join RDB$INDEX_SEGMENTS s on s.RDB$INDEX_NAME = i.RDB$INDEX_NAME "
                          "join RDB$RELATION_FIELDS rf on rf.RDB$RELATION_NAME = i.RDB$RELATION_NAME "
                          "and rf.RDB$FIELD_NAME = s.RDB$FIELD_NAME "
                          "where i.RDB$SEGMENT_COUNT = 1 and coalesce(i.RDB$INDEX_INACTIVE, 0) = 0 ") +
           condition + QStringLiteral("order by i.RDB$INDEX_NAME");
}

// An index whose key outgrows the page once its column is UTF8 makes the
// engine refuse the domain's change; and for a primary or unique key, which
// is set aside first, the refusal would only come when the key is declared
// again, leaving the table without it. Such an index stops the step before
// anything has changed.
void TDdlConversion::CheckSingleColumnIndexes(const QHash<QString, int>& targetSizes)
{
    int pageSize = 0;
    QStringList tooLong;
    Select(QStringLiteral("select MON$PAGE_SIZE as PSIZE from MON$DATABASE"),
           [&pageSize](TFbQuery& q) { pageSize = q.FieldByName(QStringLiteral("PSIZE")).AsInteger(); });
    Select(ActiveSingleColumnIndexesQuery(QString()), [&](TFbQuery& q) {
        const QString domain = q.FieldByName(QStringLiteral("FSOURCE")).AsString();
        const auto size = targetSizes.constFind(domain);
        if (size != targetSizes.constEnd() && !Utf8SingleColumnKeyFits(*size, pageSize))
            tooLong << QStringLiteral("%1 of %2 (%3 bytes)")
                           .arg(q.FieldByName(QStringLiteral("INAME")).AsString(),
                                q.FieldByName(QStringLiteral("RNAME")).AsString(), QString::number(qint64{*size} * 4));
    });
    if (!tooLong.isEmpty())
        throw Error(QStringLiteral("As UTF8, these indexes would need longer keys than pages of %1 bytes allow "
                                   "(%2 bytes): %3. Nothing has been converted.")
                        .arg(QString::number(pageSize), QString::number(pageSize / 4 - 9), tooLong.join(", ")));
}

// ALTER DOMAIN rebuilds every active index over a column of the domain, by a
// sort over all the table's rows. Inside auto those rows are replaced by
// step 5 (step 4 mostly carries none over), which builds its secondary
// indexes once at the end anyway: such an index is switched off here
// instead. Only single-column ones, whose key length after the change
// CheckSingleColumnIndexes has held against the page, so that building them
// in step 5 is not refused; an index that backs a key cannot be switched off.
std::vector<TTableIndex> TDdlConversion::IndexesToSwitchOff(const QSet<QString>& changing)
{
    std::vector<TTableIndex> indexes;
    if (!switchOffIndexes_ || changing.isEmpty())
        return indexes;
    Select(ActiveSingleColumnIndexesQuery(
               QStringLiteral("and coalesce(i.RDB$SYSTEM_FLAG, 0) = 0 and not exists (select 1 from "
                              "RDB$RELATION_CONSTRAINTS rc where rc.RDB$INDEX_NAME = i.RDB$INDEX_NAME) ")),
           [&](TFbQuery& q) {
               if (changing.contains(q.FieldByName(QStringLiteral("FSOURCE")).AsString()))
                   indexes.push_back({q.FieldByName(QStringLiteral("INAME")).AsString(),
                                      q.FieldByName(QStringLiteral("RNAME")).AsString()});
           });
    return indexes;
}

// Listed before the first one is switched off, so that a run cut short never
// leaves an index off without the list saying so; an earlier run's entries
// stay. One that refuses stays active (ALTER DOMAIN rebuilds it, as without
// auto) and leaves the list again.
void TDdlConversion::SwitchOffIndexes(const std::vector<TTableIndex>& indexes)
{
    if (indexes.empty())
        return;
    TSetAside listed;
    if (QFileInfo::exists(indexesOffFile_))
        listed = ReadSetAsideFile(indexesOffFile_);
    const TSetAside before = listed;
    for (const TTableIndex& index : indexes)
        if (!ListsIndex(listed.Indexes, index.Name))
            listed.Indexes.push_back(index);
    const QString database = ddl_.Connection().Database();
    WriteSetAsideFile(indexesOffFile_, database, listed, dialect_);
    TSetAside done = before;
    for (const TTableIndex& index : indexes) {
        try {
            ddl_.Execute(SetIndexActiveStatement(index.Name, false, dialect_));
        } catch (const Abort&) {
            throw;
        } catch (const Error& e) {
            log_(QStringLiteral("index %1 of %2 cannot be switched off and is rebuilt now: %3")
                     .arg(index.Name, index.Relation, e.message()));
            continue;
        }
        done.Indexes.push_back(index);
        log_(QStringLiteral("switched off index %1 of %2: step 5 builds it from the reloaded rows (listed in %3)")
                 .arg(index.Name, index.Relation, indexesOffFile_));
    }
    if (done.Indexes.size() != listed.Indexes.size()) {
        if (done.Indexes.empty())
            QFile::remove(indexesOffFile_);
        else
            WriteSetAsideFile(indexesOffFile_, database, done, dialect_);
    }
}

QString TDdlConversion::SkipReason(const TFieldRow& row) const
{
    const TDomainInfo info = domains_.value(row.fieldid);
    TTextColumnKind kind;
    kind.FieldType = info.fieldType;
    kind.SubType = 1; // the step's query lists text BLOBs only
    kind.CharsetId = info.charsetId;
    kind.Dimensions = info.dimensions;
    kind.SystemDomain = info.systemFlag != 0;
    kind.SystemRelation = relationFlags_.value(row.table) != 0;
    kind.Relation = row.table;
    // The step's query lists CHAR and BLOB domains only with AllText.
    const bool allText = true;
    switch (ConversionSkip(kind, engine_, allText)) {
    case TConversionSkip::SystemDomain: return QStringLiteral("skipped system domain ") + row.fieldid;
    case TConversionSkip::SystemTable: return QStringLiteral("skipped system table ") + row.table;
    case TConversionSkip::Binary: return QStringLiteral("skipped binary domain ") + row.fieldid;
    case TConversionSkip::Blob: return QStringLiteral("skipped BLOB domain ") + row.fieldid;
    case TConversionSkip::Array: return QStringLiteral("skipped ARRAY domain ") + row.fieldid;
    case TConversionSkip::Converts:
    case TConversionSkip::NotListed: break;
    }
    return QString();
}

QString TDdlConversion::CollationKeepReason(const QString& domain) const
{
    const TDomainInfo info = domains_.value(domain);
    std::vector<TColumnCollation> columns;
    for (const TColumnInfo& column : columns_)
        if (column.domain == domain)
            columns.push_back({ColumnText(column.relation, column.field), column.collationId});
    return CollationStaysReason(collationTable_, info.charsetId, info.collationId, columns);
}

// A foreign key pairs columns of one character set and collation: a domain
// that stays makes its partners stay too.
void TDdlConversion::KeepLinkedDomains(std::map<QString, TPlan>& plans, QHash<QString, QString>& reasons) const
{
    std::vector<TDomainPair> pairs;
    for (const TKeyConstraint& key : keys_) {
        const TKeyConstraint* referenced = key.Kind == TKeyKind::ForeignKey ? FindKey(keys_, key.ReferencedConstraint)
                                                                            : nullptr;
        if (!referenced)
            continue;
        for (int i = 0; i < key.ColumnDomains.size() && i < referenced->ColumnDomains.size(); ++i)
            pairs.push_back({key.Name, key.ColumnDomains[i], referenced->ColumnDomains[i]});
    }
    QSet<QString> candidates;
    for (const auto& [domain, plan] : plans)
        if (plan == TPlan::Convert || plan == TPlan::Defer)
            candidates.insert(domain);
    recodex::KeepLinkedDomains(reasons, candidates, pairs);
    for (auto it = reasons.constBegin(); it != reasons.constEnd(); ++it)
        plans[it.key()] = TPlan::Keep;
}

std::pair<int, QString> TDdlConversion::EnsureUtf8Collation(const TUtf8Collation& target)
{
    if (target.IsDefault())
        return {0, QString()};
    const auto known = createdNames_.constFind(target.Name);
    if (known != createdNames_.constEnd())
        return {utf8Collations_.value(*known), *known};
    if (utf8Collations_.contains(target.Name))
        return {utf8Collations_.value(target.Name), target.Name};
    if (target.BuiltIn)
        throw Error(QStringLiteral("This database has no collation %1 for UTF8").arg(target.Name));
    // A name taken by a collation of another character set gets a suffix.
    QString name = target.Name;
    for (int n = 2; collationNames_.contains(name); ++n)
        name = target.Name + QStringLiteral("_%1").arg(n);
    if (utf8Collations_.contains(name)) {
        createdNames_.insert(target.Name, name);
        return {utf8Collations_.value(name), name};
    }
    ddl_.Execute(CreateUtf8CollationStatement(target, StatementName(name, dialect_)));
    int id = -1;
    Select(QStringLiteral("select RDB$COLLATION_ID as COLLID from RDB$COLLATIONS where RDB$COLLATION_NAME = %1 "
                          "and RDB$CHARACTER_SET_ID = %2")
               .arg(QuoteLiteral(name), QString::number(kCharsetIdUtf8)),
           [&id](TFbQuery& q) { id = q.FieldByName(QStringLiteral("COLLID")).AsInteger(); });
    ddl_.EndReads();
    if (id < 0)
        throw Error(QStringLiteral("The collation %1 was created but cannot be found").arg(name));
    utf8Collations_.insert(name, id);
    createdNames_.insert(target.Name, name);
    log_(QStringLiteral("created collation ") +
         TUtf8Collation{name, false, target.Locale, target.CaseInsensitive, target.AccentInsensitive}.Description());
    return {id, name};
}

void TDdlConversion::SetAside(const std::vector<TKeyConstraint>& keys)
{
    for (const TKeyConstraint& key : keys) {
        ddl_.Execute(DropConstraintStatement(key, dialect_));
        setAside_.push_back(key);
        log_(QStringLiteral("set aside %1 %2 of %3").arg(KeyKindText(key.Kind), key.Name, key.Relation));
    }
}

// Declares again every key that was set aside: primary and unique keys first,
// since the foreign keys reference them. Goes on past a failure so that as
// many as possible come back, logs the statement of each one that does not,
// and raises the first failure at the end.
void TDdlConversion::RestoreSetAside()
{
    std::vector<TKeyConstraint> order;
    for (bool foreign : {false, true})
        for (const TKeyConstraint& key : setAside_)
            if ((key.Kind == TKeyKind::ForeignKey) == foreign)
                order.push_back(key);
    setAside_.clear();

    std::exception_ptr first;
    for (const TKeyConstraint& key : order) {
        const QString sql = AddConstraintStatement(key, FindKey(keys_, key.ReferencedConstraint), dialect_);
        try {
            ddl_.Execute(sql);
            log_(QStringLiteral("restored %1 %2 of %3").arg(KeyKindText(key.Kind), key.Name, key.Relation));
        } catch (...) {
            if (!first)
                first = std::current_exception();
            log_(QStringLiteral("not restored: ") + sql);
        }
    }
    if (first)
        std::rethrow_exception(first);
}

QStringList TDdlConversion::ChangeCharset(const QString& domain, int size, const QString& sizeText, int charsetId,
                                          const QString& charset, int bytesPerCharacter, int collationId) const
{
    const int fieldType = domains_.value(domain).fieldType;
    if (fieldType == kFtBlob)
        return DomainBlobCharsetUpdateLines(domain, charsetId);
    if (change_ == TDomainChange::AlterDomain)
        return {fieldType == kFtChar ? AlterCharDomainStatement(domain, sizeText, charset, dialect_)
                                     : AlterDomainStatement(domain, sizeText, charset, dialect_)};
    return DomainCharsetUpdateLines(domain, size, sizeText, charsetId, bytesPerCharacter, collationId);
}

void TDdlConversion::ConvertDomain(const TFieldRow& row)
{
    const TDomainInfo info = domains_.value(row.fieldid);
    if (change_ == TDomainChange::AlterDomain || info.fieldType == kFtBlob) {
        ddl_.Execute(ChangeCharset(row.fieldid, row.size, row.sizeText, kCharsetIdUtf8, QStringLiteral("UTF8"), 4));
        return;
    }
    // Up to ODS 11 the domain's row and, for each of its columns declared with
    // a COLLATE of their own, the column's row, in one transaction: the
    // collation numbers of the legacy character set mean nothing (or another
    // collation) in UTF8.
    const TUtf8Collation domainTarget = TargetCollation(info.charsetId, info.collationId);
    std::vector<QStringList> statements{
        DomainUpdateLines(row.fieldid, row.size, row.sizeText, Utf8CollationId(domainTarget))};
    QStringList mappings;
    const auto mapping = [this](const QString& column, int charsetId, int collationId, const TUtf8Collation& target) {
        return QStringLiteral("%1: collation %2 becomes %3")
            .arg(column, collationTable_.Name(charsetId, collationId),
                 target.IsDefault() ? QStringLiteral("UTF8's default") : target.Name);
    };
    for (const TColumnInfo& column : columns_) {
        if (column.domain != row.fieldid)
            continue;
        if (column.collationId) {
            const TUtf8Collation target = TargetCollation(info.charsetId, *column.collationId);
            if (*column.collationId != 0)
                statements.push_back(
                    {ColumnCollationUpdateStatement(column.relation, column.field, Utf8CollationId(target))});
            if (*column.collationId != 0)
                mappings << mapping(ColumnText(column.relation, column.field), info.charsetId, *column.collationId,
                                    target);
        } else if (info.collationId != 0) {
            mappings << mapping(ColumnText(column.relation, column.field), info.charsetId, info.collationId,
                                domainTarget);
        }
    }
    ddl_.ExecuteGroup(statements);
    for (const QString& line : mappings)
        log_(line);
}

// A NONE column's rows are still stored in their old format, which the engine
// would read straight into the newest one, taking the bytes as UTF-8. Declared
// in the character set the bytes are read as, they back up as such; the
// rebuild of step 4 writes them anew in that format, from which UTF8 is a
// real transliteration. No row is rewritten here, so no CHECK constraint and
// no trigger of the table has any say.
void TDdlConversion::DeferDomain(const TFieldRow& row)
{
    ddl_.Execute(
        ChangeCharset(row.fieldid, row.size, row.sizeText, noneCharsetId_, none_.Charset, noneBytesPerCharacter_));
    log_(
        QStringLiteral("declared %1 until step 4 has rebuilt the database: domain %2").arg(none_.Charset, row.fieldid));
}

void TDdlConversion::WritePending()
{
    if (pending_.Domains.empty()) {
        QFile::remove(pendingFile_);
        return;
    }
    WritePendingUtf8File(pendingFile_, ddl_.Connection().Database(), pending_, dialect_);
}

// The character set through which NONE text is read (the connection resolves
// it from the settings key NoneCharset and the database, as step 2 and the
// check do), with the id and width the catalog rows need.
void TDdlConversion::LoadNoneCharset()
{
    none_ = ddl_.Connection().NoneText();
    if (none_.Charset.isEmpty())
        throw Error(QStringLiteral("Firebird has no character set for the code page %1 of NONE text (%2), "
                                   "so the columns of character set NONE cannot be converted")
                        .arg(none_.CodePage)
                        .arg(none_.Origin));
    Select(QStringLiteral("select RDB$CHARACTER_SET_ID as CSID, RDB$BYTES_PER_CHARACTER as CSBYTES "
                          "from RDB$CHARACTER_SETS where RDB$CHARACTER_SET_NAME = %1")
               .arg(QuoteLiteral(none_.Charset)),
           [this](TFbQuery& q) {
               noneCharsetId_ = q.FieldByName(QStringLiteral("CSID")).AsInteger();
               noneBytesPerCharacter_ = q.FieldByName(QStringLiteral("CSBYTES")).AsInteger();
           });
    if (noneCharsetId_ < 0)
        throw Error(QStringLiteral("This database has no character set %1 (the code page %2 of NONE text), "
                                   "so the columns of character set NONE cannot be converted")
                        .arg(none_.Charset)
                        .arg(none_.CodePage));
}

int TDdlConversion::CharsetIdOf(const QString& name)
{
    for (auto it = charsetNames_.constBegin(); it != charsetNames_.constEnd(); ++it)
        if (it.value() == name)
            return it.key();
    return -1;
}

// A VARCHAR of more characters than UTF8 allows is refused by every release
// (up to ODS 11 its byte length does not even fit the catalog's column):
// such a column stops the step before anything changes, named.
void TDdlConversion::CheckLengths(const std::vector<TFieldRow>& rows, const QSet<QString>& targets) const
{
    QStringList tooLong;
    for (const TFieldRow& row : rows)
        if (targets.contains(row.fieldid) && row.size > kMaxUtf8VarcharCharacters)
            tooLong << QStringLiteral("%1.%2 (%3 characters)").arg(row.table, row.field).arg(row.size);
    if (!tooLong.isEmpty())
        throw Error(QStringLiteral("As UTF8, these columns would be longer than Firebird allows (%1 characters): "
                                   "%2. Shorten them first. Nothing has been converted.")
                        .arg(kMaxUtf8VarcharCharacters)
                        .arg(tooLong.join(QStringLiteral(", "))));
}

void TDdlConversion::ConvertArrays(const std::vector<TFieldRow>& rows)
{
    QSet<QString> done;
    for (const TFieldRow& row : rows) {
        const TDomainInfo info = domains_.value(row.fieldid);
        if (IsBlankText(row.fieldid) || info.dimensions == 0 || !SkipReason(row).isEmpty() ||
            info.charsetId == kCharsetIdUtf8 || done.contains(ColumnText(row.table, row.field)))
            continue;
        done.insert(ColumnText(row.table, row.field));
        const auto found = std::find_if(columns_.begin(), columns_.end(), [&row](const TColumnInfo& c) {
            return c.relation == row.table && c.field == row.field;
        });
        if (found == columns_.end())
            continue;
        const TColumnInfo& column = *found;
        const QString charsetName = info.charsetId == kCharsetIdNone ? QStringLiteral("NONE")
                                                                     : charsetNames_.value(info.charsetId);
        const QString name = ColumnText(column.relation, column.field);
        QStringList users;
        Select(QStringLiteral("select distinct RDB$DEPENDENT_NAME as DNAME from RDB$DEPENDENCIES "
                              "where RDB$DEPENDED_ON_NAME = %1 and RDB$FIELD_NAME = %2 and RDB$DEPENDED_ON_TYPE = 0")
                   .arg(QuoteLiteral(column.relation), QuoteLiteral(column.field)),
               [&users](TFbQuery& q) { users << q.FieldByName(QStringLiteral("DNAME")).AsString(); });
        const QString reason = ArrayStaysReason(column.notNull || info.notNull, users);
        if (!reason.isEmpty()) {
            log_(QStringLiteral("kept ARRAY column %1 in %2: %3").arg(name, charsetName, reason));
            continue;
        }
        TTextArrayColumn array;
        array.Relation = column.relation;
        array.Column = column.field;
        array.Characters = info.fieldLength / info.bytesPerCharacter;
        array.CharsetId = info.charsetId;
        array.Position = column.position;
        Select(QStringLiteral("select RDB$LOWER_BOUND as LB, RDB$UPPER_BOUND as UB from RDB$FIELD_DIMENSIONS "
                              "where RDB$FIELD_NAME = %1 order by RDB$DIMENSION")
                   .arg(QuoteLiteral(column.domain)),
               [&array](TFbQuery& q) {
                   array.Bounds.push_back({q.FieldByName(QStringLiteral("LB")).AsInteger(),
                                           q.FieldByName(QStringLiteral("UB")).AsInteger()});
               });
        Select(QStringLiteral("select RDB$DESCRIPTION as NOTE from RDB$RELATION_FIELDS where RDB$RELATION_NAME = %1 "
                              "and RDB$FIELD_NAME = %2 and RDB$DESCRIPTION is not null")
                   .arg(QuoteLiteral(column.relation), QuoteLiteral(column.field)),
               [&array](TFbQuery& q) { array.Description = q.FieldByName(QStringLiteral("NOTE")).AsString(); });
        // The new column has a type of its own; a user's domain stays, unused.
        const bool userDomain = !column.domain.startsWith(QLatin1String("RDB$"));
        try {
            const int collationId = column.collationId.value_or(info.collationId);
            const TUtf8Collation target = TargetCollation(info.charsetId, collationId);
            if (!target.IsDefault())
                array.Collation = StatementName(EnsureUtf8Collation(target).second, dialect_);
            const qint64 copied = ConvertTextArrayColumn(ddl_, array, log_);
            log_(QStringLiteral("converted ARRAY column %1 from %2 to UTF8 (%3 arrays copied)%4")
                     .arg(name, charsetName, QString::number(copied),
                          userDomain
                              ? QStringLiteral("; its domain %1 stays as it was, unused by it").arg(column.domain)
                              : QString()));
        } catch (const Abort&) {
            throw;
        } catch (const Error& e) {
            log_(QStringLiteral("kept ARRAY column %1 in %2: %3").arg(name, charsetName, e.message()));
        }
    }
}

void TDdlConversion::Run(TFbQuery& getfields)
{
    // Every row is read before anything changes: the metadata changes must
    // not run beside an open cursor on the catalog, and the keys to set aside
    // depend on all the listed domains.
    std::vector<TFieldRow> rows;
    getfields.ExecSQL();
    getfields.First();
    do {
        rows.push_back(ReadFieldRow(getfields));
        getfields.Next();
    } while (!getfields.Eof());
    getfields.Close();

    LoadCatalog();
    // The catalog may have lost a domain's character length (null in
    // databases carried through several releases; Firebird 2.5 writes 0 for
    // a COMPUTED BY column): its byte length says how many it holds.
    for (TFieldRow& row : rows) {
        const TDomainInfo info = domains_.value(row.fieldid);
        if (row.size <= 0 && !IsBlankText(row.fieldid) && info.fieldLength > 0 && info.fieldType != kFtBlob) {
            row.size = info.fieldLength / info.bytesPerCharacter;
            row.sizeText = QString::number(row.size);
        }
    }
    if (QFileInfo::exists(pendingFile_))
        pending_ = ReadPendingUtf8File(pendingFile_);
    const int pendingCharsetId = pending_.Domains.empty() ? -1 : CharsetIdOf(pending_.Charset);
    QSet<QString> waiting;
    for (const TPendingDomain& domain : pending_.Domains)
        if (domains_.value(domain.Name).charsetId == pendingCharsetId)
            waiting.insert(domain.Name);

    std::map<QString, TPlan> plans;
    QHash<QString, QString> keepReasons;
    for (const TFieldRow& row : rows) {
        if (IsBlankText(row.fieldid) || !SkipReason(row).isEmpty() || plans.count(row.fieldid))
            continue;
        const TDomainInfo info = domains_.value(row.fieldid);
        TPlan plan = TPlan::Convert;
        if (info.dimensions > 0)
            plan = TPlan::Array;
        else if (waiting.contains(row.fieldid))
            plan = TPlan::Waiting;
        else if (info.charsetId == kCharsetIdNone && !info.computed)
            plan = TPlan::Defer;
        else if (change_ == TDomainChange::AlterDomain) {
            const QString reason = CollationKeepReason(row.fieldid);
            if (!reason.isEmpty()) {
                plan = TPlan::Keep;
                keepReasons.insert(row.fieldid, reason);
            }
        }
        plans[row.fieldid] = plan;
    }

    // The domains whose character set changes now or after step 4 (their
    // keys, lengths and indexes), and those that change now (keys set aside).
    QSet<QString> targets;
    QHash<QString, int> targetSizes;
    bool anyNone = false;
    for (const TFieldRow& row : rows) {
        const auto plan = plans.find(row.fieldid);
        if (plan == plans.end() || plan->second == TPlan::Array)
            continue;
        if (plan->second != TPlan::Keep) {
            targets.insert(row.fieldid);
            targetSizes.insert(row.fieldid, row.size);
        }
        anyNone = anyNone || plan->second == TPlan::Defer;
    }
    if (anyNone)
        LoadNoneCharset();
    std::vector<TKeyConstraint> keys;
    std::vector<TTableIndex> indexesOff;
    if (!targets.isEmpty() || !keepReasons.isEmpty()) {
        CheckLengths(rows, targets);
        CheckSingleColumnIndexes(targetSizes);
        LoadKeys();
        KeepLinkedDomains(plans, keepReasons);
        QSet<QString> changing;
        for (const auto& [domain, plan] : plans)
            if (plan == TPlan::Convert || plan == TPlan::Defer)
                changing.insert(domain);
        keys = KeyConstraintsToSetAside(keys_, changing);
        indexesOff = IndexesToSwitchOff(changing);
        // Build every statement that brings a key back before the first one is
        // dropped, so that a key that could not be described (or, in dialect 1,
        // named) stops the step while nothing has changed.
        for (const TKeyConstraint& key : keys) {
            DropConstraintStatement(key, dialect_);
            AddConstraintStatement(key, FindKey(keys_, key.ReferencedConstraint), dialect_);
        }
        for (const TFieldRow& row : rows)
            if (changing.contains(row.fieldid))
                ChangeCharset(row.fieldid, row.size, row.sizeText, kCharsetIdUtf8, QStringLiteral("UTF8"), 4);
    }
    ddl_.EndReads();

    // A list whose character set differs from this run's (another ANSI code
    // page) cannot hold both: the domains it names wait in the earlier one.
    if (anyNone && !waiting.isEmpty() && pending_.Charset != none_.Charset)
        throw Error(QStringLiteral("%1 lists domains declared %2 for step 4, but this run reads NONE text as %3. "
                                   "Run step 4 first, or run with the code page of the earlier run. Nothing has "
                                   "been converted.")
                        .arg(pendingFile_, pending_.Charset, none_.Charset));
    // The NONE domains are listed before the first of them changes, so that a
    // run cut short never leaves one declared without the list saying so.
    for (const TFieldRow& row : rows) {
        const auto plan = plans.find(row.fieldid);
        if (plan == plans.end() || plan->second != TPlan::Defer)
            continue;
        pending_.Charset = none_.Charset;
        auto listed = std::find_if(pending_.Domains.begin(), pending_.Domains.end(),
                                   [&row](const TPendingDomain& d) { return d.Name == row.fieldid; });
        if (listed == pending_.Domains.end()) {
            pending_.Domains.push_back({row.fieldid, row.size, domains_.value(row.fieldid).fieldType == kFtChar, {}});
            listed = pending_.Domains.end() - 1;
        }
        if (!listed->Columns.contains(ColumnText(row.table, row.field)))
            listed->Columns << ColumnText(row.table, row.field);
    }
    if (anyNone)
        WritePending();
    SwitchOffIndexes(indexesOff);

    try {
        SetAside(keys);
        QSet<QString> done;
        for (const TFieldRow& row : rows) {
            log_(RowLogLine(row));
            if (IsBlankText(row.fieldid))
                continue;
            const QString skipped = SkipReason(row);
            if (!skipped.isEmpty()) {
                log_(skipped);
                continue;
            }
            const TPlan plan = plans.at(row.fieldid);
            if (plan == TPlan::Keep) {
                const TDomainInfo info = domains_.value(row.fieldid);
                log_(QStringLiteral("kept %1 in %2: %3")
                         .arg(ColumnText(row.table, row.field), charsetNames_.value(info.charsetId),
                              keepReasons.value(row.fieldid)));
                continue;
            }
            if (plan == TPlan::Waiting) {
                log_(QStringLiteral("waits for step 4 in %1: domain %2").arg(pending_.Charset, row.fieldid));
                continue;
            }
            // A shared domain changes once; its later columns are already done.
            if (plan == TPlan::Array || done.contains(row.fieldid))
                continue;
            if (plan == TPlan::Defer)
                DeferDomain(row);
            else
                ConvertDomain(row);
            done.insert(row.fieldid);
        }
    } catch (...) {
        try {
            RestoreSetAside();
        } catch (...) {
            // Each key that did not come back is logged; the first failure is the step's error.
        }
        if (ddl_.Stale()) {
            try {
                ddl_.Reattach();
            } catch (...) {
                // Connecting again failed and passed OnError; the original error goes on.
            }
        }
        throw;
    }
    RestoreSetAside();
    ConvertArrays(rows);
}

bool TDdlConversion::Finish()
{
    if (!QFileInfo::exists(pendingFile_))
        return false;
    pending_ = ReadPendingUtf8File(pendingFile_);
    LoadCatalog();
    const int charsetId = CharsetIdOf(pending_.Charset);
    QSet<QString> targets;
    std::vector<TPendingDomain> finish;
    for (const TPendingDomain& domain : pending_.Domains) {
        const auto info = domains_.constFind(domain.Name);
        if (info != domains_.constEnd() && info->charsetId == charsetId && charsetId >= 0) {
            targets.insert(domain.Name);
            finish.push_back(domain);
        }
    }
    std::vector<TKeyConstraint> keys;
    if (!targets.isEmpty()) {
        LoadKeys();
        keys = KeyConstraintsToSetAside(keys_, targets);
        for (const TKeyConstraint& key : keys) {
            DropConstraintStatement(key, dialect_);
            AddConstraintStatement(key, FindKey(keys_, key.ReferencedConstraint), dialect_);
        }
    }
    ddl_.EndReads();
    try {
        SetAside(keys);
        for (const TPendingDomain& domain : finish) {
            ddl_.Execute(ChangeCharset(domain.Name, domain.Characters, QString::number(domain.Characters),
                                       kCharsetIdUtf8, QStringLiteral("UTF8"), 4));
            log_(QStringLiteral("declared UTF8 after the rebuild: domain %1 (%2)")
                     .arg(domain.Name, domain.Columns.join(QStringLiteral(", "))));
        }
    } catch (...) {
        try {
            RestoreSetAside();
        } catch (...) {
            // Each key that did not come back is logged; the first failure is the error.
        }
        throw;
    }
    RestoreSetAside();
    if (!QFile::remove(pendingFile_) && QFileInfo::exists(pendingFile_))
        log_(QStringLiteral("cannot remove %1; every domain it lists is UTF8").arg(pendingFile_));
    return true;
}

} // namespace

const QStringList& Utf8FieldsQueryLines(bool allText)
{
    if (allText) {
        // The same with CHAR domains and text BLOB domains (sub-type 1).
        static const QStringList lines = [] {
            QStringList all = Utf8FieldsQueryLines(false);
            all[2] = QStringLiteral("where (T1.RDB$FIELD_TYPE in (14, 37) or (T1.RDB$FIELD_TYPE = 261 and "
                                    "T1.RDB$FIELD_SUB_TYPE = 1)) and");
            return all;
        }();
        return lines;
    }
    static const QStringList lines{
        QStringLiteral("select T1.RDB$FIELD_NAME \"fieldid\", T1.RDB$CHARACTER_LENGTH \"size\",T2.RDB$FIELD_NAME "
                       "\"field\", T2.RDB$RELATION_NAME \"table\""),
        QStringLiteral("from RDB$FIELDS T1, RDB$RELATION_FIELDS T2"),
        QStringLiteral("where T1.RDB$FIELD_TYPE = 37 and"),
        QStringLiteral("      T2.RDB$VIEW_CONTEXT is null and"),
        QStringLiteral("      T1.RDB$FIELD_NAME = T2.RDB$FIELD_SOURCE and"),
        QStringLiteral("      T1.RDB$CHARACTER_SET_ID<>4 and"),
        QStringLiteral("      not T2.RDB$RELATION_NAME like 'RDB$%' and"),
        QStringLiteral("      not T2.RDB$RELATION_NAME like 'MON$%'"),
        QStringLiteral(" "),
        QStringLiteral("order by  T2.RDB$RELATION_NAME,T2.RDB$FIELD_NAME"),
    };
    return lines;
}

void ConvertFieldsToUtf8(TFbConnection& db_old, TFbQuery& getfields, TFbQuery& genquery,
                         const std::function<void(const QString&)>& log, bool allText, bool rowsReloaded)
{
    db_old.Connect();
    log(SeparatorLine());
    {
        // The step's own reads are written for dialect 3 (getfields names its
        // columns in double quotes), whatever an earlier script set; only the
        // statements that change the database follow its dialect.
        const TFbDialectScope reads(db_old, 3);
        // Firebird 3 (ODS 12) and later refuse writes to the system tables.
        const TDomainChange change = TEngineTraits::Of(db_old).SystemTablesWritable ? TDomainChange::CatalogRow
                                                                                    : TDomainChange::AlterDomain;
        TDdlConversion conversion(db_old, genquery, log, change, db_old.DatabaseDialect(), rowsReloaded);
        conversion.Run(getfields);
        LogKeptTextColumns(db_old, allText, log);
    }
    log(QString::fromLatin1(kUtf8SucceedLine));
    db_old.Disconnect();
}

bool FinishPendingUtf8(TFbConnection& db, const std::function<void(const QString&)>& log)
{
    if (!QFileInfo::exists(PendingUtf8FileName(QFileInfo(db.Database()).absoluteFilePath())))
        return false;
    db.Connect();
    bool finished = false;
    {
        const TFbDialectScope reads(db, 3);
        TFbQuery statements(db);
        statements.SetParamCheck(false);
        // fb's release is normally newer than ODS 11; one that is not keeps
        // the catalog's road.
        const TDomainChange change = TEngineTraits::Of(db).SystemTablesWritable ? TDomainChange::CatalogRow
                                                                                : TDomainChange::AlterDomain;
        TDdlConversion conversion(db, statements, log, change, db.DatabaseDialect());
        finished = conversion.Finish();
    }
    db.Disconnect();
    return finished;
}

} // namespace recodex
