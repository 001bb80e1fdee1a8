#include "verify/Verification.h"

#include "common/CodePage.h"
#include "common/Error.h"
#include "db/FbConnection.h"
#include "db/FbQuery.h"
#include "pipeline/Converter.h"
#include "pipeline/DomainDdl.h"
#include "verify/Catalog.h"
#include "verify/CheckFindings.h"
#include "verify/MetadataCompare.h"
#include "verify/TableCompare.h"

#include <QRegularExpression>

namespace recodex {

QString DifferenceKindText(TDifferenceKind kind)
{
    switch (kind) {
    case TDifferenceKind::ValueChanged: return QStringLiteral("value changed");
    case TDifferenceKind::RowMissing: return QStringLiteral("row missing");
    case TDifferenceKind::RowExtra: return QStringLiteral("row added");
    case TDifferenceKind::TableMissing: return QStringLiteral("table missing");
    case TDifferenceKind::TableExtra: return QStringLiteral("table added");
    case TDifferenceKind::TableUnreadable: return QStringLiteral("table unreadable");
    case TDifferenceKind::ObjectMissing: return QStringLiteral("missing");
    case TDifferenceKind::ObjectExtra: return QStringLiteral("added");
    case TDifferenceKind::ObjectChanged: return QStringLiteral("changed");
    }
    return QString();
}

qint64 TVerifyReport::TablesCompared() const
{
    qint64 tables = 0;
    for (const TTableResult& table : Tables)
        if (table.OriginalRows >= 0)
            ++tables;
    return tables;
}

qint64 TVerifyReport::RowsCompared() const
{
    qint64 rows = 0;
    for (const TTableResult& table : Tables)
        rows += std::max<qint64>(table.OriginalRows, 0);
    return rows;
}

QString TVerifyReport::SummaryLine() const
{
    return QStringLiteral("verified: %1, %2, %3")
        .arg(CountText(TablesCompared(), QStringLiteral("table"), QStringLiteral("tables")),
             CountText(RowsCompared(), QStringLiteral("row"), QStringLiteral("rows")),
             CountText(DifferenceCount, QStringLiteral("difference"), QStringLiteral("differences")));
}

namespace {

class TVerification {
public:
    explicit TVerification(const TVerifyRequest& request) : request_(request) {}

    TVerifyReport Run();

private:
    bool Open(TFbConnection& connection, const TDatabaseProfile& profile, const QString& role, QString& release,
              int& ods, TCatalog& catalog);
    void Add(TDifference difference);
    TSideReading OriginalReading();
    qint64 CountRows(TFbConnection& connection, const QString& table);

