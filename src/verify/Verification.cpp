/*
 * Runs the verification of a converted database against its original. TVerification opens the
 * original first, because its reading of NONE text is then imposed on the converted connection. It
 * compares the two catalogs' objects, then each base table of the original against the one of the
 * same name in the converted database, then the tables only the converted database has. Every
 * difference adds to DifferenceCount, but only the first ListedTotal are kept. A database that
 * cannot be opened, or a NONE setting that cannot be read, returns the report early with Failure
 * set.
 */
#include "verify/Verification.h"

#include "common/Error.h"
#include "db/FbConnection.h"
#include "db/FbQuery.h"
#include "pipeline/DomainDdl.h"
#include "sql/Identifier.h"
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
    // Reached only for a value outside the enumerators.
    return QString();
}

// A table counts only once its original row count was read: missing-on-the-converted-side tables
// with a readable count are included, while temporary, converted-only and unreadable ones keep -1
// and are not.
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
    // Only a reference to the request is kept, so the request must outlive the object, as it does
    // inside RunVerification.
    explicit TVerification(const TVerifyRequest& request) : request_(request) {}

    TVerifyReport Run();

private:
    bool Open(TFbConnection& connection, const TDatabaseProfile& profile, const QString& role, QString& release,
              int& ods, TCatalog& catalog);
    void Add(TDifference difference);
    qint64 CountRows(TFbConnection& connection, const QString& table);

    const TVerifyRequest& request_;
    TVerifyReport report_;
    TFbConnection original_;
    TFbConnection converted_;
};

// Every difference is counted, but the list stops at ListedTotal; with a limit of 10000 and 12000
// differences, DifferenceCount is 12000 and 10000 are listed.
void TVerification::Add(TDifference difference)
{
    ++report_.DifferenceCount;
    if (static_cast<int>(report_.Differences.size()) < request_.ListedTotal)
        report_.Differences.push_back(std::move(difference));
}

// On any Error this records Failure naming the role and the database and returns false; release
// may already be written by then.
bool TVerification::Open(TFbConnection& connection, const TDatabaseProfile& profile, const QString& role,
                         QString& release, int& ods, TCatalog& catalog)
{
    // Both databases are read as they declare their text, whatever the
    // profiles' Charset says, so that no setting can make two different
    // texts read alike: only NONE text, which declares nothing, is read as
    // the settings (or the original database) say.
    TDatabaseProfile declared = profile;
    declared.UseUnicode = false;
    declared.DeclaredCharsets = true;
    declared.ApplyTo(connection);
    try {
        connection.Connect();
        release = connection.ServerVersion();
        catalog = TCatalog::Read(connection);
        ods = catalog.OdsMajor;
        return true;
    } catch (const Error& e) {
        report_.Failure = QStringLiteral("The %1 database %2 cannot be read: %3")
                              .arg(role, profile.Database, e.message());
        return false;
    }
}

