/*
 * Runs the check before a conversion: it attaches to the source database twice, once with
 * connection set NONE to get each column's stored bytes and once as UTF8 for the engine's
 * character set tables, reads the catalog, and runs a fixed series of checks that each add
 * findings to one TCheckReport. The structural checks work from the catalog, from count queries
 * and from statements that are prepared but never executed. ScanText then reads every row of every
 * stored table and follows each text value along the path the conversion takes it. The later
 * reports on NONE text, disk space and time use what the scan gathered. When the source cannot be
 * opened, only the fb folder and the tools are checked.
 */
#include "verify/PreflightCheck.h"

#include "common/CodePage.h"
#include "common/Error.h"
#include "common/ProgramDirectory.h"
#include "db/FbCharsets.h"
#include "db/FbConnection.h"
#include "db/FbQuery.h"
#include "pipeline/PlatformDefaults.h"
#include "pipeline/Utf8Rules.h"
#include "sql/Identifier.h"
#include "verify/Catalog.h"
#include "verify/EngineLimits.h"
#include "verify/TextPath.h"
#include "verify/ValueText.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QStorageInfo>

#include <algorithm>
#include <cmath>
#include <bitset>
#include <map>
#include <memory>

namespace recodex {

namespace {

// Name lists in a finding are cut to this many, with the rest given as a count.
constexpr int kListedNames = 20;

// Gives a type only for VARCHAR, CHAR and BLOB, the types named in findings about text, and empty
// text for any other; unlike DeclaredType it appends the character set, e.g. "VARCHAR(40)
// CHARACTER SET WIN1252".
QString TypeText(const TColumn& column)
{
    const TColumnType& t = column.Type;
    QString text;
    switch (t.FieldType) {
    case kFtVarchar: text = QStringLiteral("VARCHAR(%1)").arg(t.CharacterLength); break;
    case kFtChar: text = QStringLiteral("CHAR(%1)").arg(t.CharacterLength); break;
    case kFtBlob: text = QStringLiteral("BLOB SUB_TYPE %1").arg(t.SubType); break;
    default: return QString();
    }
    if (!column.CharsetName.isEmpty())
        text += QStringLiteral(" CHARACTER SET ") + column.CharsetName;
    return text;
}

QString ColumnName(const TColumn& column) { return column.Relation + QLatin1Char('.') + column.Name; }

// With 25 names, the first 20 are joined and " and 5 more" follows.
QString NameList(const QStringList& names)
{
    if (names.size() <= kListedNames)
        return names.join(QStringLiteral(", "));
    return names.mid(0, kListedNames).join(QStringLiteral(", ")) +
           QStringLiteral(" and %1 more").arg(Number(names.size() - kListedNames));
}

// Each unit starts at ten of itself, so a figure keeps at least two digits; integer division
// truncates, so 20,000 bytes read "19 KB", while 9,000 bytes stay in bytes.
QString Bytes(qint64 bytes)
{
    if (bytes < 10 * 1024)
        return CountText(bytes, QStringLiteral("byte"), QStringLiteral("bytes"));
    if (bytes < 10ll * 1024 * 1024)
        return QStringLiteral("%1 KB").arg(Number(bytes / 1024));
    if (bytes < 10ll * 1024 * 1024 * 1024)
        return QStringLiteral("%1 MB").arg(Number(bytes / (1024 * 1024)));
    return QStringLiteral("%1 GB").arg(Number(bytes / (1024ll * 1024 * 1024)));
}

// Counts and example keys of one fault in one column.
struct TFaultTally {
    // Every row with the fault counts, also after the examples are full.
    qint64 rows = 0;
    // Key texts of the first rows with the fault, at most ExamplesPerFinding of them.
    QStringList examples;
};

// One text column as the scan follows it.
struct TScannedColumn {
    // Points into catalog_, a member that outlives every scanned record, including those kept in
    // noneColumns_ until ReportNoneText.
    const TColumn* column = nullptr;
    std::unique_ptr<TTextPath> path;
    TTextFate fate = TTextFate::Converted;
    // Keyed by a single fault bit, so a row with two faults counts under both.
    std::map<unsigned, TFaultTally> faults;
    // Every byte above 127 in any value flagged as holding undefined bytes, so defined bytes from
    // the same value are set too.
    std::bitset<256> undefinedBytes;
    qint64 nonAsciiRows = 0; // values with a byte above 127
    QStringList readAs;      // a few such values as step 2 reads them
};

// Holds the state the checks share: the report, the catalog, both attachments and what the scan
// gathers are members, so each check adds findings and later checks use what earlier ones
// collected. Run calls the checks in a fixed order and moves the report out at the end.
class TPreflight {
public:
    // Keeps a reference to the request, which must outlive the check; RunPreflightCheck's local
    // object meets this.
    explicit TPreflight(const TCheckRequest& request) : request_(request) {}

    TCheckReport Run();

private:
    bool OpenSource();
    void CheckFbFolder();
    void CheckTools();
    void CheckColumnsAndRows();
    void CheckIndexes();
    void CheckArraysAndDependencies();
    void CheckKeysAndDialect();
    void CheckWhatStepThreeChanges();
    void CheckTriggersCompile();
    void CheckConstraintsWithoutSource();
    void ScanText();
    void ScanTable(const TRelation& relation);
    void ReportTextFaults(const TScannedColumn& scanned);
    void ReportNoneText();
    void ReportKeptColumns();
    void CheckDiskSpace();
    void EstimateTime();

    const TCharsetTable& Charset(const QString& name, int bytesPerCharacter);
    // The code page step 2 reads the column's bytes through; null for bytes
    // (OCTETS) and for a set without a code page.
    const AnsiCodec* Reader(const TColumn& column) const;
    // Every check decides conversion through this one rule, under the engine's traits and the
    // AllText setting, so their findings agree with each other.
    bool Converted(const TColumn& column) const { return WillBeConverted(column, catalog_.Engine(), request_.AllText); }
    qint64 Scalar(const QString& sql);
    QString DatabaseDefaultCharset();