    const TVerifyRequest& request_;
    TVerifyReport report_;
    TFbConnection original_;
    TFbConnection converted_;
};

void TVerification::Add(TDifference difference)
{
    ++report_.DifferenceCount;
    if (static_cast<int>(report_.Differences.size()) < request_.ListedTotal)
        report_.Differences.push_back(std::move(difference));
}

bool TVerification::Open(TFbConnection& connection, const TDatabaseProfile& profile, const QString& role,
                         QString& release, int& ods, TCatalog& catalog)
{
    profile.ApplyTo(connection);
    try {
        connection.Connect();
        release = connection.ServerVersion();
        catalog = TCatalog::Read(connection);
        ods = catalog.OdsMajor;
        return true;
    } catch (const Error& e) {
        report_.Failure = QStringLiteral("The %1 database %2 cannot be read: %3").arg(role, profile.Database, e.message());
        return false;
    }
}

TSideReading TVerification::OriginalReading()
{
    TSideReading reading;
    reading.Unicode = false;
    reading.ConnectionCharset = request_.Original.Charset.trimmed().toUpper();
    if (reading.ConnectionCharset.isEmpty())
        reading.ConnectionCharset = QStringLiteral("NONE");
    // The name goes into ORDER BY casts: a name that is not a plain
    // identifier leaves the order to the engine's own.
    static const QRegularExpression plain(QStringLiteral("^[A-Z][A-Z0-9_]*$"));
    if (!plain.match(reading.ConnectionCharset).hasMatch()) {
        reading.ConnectionSingleByte = false;
        return reading;
    }
    TFbQuery query(original_);
    query.SetParamCheck(false);
    query.SQL() << QStringLiteral("select RDB$BYTES_PER_CHARACTER from RDB$CHARACTER_SETS "
                                  "where RDB$CHARACTER_SET_NAME = %1")
                       .arg(QuoteLiteral(reading.ConnectionCharset));
    query.ExecSQL();
    reading.ConnectionSingleByte = query.Eof() || query.Fields(0).AsInteger() <= 1;
    query.Close();
    const AnsiCodec& ansi = AnsiCodec::system();
    reading.AnsiSingleByte = ansi.isSingleByte();
    reading.AnsiCharset = FirebirdCharsetForCodePage(ansi.codePage());
    return reading;
}

qint64 TVerification::CountRows(TFbConnection& connection, const QString& table)
{
    try {
        TFbQuery query(connection);
        query.SetParamCheck(false);
        query.SQL() << QStringLiteral("select count(*) from %1").arg(Quoted(table));
        query.ExecSQL();
        const qint64 rows = query.Fields(0).AsLargeInt();
        query.Close();
        return rows;
    } catch (const Error&) {
        return -1;
    }
}

TVerifyReport TVerification::Run()
{
    report_.Original = request_.Original.Database;
    report_.Converted = request_.Converted.Database;
    report_.OriginalReading = QStringLiteral("%1 through the ANSI code page %2")
                                  .arg(request_.Original.Charset.isEmpty() ? QStringLiteral("NONE")
                                                                           : request_.Original.Charset)
                                  .arg(AnsiCodec::system().codePage());
    report_.ConvertedReading = request_.Converted.UseUnicode ? QStringLiteral("UTF8")
                                                             : request_.Converted.ReadingText();
    TCatalog before, after;
    if (!Open(original_, request_.Original, QStringLiteral("original"), report_.OriginalRelease, report_.OriginalOds,
              before)
        || !Open(converted_, request_.Converted, QStringLiteral("converted"), report_.ConvertedRelease,
                 report_.ConvertedOds, after))
        return std::move(report_);

    CompareObjects(before, after, report_.Objects, [this](TDifference d) { Add(std::move(d)); });

    TTablePlan defaults;
    defaults.OriginalReading = OriginalReading();
    defaults.ConvertedReading.Unicode = true;
    for (const TRelation& relation : before.Relations) {
        if (relation.IsView)
            continue;
        TTableResult result;
        result.Name = relation.Name;
        const TRelation* other = after.FindRelation(relation.Name);
        if (!other || other->IsView) {
            result.OriginalRows = CountRows(original_, relation.Name);
            result.Differences = 1;
            Add({TDifferenceKind::TableMissing, relation.Name, QString(), QString(),
                 CountText(std::max<qint64>(result.OriginalRows, 0), QStringLiteral("row"), QStringLiteral("rows")),
                 QStringLiteral("absent")});
        } else if (relation.IsTemporary) {
            result.Note = QStringLiteral("temporary table: its rows do not last");
        } else {
            TTablePlan plan = PlanTable(relation, *other);
            plan.OriginalReading = defaults.OriginalReading;
            plan.ConvertedReading = defaults.ConvertedReading;
            plan.IgnoreRemovedNul = request_.IgnoreRemovedNul;
            plan.ListedLimit = request_.ListedPerTable;
            TTableOutcome outcome = CompareTable(original_, converted_, plan);
            result = outcome.Result;
            report_.DifferenceCount += result.Differences;
            for (TDifference& difference : outcome.Listed)
                if (static_cast<int>(report_.Differences.size()) < request_.ListedTotal)
                    report_.Differences.push_back(std::move(difference));
            QStringList arrays;
            for (const TColumn& column : plan.Columns)
                if (column.Type.IsArray())
                    arrays << column.Name;
            if (!arrays.isEmpty())
                result.Note += (result.Note.isEmpty() ? QString() : QStringLiteral("; "))
                    + QStringLiteral("ARRAY contents not compared (%1)").arg(arrays.join(QStringLiteral(", ")));
        }
        for (TFbConnection* db : {&original_, &converted_})
            if (db->Connected() && db->InTransaction())
                db->Commit();
        report_.Tables.push_back(result);
        if (request_.OnTable)
            request_.OnTable(result);
    }
    for (const TRelation& relation : after.Relations) {
        if (relation.IsView)
            continue;
        const TRelation* mine = before.FindRelation(relation.Name);
        if (mine && !mine->IsView)
            continue;
        TTableResult result;
        result.Name = relation.Name;
        result.ConvertedRows = CountRows(converted_, relation.Name);
        result.Differences = 1;
        Add({TDifferenceKind::TableExtra, relation.Name, QString(), QString(), QStringLiteral("absent"),
             CountText(std::max<qint64>(result.ConvertedRows, 0), QStringLiteral("row"), QStringLiteral("rows"))});
        report_.Tables.push_back(result);
    }
    for (TFbConnection* db : {&original_, &converted_}) {
        try {
            db->Disconnect();
        } catch (const Error&) {
            // Both were only read.
        }
    }
    return std::move(report_);
}

} // namespace

TVerifyRequest VerifyRequestFor(const TConverter& converter, const QString& original, const QString& converted)
{
    TVerifyRequest request;
    request.Original = TDatabaseProfile::Of(converter.db_old);
    request.Original.Database = original;
    request.Original.UseUnicode = false;
    request.Converted = TDatabaseProfile::Of(converter.db_final);
    request.Converted.Database = converted;
    request.Converted.Charset = QStringLiteral("UTF8");
    request.Converted.UseUnicode = true;
    return request;
}

TVerifyReport RunVerification(const TVerifyRequest& request)
{
    TVerification verification(request);
    return verification.Run();
}

} // namespace recodex