// Any Error becomes -1, which the callers clamp to 0 for the row text; the name goes through
// QuoteIdentifier before it is put into the statement.
qint64 TVerification::CountRows(TFbConnection& connection, const QString& table)
{
    try {
        TFbQuery query(connection);
        query.SetParamCheck(false);
        query.SQL() << QStringLiteral("select count(*) from %1").arg(QuoteIdentifier(table));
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
    TCatalog before, after;
    if (!Open(original_, request_.Original, QStringLiteral("original"), report_.OriginalRelease, report_.OriginalOds,
              before))
        return std::move(report_);
    // NONE text reads alike on both sides: as the original's settings and
    // database say (the conversion read it so), also where the converted
    // database would say otherwise.
    TNoneTextReading none;
    // Read after the original is open and before the converted one, because the converted
    // profile's NoneCharset comes from it.
    try {
        none = original_.NoneText();
    } catch (const Error& e) {
        report_.Failure = QStringLiteral("The original database %1 cannot be read: %2")
                              .arg(request_.Original.Database, e.message());
        return std::move(report_);
    }
    TDatabaseProfile converted = request_.Converted;
    converted.NoneCharset = none.Charset;
    if (!Open(converted_, converted, QStringLiteral("converted"), report_.ConvertedRelease, report_.ConvertedOds,
              after))
        return std::move(report_);
    report_.OriginalReading = QStringLiteral("each column in its own character set, NONE as ") + none.Description();
    report_.ConvertedReading = QStringLiteral("each column in its own character set, NONE as ") + none.Charset;

    // Object differences go through Add, so they count against ListedTotal together with the row
    // differences that follow.
    CompareObjects(before, after, report_.Objects, [this](TDifference d) { Add(std::move(d)); });

    TTablePlan defaults;
    defaults.OriginalReading.NoneCharset = none.Charset;
    const TFbCharset* noneCharset = FbCharsetByName(none.Charset);
    // An unknown charset name gives a null pointer and so false; both sides get the same reading.
    defaults.OriginalReading.NoneSingleByte = noneCharset && noneCharset->BytesPerCharacter == 1;
    defaults.ConvertedReading = defaults.OriginalReading;
    for (const TRelation& relation : before.Relations) {
        if (relation.IsView)
            continue;
        TTableResult result;
        result.Name = relation.Name;
        const TRelation* other = after.FindRelation(relation.Name);
        // A view of the same name on the converted side also counts as missing; the single
        // difference shows the original's row count against "absent".
        if (!other || other->IsView) {
            result.OriginalRows = CountRows(original_, relation.Name);
            result.Differences = 1;
            Add({TDifferenceKind::TableMissing, relation.Name, QString(), QString(),
                 CountText(std::max<qint64>(result.OriginalRows, 0), QStringLiteral("row"), QStringLiteral("rows")),
                 QStringLiteral("absent")});
        } else if (relation.IsTemporary) {
            // No comparison is made, and both counts stay at -1.
            result.Note = QStringLiteral("temporary table: its rows do not last");
        } else {
            TTablePlan plan = PlanTable(relation, *other);
            // PlanTable's plan has its reading settings replaced by the shared defaults, so every
            // table reads NONE the same way.
            plan.OriginalReading = defaults.OriginalReading;
            plan.ConvertedReading = defaults.ConvertedReading;
            plan.IgnoreRemovedNul = request_.IgnoreRemovedNul;
            plan.ListedLimit = request_.ListedPerTable;
            TTableOutcome outcome = CompareTable(original_, converted_, plan);
            result = outcome.Result;
            // These skip Add because result.Differences already holds the table's full count,
            // while the listed ones, already capped per table by ListedPerTable, are still capped
            // by ListedTotal.
            report_.DifferenceCount += result.Differences;
            for (TDifference& difference : outcome.Listed)
                if (static_cast<int>(report_.Differences.size()) < request_.ListedTotal)
                    report_.Differences.push_back(std::move(difference));
            QStringList arrays;
            for (const TColumn& column : plan.Columns)
                if (column.Type.IsArray())
                    arrays << column.Name;
            // The ARRAY note is appended after any note CompareTable set, separated by "; ".
            if (!arrays.isEmpty())
                result.Note += (result.Note.isEmpty() ? QString() : QStringLiteral("; ")) +
                               QStringLiteral("ARRAY contents not compared (%1)")
                                   .arg(arrays.join(QStringLiteral(", ")));
        }
        // Commits whatever transaction the table left open on either side before the next table is
        // read.
        for (TFbConnection* db : {&original_, &converted_})
            if (db->Connected() && db->InTransaction())
                db->Commit();
        report_.Tables.push_back(result);
        // Called once per base table of the original; tables found only in the converted database
        // do not trigger it.
        if (request_.OnTable)
            request_.OnTable(result);
    }
    // Second pass: tables of the converted database that the original lacks, or has only as a
    // view.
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
    // Errors on disconnect are swallowed, so they never replace the report.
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

// Both sides read columns in their declared character sets, with the converted connection's
// Charset fixed to UTF8.
TVerifyRequest VerifyRequestFor(const TProgramSetup& setup, const QString& original, const QString& converted)
{
    TVerifyRequest request;
    request.Original = setup.Source;
    request.Original.Database = original;
    request.Original.UseUnicode = false;
    request.Original.DeclaredCharsets = true;
    request.Converted = setup.FbFolder;
    request.Converted.Database = converted;
    request.Converted.Charset = QStringLiteral("UTF8");
    request.Converted.UseUnicode = false;
    request.Converted.DeclaredCharsets = true;
    return request;
}

TVerifyReport RunVerification(const TVerifyRequest& request)
{
    TVerification verification(request);
    return verification.Run();
}

} // namespace recodex