    const TCheckRequest& request_;
    TCheckReport report_;
    TFbConnection raw_;  // each column's stored bytes in its declared character set
    TFbConnection utf8_; // the engine's character set tables
    TCatalog catalog_;
    // How NONE text is read; meaningful only while noneReadable_ is set.
    TNoneTextReading none_;
    bool noneReadable_ = false; // NoneCharset names a usable set
    // One table per upper-case name, built once; references handed out by Charset stay valid
    // because std::map never moves its nodes.
    std::map<QString, TCharsetTable> charsets_;
    // Columns whose text path cannot be followed, gathered over all tables for a single note after
    // the scan.
    QStringList unfollowed_;
    // Columns with no known code page, gathered over all tables for a single error after the scan.
    QStringList unreadable_;
    std::vector<TScannedColumn> noneColumns_; // NONE text that holds bytes above 127, after the scan
    // Estimated size of the data script, summed table by table in ScanTable and used by
    // CheckDiskSpace.
    qint64 scriptBytes_ = 0;
    double scanSeconds_ = -1; // the read of every table's rows, when it ran
};

TCheckReport TPreflight::Run()
{
    TCheckFacts& facts = report_.Facts;
    facts.Database = request_.Source.Database;
    facts.AllText = request_.AllText;
    facts.FbFolder = QFileInfo(request_.FbFolder.Database).absolutePath();

    // The fb folder and the tools are checked before the source is opened, so they are reported
    // even when the database cannot be opened, and OpenSource can compare ODS versions against
    // what CheckFbFolder recorded.
    CheckFbFolder();
    CheckTools();
    // Order matters inside: ReportTextFaults runs within the scan, ReportNoneText needs
    // noneColumns_ from it, CheckDiskSpace needs scriptBytes_, and EstimateTime needs
    // scanSeconds_.
    if (OpenSource()) {
        CheckColumnsAndRows();
        CheckIndexes();
        CheckArraysAndDependencies();
        CheckKeysAndDialect();
        CheckWhatStepThreeChanges();
        CheckTriggersCompile();
        CheckConstraintsWithoutSource();
        // Only ScanText is timed, because EstimateTime scales its estimate from the time of this
        // read of the rows.
        QElapsedTimer scan;
        scan.start();
        ScanText();
        scanSeconds_ = double(scan.nsecsElapsed()) / 1e9;
        ReportNoneText();
        ReportKeptColumns();
        CheckDiskSpace();
        EstimateTime();
    }
    // Both attachments are dropped whether or not the checks ran; a failing disconnect is
    // swallowed so that it cannot replace the report.
    for (TFbConnection* connection : {&raw_, &utf8_}) {
        try {
            connection->Disconnect();
        } catch (const Error&) {
            // Read-only work: nothing is lost with the attachment.
        }
    }
    // Sorting comes last, once every check has added its findings.
    report_.SortBySeverity();
    return std::move(report_);
}

bool TPreflight::OpenSource()
{
    // Returns false only when the file is missing, or when it cannot be attached and its catalog
    // read; every later check needs the catalog. An unresolved NONE setting is reported but still
    // returns true, with noneReadable_ left false.
    const QFileInfo file(request_.Source.Database);
    if (!file.exists()) {
        report_.Add({TSeverity::Error,
                     QStringLiteral("Database not found"),
                     request_.Source.Database,
                     QStringLiteral("no such file"),
                     QStringLiteral("Name an existing database file."),
                     0,
                     {}});
        return false;
    }
    report_.Facts.DatabaseBytes = file.size();
    // The raw profile uses connection set NONE without Unicode and with the declared sets, so
    // values arrive as the bytes the columns store.
    TDatabaseProfile raw = request_.Source;
    raw.Charset = QStringLiteral("NONE");
    raw.UseUnicode = false;
    raw.DeclaredCharsets = true;
    raw.NoneCharset.clear(); // resolved below, where a faulty setting becomes a finding
    raw.ApplyTo(raw_);
    // The UTF8 attachment is only configured here; Charset calls CheckConnected on it before it
    // first reads a table.
    TDatabaseProfile utf8 = request_.Source;
    utf8.Charset = QStringLiteral("UTF8");
    utf8.UseUnicode = true;
    utf8.ApplyTo(utf8_);
    try {
        raw_.Connect();
        report_.Facts.Release = raw_.ServerVersion();
        catalog_ = TCatalog::Read(raw_);
    } catch (const Error& e) {
        report_.Add({TSeverity::Error,
                     QStringLiteral("Database cannot be opened"),
                     request_.Source.Database,
                     e.message(),
                     QStringLiteral("Check the settings' client library (key library: %1) and the credentials; "
                                    "the conversion opens the database the same way.")
                         .arg(request_.Source.ClientLibrary),
                     0,
                     {}});
        return false;
    }
    try {
        // The argument order follows the advice below: the NoneCharset setting, then the
        // database's default set, then the system ANSI code page; a setting that cannot be used
        // throws and becomes a finding.
        none_ = ResolveNoneText(request_.Source.NoneCharset, DatabaseDefaultCharset(), systemAnsiCodePage());
        noneReadable_ = true;
        report_.Facts.Reading = QStringLiteral("each column in its own character set, NONE as ") + none_.Description();
    } catch (const Error& e) {
        report_.Add({TSeverity::Error,
                     QStringLiteral("NONE text cannot be read"),
                     QStringLiteral("settings key NoneCharset"),
                     e.message(),
                     QStringLiteral("Name the character set the database's NONE text was written in (WIN1252, "
                                    "WIN1251, UTF8 ...) as NoneCharset in settings.ini, or leave it empty to take "
                                    "the database's default character set or the ANSI code page."),
                     0,
                     {}});
    }
    // These facts come from the catalog read above, so they are filled in even when NONE text
    // cannot be read.
    TCheckFacts& facts = report_.Facts;
    facts.OdsMajor = catalog_.OdsMajor;
    facts.OdsMinor = catalog_.OdsMinor;
    facts.Dialect = catalog_.Dialect;
    facts.PageSize = catalog_.PageSize;
    for (const TRelation& relation : catalog_.Relations)
        if (!relation.IsView)
            ++facts.Tables;
    // The > 0 test skips the comparison when no fb folder version was recorded; only major ODS
    // numbers are compared, so an fb folder creating ODS 12 against a database of ODS 13 is an
    // error, 13.0 against 13.1 is not.
    if (facts.FbOdsMajor > 0 && facts.FbOdsMajor < facts.OdsMajor)
        report_.Add({TSeverity::Error,
                     QStringLiteral("The fb folder holds an older release"),
                     QStringLiteral("fb folder (%1)").arg(facts.FbRelease),
                     QStringLiteral("it creates ODS %1.%2; the database has ODS %3.%4")
                         .arg(facts.FbOdsMajor)
                         .arg(facts.FbOdsMinor)
                         .arg(facts.OdsMajor)
                         .arg(facts.OdsMinor),
                     QStringLiteral("Put a release into the fb folder that is at least as new as the one the "
                                    "database comes from."),
                     0,
                     {}});
    return true;
}

void TPreflight::CheckFbFolder()
{
    // A local attachment used only to record the fb folder's release and ODS; any failure on the
    // way becomes one error finding.
    TFbConnection fb;
    request_.FbFolder.ApplyTo(fb);
    try {
        fb.Connect();
        report_.Facts.FbRelease = fb.ServerVersion();
        const TOdsVersion ods = fb.OdsVersion();
        report_.Facts.FbOdsMajor = ods.Major;
        report_.Facts.FbOdsMinor = ods.Minor;
        fb.Disconnect();
    } catch (const Error& e) {
        report_.Add({TSeverity::Error,
                     QStringLiteral("The fb folder cannot be used"),
                     request_.FbFolder.Database,
                     e.message(),
                     QStringLiteral("Steps 4 and 5 need the fb folder beside the program: its client library "
                                    "(%1) and main.fdb.")
                         .arg(request_.FbFolder.ClientLibrary),
                     0,
                     {}});
    }
}

void TPreflight::CheckTools()
{
    // An empty path is skipped, not reported; a path that is set but does not name an executable
    // file, including one that does not exist, is reported as not found.
    const std::pair<QString, QString> tools[] = {
        {request_.BackupTool, QStringLiteral("settings' gbak (steps 1 and 4)")},
        {request_.FixTool, QStringLiteral("settings' gfix (steps 1 and 4)")},
        {request_.FbBackupTool, QStringLiteral("fb folder's gbak (step 4)")},
    };
    for (const auto& [path, role] : tools) {
        if (path.isEmpty() || QFileInfo(path).isExecutable())
            continue;
        report_.Add({TSeverity::Error,
                     QStringLiteral("Tool not found"),
                     role,
                     path + QStringLiteral(" is missing"),
                     QStringLiteral("Install it, or name it in settings.ini."),
                     0,
                     {}});
    }
}

void TPreflight::CheckColumnsAndRows()
{
    // Two limits a table: each converted column's characters against the UTF8 maximum, and the
    // whole record's length after conversion against the engine's record limit; views are skipped,
    // as is the record test of a table with nothing converted.
    const TEngineTraits& engine = catalog_.Engine();
    for (const TRelation& relation : catalog_.Relations) {
        if (relation.IsView)
            continue;
        std::vector<const TColumn*> byFieldId;
        bool anyConverted = false;
        for (const TColumn& column : relation.Columns) {
            byFieldId.push_back(&column);
            if (!Converted(column))
                continue;
            anyConverted = true;
            // Only a column over the limit costs a query: its longest stored value goes into the
            // advice.
            if (column.Type.CharacterLength <= kMaxUtf8Characters)
                continue;
            // max() over an empty table gives NULL, which Scalar turns into -1, hence the "holds
            // no value yet" text.
            const qint64 longest = Scalar(QStringLiteral("select max(char_length(%1)) from %2")
                                              .arg(QuoteIdentifier(column.Name), QuoteIdentifier(relation.Name)));
            report_.Add(
                {TSeverity::Error,
                 QStringLiteral("Column too long for UTF8"),
                 QStringLiteral("column %1 %2").arg(ColumnName(column), TypeText(column)),
                 QStringLiteral("%1 characters; as UTF8 a column holds at most %2 (%3 bytes)")
                     .arg(Number(column.Type.CharacterLength), Number(kMaxUtf8Characters), Number(kMaxStringBytes)),
                 QStringLiteral("Shorten it to %1 characters or less (%2), or make it a BLOB SUB_TYPE "
                                "TEXT, before the conversion.")
                     .arg(Number(kMaxUtf8Characters),
                          longest < 0 ? QStringLiteral("it holds no value yet")
                                      : QStringLiteral("its longest value has %1").arg(Number(longest))),
                 0,
                 {}});
        }
        if (!anyConverted)
            continue;
        // The columns are put in field id order before the lengths are summed, and before and
        // after are filled in the same loop, so both lists pair the same column at each position.
        std::sort(byFieldId.begin(), byFieldId.end(),
                  [](const TColumn* a, const TColumn* b) { return a->FieldId < b->FieldId; });
        std::vector<TColumnType> before, after;
        for (const TColumn* column : byFieldId) {
            before.push_back(column->Type);
            after.push_back(TypeAfterConversion(*column, engine, request_.AllText));
        }
        const int length = RecordLength(after);
        if (length <= kMaxRecordBytes)
            continue;
        report_.Add({TSeverity::Error,
                     QStringLiteral("Row too long for UTF8"),
                     QStringLiteral("table ") + relation.Name,
                     QStringLiteral("a row takes %1 bytes now and %2 as UTF8; the engine allows %3")
                         .arg(Number(RecordLength(before)), Number(length), Number(kMaxRecordBytes)),
                     QStringLiteral("Shorten its VARCHAR columns, or turn the longest into BLOB SUB_TYPE TEXT, "
                                    "until their declared characters times 4 fit."),
                     0,
                     {}});
    }
}

void TPreflight::CheckIndexes()
{
    const TEngineTraits& engine = catalog_.Engine();
    // The limit uses the page size the rebuilt database gets, which TargetPageSize derives from
    // the current one.
    const int pageSize = TargetPageSize(catalog_.PageSize);
    for (const TIndex& index : catalog_.Indexes) {
        const TRelation* relation = catalog_.FindRelation(index.Relation);
        // Only active indexes over columns of a known relation are measured; expression indexes
        // and indexes without segments are skipped.
        if (!relation || index.Inactive || index.IsExpression || index.Segments.isEmpty())
            continue;
        std::vector<int> segments;
        bool converted = false;
        int convertedCharacters = 0;
        for (const QString& name : index.Segments) {
            const TColumn* column = relation->FindColumn(name);
            // A segment naming no column stops the loop, and the size test below then skips the
            // index, so a key that is only partly resolved is never measured.
            if (!column)
                break;
            // An index counts once any segment is converted; its other segments still add their
            // size, since the whole key must fit.
            converted = converted || Converted(*column);
            if (Converted(*column))
                convertedCharacters += column->Type.CharacterLength;
            segments.push_back(IndexSegmentBytes(TypeAfterConversion(*column, engine, request_.AllText)));
        }
        if (!converted || segments.size() != static_cast<std::size_t>(index.Segments.size()))
            continue;
        const int length = IndexKeyLength(segments);
        const int limit = IndexKeyLimit(pageSize, static_cast<int>(segments.size()));
        if (length <= limit)
            continue;
        QString advice;
        // A single segment gets a length in characters: the byte limit divided by the bytes a UTF8
        // character takes, so a limit of 1,000 bytes at 4 bytes a character advises 250.
        if (segments.size() == 1)
            advice = QStringLiteral("Shorten %1 to %2 characters or less, drop the index, or restore onto larger "
                                    "pages (gbak -c -page_size) before the conversion.")
                         .arg(index.Segments.front(), Number(limit / kUtf8BytesPerCharacter));
        else
            advice = QStringLiteral("Shorten its text columns (together %1 characters now), take columns out of "
                                    "the index, drop it, or restore onto larger pages (gbak -c -page_size) before "
                                    "the conversion.")
                         .arg(Number(convertedCharacters));
        const QString kind = index.Unique ? QStringLiteral("unique index") : QStringLiteral("index");
        report_.Add({TSeverity::Error,
                     segments.size() == 1 ? QStringLiteral("Index key too long for UTF8")
                                          : QStringLiteral("Compound index key too long for UTF8"),
                     QStringLiteral("%1 %2 of %3 (%4)")
                         .arg(kind, index.Name, index.Relation, index.Segments.join(QStringLiteral(", "))),
                     QStringLiteral("as UTF8 its key takes up to %1 bytes; pages of %2 bytes allow %3")
                         .arg(Number(length), Number(pageSize), Number(limit)),
                     advice,
                     0,
                     {}});
    }
}

void TPreflight::CheckArraysAndDependencies()
{
    // The first pass gathers converted columns as "TABLE.COLUMN" and computed columns by domain,
    // and reports each ARRAY column with its count of non-null rows; the second pass turns catalog
    // dependencies on converted columns into one finding per dependent kind.
    QSet<QString> convertedColumns; // "TABLE.COLUMN"
    QHash<QString, const TColumn*> computedByDomain;
    for (const TRelation& relation : catalog_.Relations) {
        if (relation.IsView)
            continue;
        for (const TColumn& column : relation.Columns) {
            if (Converted(column))
                convertedColumns.insert(ColumnName(column));
            if (column.Type.Computed)
                computedByDomain.insert(column.Domain, &column);
            if (!column.Type.IsArray())
                continue;
            const qint64 rows = Scalar(QStringLiteral("select count(*) from %1 where %2 is not null")
                                           .arg(QuoteIdentifier(relation.Name), QuoteIdentifier(column.Name)));
            // The rebuilds carry array contents; the data script has no
            // literal for them, so it updates such rows in place by their
            // primary key and step 2 refuses a table that has none.
            if (relation.PrimaryKey.isEmpty())
                report_.Add(
                    {TSeverity::Error,
                     QStringLiteral("ARRAY column without a primary key"),
                     QStringLiteral("column ") + ColumnName(column),
                     CountText(rows, QStringLiteral("row holds an array"), QStringLiteral("rows hold an array")),
                     QStringLiteral("Step 2 refuses the table: without a primary key its rows cannot be "
                                    "updated in place to keep their arrays. Add a primary key to the table "
                                    "(or drop the array column) before the conversion."),
                     rows,
                     {}});
            else
                report_.Add(
                    {TSeverity::Note,
                     QStringLiteral("ARRAY column"),
                     QStringLiteral("column ") + ColumnName(column),
                     CountText(rows, QStringLiteral("row holds an array"), QStringLiteral("rows hold an array")),
                     QStringLiteral("The rebuilds carry the arrays; the data script updates these rows in "
                                    "place by their primary key, so they keep them."),
                     rows,
                     {}});
        }
    }

    // Objects over converted columns, one finding per kind.
    struct TUsers {
        QStringList names;
        QSet<QString> columns;
    };
    // Dependencies are grouped by the dependent's type code; the table below reports codes 1, 5
    // and 2, and any other code is grouped without a finding naming it.
    std::map<int, TUsers> byType;
    QStringList computed;
    QSet<QString> seen;
    for (const TColumnDependency& d : catalog_.Dependencies) {
        const QString target = d.Relation + QLatin1Char('.') + d.Column;
        if (!convertedColumns.contains(target))
            continue;
        // Entries of type 3 are looked up in computedByDomain instead; one that matches no
        // computed column is dropped.
        if (d.DependentType == 3) {
            if (const TColumn* column = computedByDomain.value(d.Dependent)) {
                // Named e.g. "ORDERS.TOTAL (from ORDERS.PRICE)"; a computed column over several
                // converted columns appears once for each of them.
                const QString name = ColumnName(*column) + QStringLiteral(" (from ") + target + QLatin1Char(')');
                if (!computed.contains(name))
                    computed << name;
            }
            continue;
        }
        TUsers& users = byType[d.DependentType];
        users.columns.insert(target);
        // seen keys on type and name together, so a view and a trigger sharing a name are both
        // listed, while an object over several converted columns is named once; all its columns
        // still go into the set.
        if (!seen.contains(QString::number(d.DependentType) + d.Dependent)) {
            seen.insert(QString::number(d.DependentType) + d.Dependent);
            users.names << d.Dependent;
        }
    }
    if (!computed.isEmpty())
        report_.Add({TSeverity::Warning,
                     QStringLiteral("COMPUTED BY columns over converted columns"),
                     NameList(computed),
                     CountText(computed.size(), QStringLiteral("computed column"), QStringLiteral("computed columns")),
                     QStringLiteral("Their declared result type is converted too; an expression that mixes "
                                    "character sets or cuts text by bytes may give other results in UTF8: "
                                    "compare them after the conversion."),
                     0,
                     {}});
    // This array fixes the order the findings are added in and gives each type code its plural;
    // views get a note, procedures and triggers a warning.
    const std::pair<int, const char*> kinds[] = {{1, "views"}, {5, "procedures"}, {2, "triggers"}};
    for (const auto& [type, plural] : kinds) {
        const auto found = byType.find(type);
        if (found == byType.end())
            continue;
        const TUsers& users = found->second;
        QStringList columns(users.columns.begin(), users.columns.end());
        columns.sort();
        const bool view = type == 1;
        // The title capitalises the plural ("Triggers"), and CountText gets the singular by
        // dropping the last letter, so "views" gives "view".
        report_.Add({view ? TSeverity::Note : TSeverity::Warning,
                     QStringLiteral("%1 that use converted columns")
                         .arg(QString::fromLatin1(plural).left(1).toUpper() + QString::fromLatin1(plural).mid(1)),
                     NameList(users.names),
                     QStringLiteral("%1 over %2: %3")
                         .arg(CountText(users.names.size(), QString::fromLatin1(plural).chopped(1),
                                        QString::fromLatin1(plural)),
                              CountText(columns.size(), QStringLiteral("converted column"),
                                        QStringLiteral("converted columns")),
                              NameList(columns)),
                     view ? QStringLiteral("Views follow their columns' new type; nothing to do.")
                          : QStringLiteral("Their parameters and variables keep the character sets they were "
                                           "declared with: text outside those sets will fail in them after the "
                                           "conversion. Review those declarations and run their tests."),
                     0,
                     {}});
    }
}

void TPreflight::CheckKeysAndDialect()
{
    QStringList withoutKey;
    // Temporary tables are left out of this note as ScanText skips them; any table with an empty
    // PrimaryKey is listed.
    for (const TRelation& relation : catalog_.Relations)
        if (!relation.IsView && !relation.IsTemporary && relation.PrimaryKey.isEmpty())
            withoutKey << relation.Name;
    if (!withoutKey.isEmpty())
        report_.Add({TSeverity::Note,
                     QStringLiteral("Tables without a primary key"),
                     NameList(withoutKey),
                     CountText(withoutKey.size(), QStringLiteral("table"), QStringLiteral("tables")),
                     QStringLiteral("The conversion copies them whole; \"recodex verify\" matches their rows on all "
                                    "columns, so a changed value shows as a missing and an extra row."),
                     0,
                     {}});
    // Only a dialect 1 database gets a finding; every other dialect returns here.
    if (catalog_.Dialect != 1)
        return;
    // Step 3 sends its changes of a dialect 1 database in dialect 1, where
    // names cannot be quoted: a name that is not a plain upper-case
    // identifier stops it (such names come only from a dialect 3 past).
    report_.Add({TSeverity::Warning,
                 QStringLiteral("Dialect 1 database"),
                 request_.Source.Database,
                 QStringLiteral("SQL dialect 1"),
                 QStringLiteral("The conversion keeps the dialect: DATE keeps its time of day and NUMERIC of "
                                "more than 9 digits stays DOUBLE PRECISION. Its data script is written and "
                                "run in dialect 3: run \"recodex verify\" afterwards."),
                 0,
                 {}});
}

// What step 3 changes besides the character set, or leaves as it is, by the
// rules the step follows (the catalog marks them): collations mapped to UTF8
// ones, NONE columns waiting for step 4, text ARRAY columns copied or kept,
// and columns whose collation keeps them out of UTF8.
void TPreflight::CheckWhatStepThreeChanges()
{
    const TEngineTraits& engine = catalog_.Engine();
    QStringList mapped, created, none, arraysCopied, stays;
    for (const TRelation& relation : catalog_.Relations) {
        if (relation.IsView)
            continue;
        for (const TColumn& column : relation.Columns) {
            const QString name = ColumnName(column);
            // A column with a Stays reason goes only into its own list, with its set (NONE when
            // unnamed) and, unless its collation id is 0, its collation's name.
            if (!column.Stays.isEmpty()) {
                stays << QStringLiteral("%1 (%2%3): %4")
                             .arg(name, column.CharsetName.isEmpty() ? QStringLiteral("NONE") : column.CharsetName,
                                  column.CollationId() == 0
                                      ? QString()
                                      : QStringLiteral(" COLLATE ") +
                                            catalog_.Collations.Name(column.Type.CharsetId, column.CollationId()),
                                  column.Stays);
                continue;
            }
            if (!WillBeConverted(column, engine))
                continue;
            // Text arrays go only into the copied list, not into the NONE or collation lists.
            if (column.Type.IsArray()) {
                arraysCopied << name;
                continue;
            }
            // A NONE column is listed and still goes on to the collation test; computed columns
            // are left out of the NONE list.
            if (column.Type.CharsetId == kCharsetIdNone && !column.Type.Computed)
                none << name;
            const TUtf8Collation target = Utf8CollationTarget(catalog_.Collations, column.Type.CharsetId,
                                                              column.CollationId());
            // A default target leaves nothing to say about the collation; only a named collation's
            // mapping is listed, as "T.NAME (old to new)".
            if (target.IsDefault())
                continue;
            mapped << QStringLiteral("%1 (%2 to %3)")
                          .arg(name, catalog_.Collations.Name(column.Type.CharsetId, column.CollationId()),
                               target.Name);
            // A target that is not built in is one step 3 creates; each distinct one is named
            // once, however many columns share it.
            if (!target.BuiltIn && !created.contains(target.Description()))
                created << target.Description();
        }
    }
    if (!mapped.isEmpty())
        report_.Add({TSeverity::Warning,
                     QStringLiteral("Named collations mapped to UTF8 collations"),
                     NameList(mapped),
                     CountText(mapped.size(), QStringLiteral("column"), QStringLiteral("columns")) +
                         (created.isEmpty() ? QString()
                                            : QStringLiteral("; step 3 creates ") + created.join(QStringLiteral(", "))),
                     QStringLiteral("UTF8 has none of the legacy character sets' collations: step 3 gives each of "
                                    "these columns the UTF8 collation that sorts and compares the same way as nearly "
                                    "as Firebird allows, case and accent insensitivity kept. Check the ORDER BY, "
                                    "comparisons and unique keys over them afterwards."),
                     0,
                     {}});
    if (!stays.isEmpty())
        report_.Add({TSeverity::Warning,
                     QStringLiteral("Columns left in their character set"),
                     NameList(stays),
                     CountText(stays.size(), QStringLiteral("column"), QStringLiteral("columns")),
                     QStringLiteral("Step 3 leaves them as they are and says so in the log; step 5 writes their "
                                    "text through UTF8 into them, so they keep only what their character set can "
                                    "hold (the scan of stored text below says whether any row cannot)."),
                     0,
                     {}});
    if (!arraysCopied.isEmpty())
        report_.Add({TSeverity::Note,
                     QStringLiteral("Text ARRAY columns copied into UTF8 columns"),
                     NameList(arraysCopied),
                     CountText(arraysCopied.size(), QStringLiteral("column"), QStringLiteral("columns")),
                     QStringLiteral("Neither ALTER DOMAIN nor a catalog rewrite can make an array UTF8: step 3 adds a "
                                    "UTF8 column, copies every array into it element by element (the table's "
                                    "triggers and CHECK constraints set aside meanwhile), drops the old column and "
                                    "gives the new one its name and place."),
                     0,
                     {}});
    if (!none.isEmpty())
        report_.Add({TSeverity::Note,
                     QStringLiteral("NONE columns made UTF8 after the rebuild"),
                     NameList(none),
                     CountText(none.size(), QStringLiteral("column"), QStringLiteral("columns")),
                     QStringLiteral("Step 3 declares them in the ANSI code page's character set without rewriting "
                                    "a row, and step 4 declares them UTF8 once its rebuild has written their rows "
                                    "anew; until then they are listed in DATABASE.utf8-pending.json."),
                     0,
                     {}});
}

// A trigger whose body no longer compiles (an older release let it pass)
// makes the engine refuse every statement that would fire it, and itself
// cannot be switched off. Preparing the statements the steps run tells which
// tables are concerned, without running anything.
void TPreflight::CheckTriggersCompile()
{
    // Only active triggers bound to a table count; triggers with no relation are left out.
    QSet<QString> withTriggers;
    for (const TTrigger& trigger : catalog_.Triggers)
        if (!trigger.Relation.isEmpty() && !trigger.Inactive)
            withTriggers.insert(trigger.Relation);
    for (const TRelation& relation : catalog_.Relations) {
        if (relation.IsView || !withTriggers.contains(relation.Name))
            continue;
        // A stored column that is neither computed nor an array is needed to write the insert and
        // update statements; a table without one is skipped.
        const TColumn* stored = nullptr;
        bool arrays = false;
        for (const TColumn& column : relation.Columns) {
            arrays = arrays || column.Type.IsArray();
            if (!stored && !column.Type.Computed && !column.Type.IsArray())
                stored = &column;
        }
        if (!stored)
            continue;
        // Prepares the statement without executing it and returns the engine's error text, or
        // empty text when it prepares; any transaction the prepare left open is rolled back, so
        // nothing carries over between probes.
        const auto refusal = [this](const QString& sql) {
            TFbQuery query(raw_);
            query.SetParamCheck(false);
            query.SQL() << sql;
            QString message;
            try {
                query.PrepareSQL();
            } catch (const Error& e) {
                message = e.message();
            }
            query.Close();
            if (raw_.InTransaction())
                raw_.Rollback();
            return message;
        };
        const QString table = QuoteIdentifier(relation.Name);
        const QString column = QuoteIdentifier(stored->Name);
        // The insert is probed only when the delete prepares, so reload holds the first refusal of
        // the two.
        QString reload = refusal(QStringLiteral("delete from %1").arg(table));
        if (reload.isEmpty())
            reload = refusal(QStringLiteral("insert into %1 (%2) values (null)").arg(table, column));
        // The update sets the column to itself, so it changes nothing even if it were run.
        const QString update = refusal(QStringLiteral("update %1 set %2 = %2").arg(table, column));
        QStringList triggers;
        for (const TTrigger& trigger : catalog_.Triggers)
            if (trigger.Relation == relation.Name && !trigger.Inactive)
                triggers << trigger.Name;
        const QString advice = QStringLiteral("Repair them before the conversion: drop each that no longer compiles "
                                              "(DROP TRIGGER) and, if it is still wanted, create it again with a body "
                                              "that compiles.");
        // A refused delete or insert is an error; a refused update is an error only for a table
        // with arrays, whose rows the conversion updates in place, and otherwise a warning.
        if (!reload.isEmpty() || (!update.isEmpty() && arrays))
            report_.Add(
                {TSeverity::Error,
                 QStringLiteral("Triggers that do not compile"),
                 QStringLiteral("table %1 (triggers %2)").arg(relation.Name, triggers.join(QStringLiteral(", "))),
                 QStringLiteral("the engine refuses to %1 its rows: %2")
                     .arg(!reload.isEmpty() ? QStringLiteral("delete or insert")
                                            : QStringLiteral("update (its ARRAY columns are kept by updates)"),
                          !reload.isEmpty() ? reload : update),
                 QStringLiteral("Step 5 reloads the table's rows and cannot. ") + advice,
                 0,
                 {}});
        else if (!update.isEmpty())
            report_.Add(
                {TSeverity::Warning,
                 QStringLiteral("Triggers that do not compile"),
                 QStringLiteral("table %1 (triggers %2)").arg(relation.Name, triggers.join(QStringLiteral(", "))),
                 QStringLiteral("the engine refuses every update of its rows: %1").arg(update),
                 QStringLiteral("The conversion never updates these rows and keeps the triggers as they are: "
                                "the table refuses updates after it as it does now. ") +
                     advice,
                 0,
                 {}});
    }
}

void TPreflight::CheckConstraintsWithoutSource()
{
    QStringList names;
    // Detail carries a CHECK constraint's source, the text DescribeObjects labels "check", so an
    // empty Detail means no source to declare again.
    for (const TConstraint& constraint : catalog_.Constraints)
        if (constraint.Type == QLatin1String("CHECK") && constraint.Detail.isEmpty())
            names << QStringLiteral("%1 of %2").arg(constraint.Name, constraint.Relation);
    if (!names.isEmpty())
        report_.Add({TSeverity::Warning,
                     QStringLiteral("CHECK constraints without a source"),
                     NameList(names),
                     CountText(names.size(), QStringLiteral("constraint"), QStringLiteral("constraints")),
                     QStringLiteral("Step 5 sets a CHECK constraint aside for the reload and declares it again from "
                                    "its source; these have none, so they stay in force, and a row that breaks one "
                                    "stops the restore. Declare them again with their source, or check that every "
                                    "row satisfies them."),
                     0,
                     {}});
}

const TCharsetTable& TPreflight::Charset(const QString& name, int bytesPerCharacter)
{
    // An empty name means NONE, and names are upper-cased so "win1252" and "WIN1252" share one
    // entry; a single-byte set's table is then replaced by the one read from the engine over the
    // UTF8 attachment.
    const QString key = name.isEmpty() ? QStringLiteral("NONE") : name.toUpper();
    auto found = charsets_.find(key);
    if (found != charsets_.end())
        return found->second;
    TCharsetTable table = TCharsetTable::Named(key, bytesPerCharacter);
    if (table.Kind() == TCharsetTable::TKind::SingleByte) {
        utf8_.CheckConnected();
        table = TCharsetTable::FromEngine(utf8_, key, bytesPerCharacter);
    }
    return charsets_.emplace(key, std::move(table)).first->second;
}

QString TPreflight::DatabaseDefaultCharset()
{
    // Reads the database's default character set name, trimmed of the blanks it comes back padded
    // with; a result without a row gives empty text.
    TFbQuery query(raw_);
    query.SetParamCheck(false);
    query.SQL() << QStringLiteral("select RDB$CHARACTER_SET_NAME from RDB$DATABASE");
    query.ExecSQL();
    const QString name = query.Eof() ? QString() : query.Fields(0).AsString().trimmed();
    query.Close();
    return name;
}

const AnsiCodec* TPreflight::Reader(const TColumn& column) const
{
    // NONE columns and negative ids read through the resolved NONE code page, or none when it
    // could not be resolved; other sets read through the code page their id maps to. Code page 0,
    // an unknown id, or a code page AnsiCodec cannot provide gives null.
    int codePage = 0;
    if (column.Type.CharsetId == kCharsetIdNone || column.Type.CharsetId < 0)
        codePage = noneReadable_ ? none_.CodePage : 0;
    else if (const TFbCharset* charset = FbCharsetById(column.Type.CharsetId))
        codePage = charset->CodePage;
    if (codePage == 0)
        return nullptr;
    try {
        return &AnsiCodec::forCodePage(codePage);
    } catch (const Error&) {
        return nullptr;
    }
}

qint64 TPreflight::Scalar(const QString& sql)
{
    // Runs a one-value query on the raw attachment; no row or a NULL gives -1, which callers take
    // as no value, as with max over an empty table.
    TFbQuery query(raw_);
    query.SetParamCheck(false);
    query.SQL() << sql;
    query.ExecSQL();
    const qint64 value = query.Eof() || query.Fields(0).IsNull() ? -1 : query.Fields(0).AsLargeInt();
    query.Close();
    return value;
}

void TPreflight::ScanText()
{
    for (const TRelation& relation : catalog_.Relations) {
        // Views and temporary tables hold no stored rows to scan.
        if (relation.IsView || relation.IsTemporary)
            continue;
        // OnTable is an optional progress callback, told each table's name before its read.
        if (request_.OnTable)
            request_.OnTable(relation.Name);
        // A table that fails to read becomes one error and the scan goes on; the commit after each
        // table ends the transaction its read used, failed or not.
        try {
            ScanTable(relation);
        } catch (const Error& e) {
            report_.Add({TSeverity::Error,
                         QStringLiteral("Table cannot be read"),
                         QStringLiteral("table ") + relation.Name,
                         e.message(),
                         QStringLiteral("Step 2 reads every row of every table; repair the table first."),
                         0,
                         {}});
        }
        if (raw_.InTransaction())
            raw_.Commit();
    }
    // Both lists were filled over all tables, so each becomes a single finding; the unreadable
    // list is joined in full rather than cut by NameList.
    if (!unfollowed_.isEmpty())
        report_.Add({TSeverity::Note,
                     QStringLiteral("Text not followed"),
                     NameList(unfollowed_),
                     CountText(unfollowed_.size(), QStringLiteral("column"), QStringLiteral("columns")),
                     QStringLiteral("The conversion leaves them in a character set of several bytes a character; "
                                    "the check does not follow their text back into it. Run \"recodex verify\" "
                                    "afterwards."),
                     0,
                     {}});
    if (!unreadable_.isEmpty())
        report_.Add({TSeverity::Error,
                     QStringLiteral("Text in a character set Recodex cannot read"),
                     unreadable_.join(QStringLiteral(", ")),
                     CountText(unreadable_.size(), QStringLiteral("column"), QStringLiteral("columns")),
                     QStringLiteral("No code page is known for their character set, so step 2 cannot turn their "
                                    "bytes into text. Declare them in the character set their text was written in "
                                    "(or OCTETS for bytes) before the conversion."),
                     0,
                     {}});
}

void TPreflight::ScanTable(const TRelation& relation)
{
    // Builds one select with the key columns first and then each scanned text column, reads all
    // rows once, and for each non-null text value counts non-ASCII rows, keeps example readings
    // and tallies the faults its TTextPath reports. Field indexes rely on that layout: scanned
    // column i sits at keyCount + i.
    std::vector<TScannedColumn> columns;
    QStringList select;
    const bool hasKey = !relation.PrimaryKey.isEmpty();
    // The primary key, or RDB$DB_KEY for a table without one, identifies rows in the examples.
    if (hasKey) {
        for (const QString& key : relation.PrimaryKey)
            select << QuoteIdentifier(key);
    } else {
        select << QStringLiteral("RDB$DB_KEY");
    }
    const int keyCount = static_cast<int>(select.size());
    int otherColumns = 0;
    // The per-row part of the script estimate below: the table name plus 40, and each column name
    // plus 4.
    qint64 namesBytes = relation.Name.size() + 40;
    for (const TColumn& column : relation.Columns) {
        namesBytes += column.Name.size() + 4;
        // Scanned text is CHAR, VARCHAR and BLOB sub-type 1; other, computed and array columns are
        // skipped, and the non-computed ones among them count toward the script estimate.
        const bool text = column.Type.IsText() || (column.Type.IsBlob() && column.Type.SubType == 1);
        if (!text || column.Type.Computed || column.Type.IsArray()) {
            if (!column.Type.Computed)
                ++otherColumns;
            continue;
        }
        const bool none = column.Type.CharsetId == kCharsetIdNone || column.Type.CharsetId < 0;
        const AnsiCodec* reader = Reader(column);
        // Without a code page a column cannot be read, except OCTETS, which travels as bytes; a
        // NONE column is listed only while NONE text is readable, since a failed NONE setting was
        // already reported once by OpenSource.
        if (!reader && column.Type.CharsetId != kCharsetIdOctets) {
            if (!none || noneReadable_)
                unreadable_ << QStringLiteral("%1 (%2)").arg(ColumnName(column), TypeText(column));
            continue;
        }
        TScannedColumn scanned;
        scanned.column = &column;
        // Conversion wins; a kept NONE column stays as bytes, and any other kept column stays in
        // its own set.
        scanned.fate = Converted(column) ? TTextFate::Converted
                       : none            ? TTextFate::KeptAsBytes
                                         : TTextFate::KeptInItsSet;
        // The engine's table is needed only for the way back into a kept set.
        const TCharsetTable& declared = scanned.fate == TTextFate::KeptInItsSet
                                            ? Charset(column.CharsetName, column.BytesPerCharacter)
                                            : Charset(QStringLiteral("NONE"), 1);
        scanned.path = std::make_unique<TTextPath>(declared, reader, scanned.fate);
        // An unfollowable column is still scanned, so its non-ASCII rows and example readings are
        // gathered all the same.
        if (!scanned.path->Followable())
            unfollowed_ << ColumnName(column);
        columns.push_back(std::move(scanned));
        select << QuoteIdentifier(column.Name);
    }

    TFbQuery query(raw_);
    query.SetParamCheck(false);
    query.SQL()
        << QStringLiteral("select %1 from %2").arg(select.join(QStringLiteral(", ")), QuoteIdentifier(relation.Name));
    query.ExecSQL();
    qint64 rows = 0;
    qint64 textBytes = 0;
    for (; !query.Eof(); query.Next()) {
        ++rows;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            TFbField& field = query.Fields(keyCount + static_cast<int>(i));
            if (field.IsNull())
                continue;
            TScannedColumn& scanned = columns[i];
            const QByteArray raw = field.AsBytes();
            textBytes += raw.size();
            // Any byte with its top bit set marks a value above ASCII; only such values give
            // example readings, up to ExamplesPerFinding distinct ones, quoted by QuotedText with
            // a limit of 40.
            const bool nonAscii = std::any_of(raw.begin(), raw.end(), [](char c) { return (c & 0x80) != 0; });
            if (nonAscii) {
                ++scanned.nonAsciiRows;
                if (scanned.readAs.size() < request_.ExamplesPerFinding) {
                    const QString read = QuotedText(scanned.path->Read(raw), 40);
                    if (!scanned.readAs.contains(read))
                        scanned.readAs << read;
                }
            }
            // Follow returns a set of fault bits, 0 for none, and a value without faults adds
            // nothing more.
            unsigned faults = scanned.path->Follow(raw);
            if (faults == 0)
                continue;
            // Every high byte of the value is recorded, not only the undefined ones.
            if (faults & kFaultUndefinedInSource)
                for (char c : raw)
                    if (c & 0x80)
                        scanned.undefinedBytes.set(static_cast<unsigned char>(c));
            QString key;
            // Walks the fault bits from the lowest up and stops after the highest set one, while
            // bit != 0 ends the loop if the shift runs past the top of unsigned; faults 0b101
            // tallies bit 1 and bit 4.
            for (unsigned bit = 1; bit != 0 && bit <= faults; bit <<= 1) {
                if (!(faults & bit))
                    continue;
                TFaultTally& tally = scanned.faults[bit];
                ++tally.rows;
                if (tally.examples.size() >= request_.ExamplesPerFinding)
                    continue;
                // The key text is built at most once a row, only when some tally still wants an
                // example, and is shared by every fault of that row: "ID=7, LINE=2" for a primary
                // key, RDB$DB_KEY as a hex literal otherwise.
                if (key.isEmpty()) {
                    QStringList parts;
                    for (int k = 0; k < keyCount; ++k) {
                        TFbField& keyField = query.Fields(k);
                        const QString name = hasKey ? relation.PrimaryKey.at(k) : QStringLiteral("RDB$DB_KEY");
                        parts << name + QLatin1Char('=') +
                                     (hasKey ? DisplayValue(keyField) : HexLiteral(keyField.AsBytes()));
                    }
                    key = parts.join(QStringLiteral(", "));
                }
                tally.examples << key;
            }
        }
    }
    query.Close();
    // A table of 1,000 rows, with namesBytes 100 and 3 other columns, adds 1,000 × (100 + 36) plus
    // six fifths of its text bytes: with 50,000 text bytes, 136,000 + 60,000 = 196,000.
    report_.Facts.Rows += rows;
    // The data script: one INSERT a row naming every column, text about a
    // fifth longer once quoted and written as UTF-8, other values ~12 characters.
    scriptBytes_ += rows * (namesBytes + 12 * otherColumns) + textBytes * 6 / 5;
    // ReportTextFaults must run before the move, because the move takes scanned's path and
    // tallies; a NONE column with text above ASCII then goes into noneColumns_ for the one
    // combined note.
    for (TScannedColumn& scanned : columns) {
        ReportTextFaults(scanned);
        const int charset = scanned.column->Type.CharsetId;
        if ((charset == kCharsetIdNone || charset < 0) && scanned.nonAsciiRows > 0)
            noneColumns_.push_back(std::move(scanned));
    }
}

void TPreflight::ReportTextFaults(const TScannedColumn& scanned)
{
    // Turns each fault tally into one finding with the tally's count and examples; severity and
    // wording depend on the fault and on whether the column is NONE.
    const TColumn& column = *scanned.column;
    const QString object = QStringLiteral("column %1 %2").arg(ColumnName(column), TypeText(column));
    const bool none = column.Type.CharsetId == kCharsetIdNone || column.Type.CharsetId < 0;
    const QString charset = none ? QStringLiteral("NONE") : column.CharsetName;
    // The character set the bytes are read in: the column's own, or NONE's.
    const QString readIn = none ? none_.Charset : column.CharsetName;
    // Whether NoneCharset was set at all; only an unset NONE reading lets UTF-8 text count as a
    // wrong setting rather than as bad rows.
    const bool namedNone = !request_.Source.NoneCharset.trimmed().isEmpty();
    for (const auto& [fault, tally] : scanned.faults) {
        TCheckFinding finding;
        finding.Object = object;
        finding.Count = tally.rows;
        finding.Examples = tally.examples;
        const QString rows = CountText(tally.rows, QStringLiteral("row holds"), QStringLiteral("rows hold"));
        switch (fault) {
        case kFaultUndefinedInSource: {
            QStringList bytes;
            // At most 16 byte values are listed, lowest first, as upper-case hex such as "0x81";
            // the list is left out when the path loses undefined bytes.
            for (int b = 0; b < 256 && bytes.size() < 16; ++b)
                if (scanned.undefinedBytes.test(static_cast<std::size_t>(b)))
                    bytes << QStringLiteral("0x") + QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
            // Loss decides severity: bytes read as U+FFFD are an error, bytes kept as C1 control
            // characters a warning.
            const bool lost = scanned.path->LosesUndefined();
            finding.Severity = lost ? TSeverity::Error : TSeverity::Warning;
            finding.Title = QStringLiteral("Bytes undefined in the character set they are read in");
            finding.Figure = QStringLiteral("%1 bytes that %2 does not define%3")
                                 .arg(rows, readIn,
                                      bytes.isEmpty() || lost
                                          ? QString()
                                          : QStringLiteral(" (%1)").arg(bytes.join(QStringLiteral(", "))));
            const QString where = none ? QStringLiteral("name the character set they were written in as NoneCharset "
                                                        "in settings.ini")
                                       : QStringLiteral("declare the column in the character set they were "
                                                        "written in");
            finding.Advice = lost ? QStringLiteral("Step 2 reads them as U+FFFD and what they held is lost. Repair "
                                                   "these values, or %1.")
                                        .arg(where)
                                  : QStringLiteral("They come through as control characters (U+0080 to U+009F). "
                                                   "Check what they mean; repair the values, or %1.")
                                        .arg(where);
            break;
        }
        case kFaultLooksUtf8: {
            // NONE text that is UTF-8 throughout was written as UTF-8: read
            // through an 8-bit code page the conversion would encode it twice.
            const bool utf8Throughout = none && !namedNone && tally.rows == scanned.nonAsciiRows;
            // utf8Throughout needs every non-ASCII row to look UTF-8: a NONE column with 30 such
            // rows, all 30 flagged, gives an error, while 29 of 30 gives a warning that asks for
            // repaired rows.
            finding.Severity = utf8Throughout ? TSeverity::Error : TSeverity::Warning;
            finding.Title = QStringLiteral("UTF-8 text in an 8-bit column");
            finding.Figure = QStringLiteral("%1 UTF-8 byte sequences (such as C3 A9 for \"é\")%2")
                                 .arg(rows,
                                      utf8Throughout ? QStringLiteral(", and no other text above ASCII") : QString());
            if (utf8Throughout)
                finding.Advice = QStringLiteral("Read as %1, each of their letters would become two or three "
                                                "(\"é\" becomes \"Ã©\"). Set NoneCharset=UTF8 in settings.ini to "
                                                "read NONE text as UTF-8, or NoneCharset=%1 to read it as %1 "
                                                "after all.")
                                     .arg(readIn);
            else
                finding.Advice = QStringLiteral("The conversion reads them as %1 and encodes them again (\"é\" "
                                                "becomes \"Ã©\"). Repair these rows before the conversion; if the "
                                                "whole column holds UTF-8, declare it CHARACTER SET UTF8 first%2.")
                                     .arg(readIn, none ? QStringLiteral(" or set NoneCharset=UTF8 in settings.ini")
                                                       : QString());
            break;
        }
        case kFaultNulCharacter:
            finding.Severity = TSeverity::Warning;
            finding.Title = QStringLiteral("Text with NUL characters");
            finding.Figure = QStringLiteral("%1 U+0000").arg(rows);
            finding.Advice = QStringLiteral("\"remove null\" (on unless --keep-nulls) takes them out of the data; "
                                            "\"recodex verify\" then reports these values as changed.");
            break;
        // Only a column kept in its own set meets this fault, since its text must go back into
        // that set, and it is always an error.
        case kFaultNotInTarget:
            finding.Severity = TSeverity::Error;
            finding.Title = QStringLiteral("Text the column's own character set cannot take back");
            finding.Figure = QStringLiteral("%1 characters that %2 has not").arg(rows, charset);
            finding.Advice = QStringLiteral("The conversion leaves this column in %1 and step 5 writes its text back "
                                            "through UTF8: these rows fail. Set AllText=true in settings.ini (or "
                                            "convert --all-text) to convert it to UTF8 too, or declare it UTF8 "
                                            "before the conversion.")
                                 .arg(charset);
            break;
        // Fault bits without a case here give no finding.
        default: continue;
        }
        report_.Add(std::move(finding));
    }
}

void TPreflight::ReportNoneText()
{
    // One note for all NONE columns with text above ASCII, with their total of such rows; examples
    // go column by column up to twice ExamplesPerFinding, so with a limit of 3 two full columns
    // fill all 6.
    if (noneColumns_.empty())
        return;
    QStringList names, examples;
    qint64 rows = 0;
    for (const TScannedColumn& scanned : noneColumns_) {
        names << ColumnName(*scanned.column);
        rows += scanned.nonAsciiRows;
        for (const QString& read : scanned.readAs)
            if (examples.size() < 2 * request_.ExamplesPerFinding)
                examples << ColumnName(*scanned.column) + QLatin1Char(' ') + read;
    }
    report_.Add(
        {TSeverity::Note, QStringLiteral("Text of character set NONE"), NameList(names),
         QStringLiteral("%1 text above ASCII, read as %2")
             .arg(CountText(rows, QStringLiteral("row holds"), QStringLiteral("rows hold")), none_.Description()),
         QStringLiteral("NONE text does not say which character set it was written in. Check that the "
                        "examples read right; if not, name the character set it was written in as "
                        "NoneCharset in settings.ini."),
         rows, examples});
}

void TPreflight::ReportKeptColumns()
{
    // Every text column the conversion leaves in a legacy character set, by
    // that set, with what step 5 writes into it.
    std::map<QString, QStringList> kept;
    for (const TRelation& relation : catalog_.Relations) {
        if (relation.IsView)
            continue;
        for (const TColumn& column : relation.Columns) {
            const bool text = column.Type.IsText() || (column.Type.IsBlob() && column.Type.SubType == 1);
            const int id = column.Type.CharsetId;
            // UTF8, UNICODE_FSS, OCTETS and converted columns are skipped, leaving the columns
            // that stay in a legacy set or in NONE.
            if (!text || column.Type.Computed || id == kCharsetIdUtf8 || id == kCharsetIdUnicodeFss ||
                id == kCharsetIdOctets || Converted(column))
                continue;
            const QString charset = id == kCharsetIdNone || id < 0 ? QStringLiteral("NONE") : column.CharsetName;
            kept[charset] << QStringLiteral("%1 %2").arg(ColumnName(column), TypeText(column));
        }
    }
    // One finding per set, in name order; with AllText set these are columns the engine will not
    // change and get a warning, otherwise a note that points to AllText.
    for (const auto& [charset, columns] : kept) {
        const bool none = charset == QLatin1String("NONE");
        const QString written = none ? QStringLiteral("the bytes they hold now, unchanged%1")
                                           .arg(noneReadable_
                                                    ? QStringLiteral(" (text that reads as %1)").arg(none_.Charset)
                                                    : QString())
                                     : QStringLiteral("their text, written back in %1").arg(charset);
        report_.Add({request_.AllText ? TSeverity::Warning : TSeverity::Note,
                     QStringLiteral("Text that stays in character set %1").arg(charset),
                     columns.join(QStringLiteral(", ")),
                     QStringLiteral("%1; step 5 writes into them %2")
                         .arg(CountText(columns.size(), QStringLiteral("column stays"), QStringLiteral("columns stay")),
                              written),
                     request_.AllText
                         ? QStringLiteral("The engine does not change the character set of these (a BLOB from ODS 12 "
                                          "on, an ARRAY), so they stay as they are; nothing is lost.")
                         : QStringLiteral("The conversion makes only VARCHAR columns UTF8. Set AllText=true in "
                                          "settings.ini (or convert --all-text) to convert CHAR columns and text "
                                          "BLOBs too."),
                     0,
                     {}});
    }
}

void TPreflight::CheckDiskSpace()
{
    const qint64 database = report_.Facts.DatabaseBytes;
    // Without the database's size nothing can be estimated.
    if (database < 0)
        return;
    struct TNeed {
        QStorageInfo storage;
        qint64 bytes = 0;
        QStringList parts;
    };
    std::map<QString, TNeed> byRoot;
    // QStorageInfo resolves each folder to its volume, and keying by root path adds up the needs
    // that share a disk: a 2 GB database with a 300 MB script, all on one disk, needs about 8.3 GB
    // there.
    const auto need = [&byRoot](const QString& folder, qint64 bytes, const QString& what) {
        QStorageInfo storage(folder);
        TNeed& entry = byRoot[storage.rootPath()];
        entry.storage = storage;
        entry.bytes += bytes;
        entry.parts << QStringLiteral("%1 %2").arg(what, Bytes(bytes));
    };
    const QString databaseFolder = QFileInfo(request_.Source.Database).absolutePath();
    // Step 1 and 4 each back up into tmp.fbk and restore beside the set-aside
    // copy (a backup is never larger than its database); step 2 writes the
    // data script beside the database. The untouched original is a copy of
    // the database, and auto's verification reads a copy of that (neither
    // takes space where the file system clones files).
    need(request_.ProgramDir, database, QStringLiteral("tmp.fbk"));
    need(databaseFolder, database, QStringLiteral("the rebuilt database"));
    need(databaseFolder, database, QStringLiteral("the untouched original"));
    need(databaseFolder, database, QStringLiteral("its copy for the verification"));
    need(databaseFolder, scriptBytes_, QStringLiteral("quorra.sql (estimated)"));
    for (const auto& [root, entry] : byRoot) {
        const qint64 free = entry.storage.bytesAvailable();
        // Free space that cannot be determined comes back negative and counts as enough, giving a
        // note that says "unknown".
        const bool enough = free < 0 || free >= entry.bytes;
        report_.Add({enough ? TSeverity::Note : TSeverity::Error,
                     enough ? QStringLiteral("Free disk space") : QStringLiteral("Not enough free disk space"),
                     root,
                     QStringLiteral("needs about %1 (%2); %3 free")
                         .arg(Bytes(entry.bytes), entry.parts.join(QStringLiteral(", ")),
                              free < 0 ? QStringLiteral("unknown") : Bytes(free)),
                     enough ? QStringLiteral("Enough for the copies the steps make.")
                            : QStringLiteral("Free space there, or move the database or the program to a disk "
                                             "with room, before the conversion."),
                     0,
                     {}});
    }
}

// "45 s", "3 min 20 s", "2 h 5 min".
QString Duration(double seconds)
{
    // Seconds are rounded up before splitting: 199.2 gives 200, shown "3 min 20 s"; past an hour
    // the seconds are dropped, so 7,530 gives "2 h 5 min".
    const qint64 whole = qint64(std::ceil(seconds));
    if (whole < 60)
        return QStringLiteral("%1 s").arg(whole);
    if (whole < 3600)
        return QStringLiteral("%1 min %2 s").arg(whole / 60).arg(whole % 60);
    return QStringLiteral("%1 h %2 min").arg(whole / 3600).arg(whole % 3600 / 60);
}

void TPreflight::EstimateTime()
{
    // Without a timed scan, as when the source never opened, no estimate is made.
    if (scanSeconds_ < 0)
        return;
    // auto_cycles_bench, on the shop database of 150,000 and of 750,000 rows,
    // measured auto at 18 and at 10 times this read of the rows, in the same
    // run on the same machine: 5 s and 12 times the read is within a quarter
    // of both. Both the conversion and the read go through every row; the
    // tools' start-ups are the few seconds. A machine busier now than during
    // the conversion, or the other way round, moves the estimate with it.
    constexpr double kAutoPerScan = 12;
    constexpr double kToolStartSeconds = 5;
    // A 20 s read gives 5 + 12 × 20 = 245 s, shown "4 min 5 s"; a read under a minute is shown
    // with one decimal.
    const double estimate = kToolStartSeconds + kAutoPerScan * scanSeconds_;
    report_.Add(
        {TSeverity::Note,
         QStringLiteral("Time estimate"),
         QStringLiteral("recodex convert --steps auto"),
         QStringLiteral("about %1: %2 times the %3 this check took to read the rows, and the tools' start-ups")
             .arg(Duration(estimate), QString::number(kAutoPerScan),
                  scanSeconds_ < 60 ? QStringLiteral("%1 s").arg(scanSeconds_, 0, 'f', 1) : Duration(scanSeconds_)),
         QStringLiteral("Measured against this check on the same machine; a machine busier during the "
                        "conversion than now takes longer."),
         0,
         {}});
}

} // namespace

TCheckRequest CheckRequestFor(const TProgramSetup& setup, const QString& database, bool allText)
{
    // Copies the settings into a request for one database; UseUnicode is switched off for the
    // source, and ProgramDir takes the backup folder, which is where CheckDiskSpace places
    // tmp.fbk.
    TCheckRequest request;
    request.Source = setup.Source;
    request.Source.Database = database;
    request.Source.UseUnicode = false;
    request.AllText = allText;
    request.FbFolder = setup.FbFolder;
    request.ProgramDir = setup.BackupFolder;
    request.BackupTool = setup.BackupTool;
    request.FixTool = setup.FixTool;
    request.FbBackupTool = setup.FbBackupTool();
    return request;
}

TCheckReport RunPreflightCheck(const TCheckRequest& request)
{
    // Each call uses a fresh TPreflight, so its caches, lists and report never carry over between
    // checks.
    TPreflight check(request);
    return check.Run();
}

} // namespace recodex
