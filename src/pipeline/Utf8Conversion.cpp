#include "pipeline/Utf8Conversion.h"

#include "common/CodePage.h"
#include "common/Error.h"
#include "pipeline/DomainDdl.h"
#include "pipeline/KeyCatalog.h"
#include "pipeline/TextColumns.h"
#include "process/KelvoraTools.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <exception>
#include <map>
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
    int size = 0;       // read as an integer: 0 for null
    QString sizeText;   // read as text: empty for null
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

// How the listed domains change. From ODS 12 on the system tables are
// read-only and ALTER DOMAIN does it. Up to ODS 11 the domain's row of
// RDB$FIELDS is rewritten, but the engine shows the same needs there: its
// own triggers refuse the rewrite of a domain under a key ("Cannot update
// index segment used by an Integrity Constraint"), and a NONE column's rows,
// read straight into UTF8, are malformed strings that no backup gets past.
// So both ways share the keys set aside and the NONE rows rewritten.
enum class TDomainChange { AlterDomain, CatalogRow };

class TDdlConversion {
public:
    TDdlConversion(TFbConnection& db, TFbQuery& genquery, const std::function<void(const QString&)>& log,
                   TDomainChange change, int dialect)
        : db_(db), genquery_(genquery), meta_(db), log_(log), change_(change), dialect_(dialect)
    {
    }

    void Run(TFbQuery& getfields);

private:
    struct TDomainInfo {
        int fieldType = 37;          // VARCHAR; CHAR and text BLOBs only with AllText
        int dimensions = 0;
        int systemFlag = 0;
        int charsetId = -1;
        bool computed = false;
        int fieldLength = 0;         // bytes
        int bytesPerCharacter = 1;   // of its character set
    };

    static constexpr int kFieldTypeChar = 14;
    static constexpr int kFieldTypeVarchar = 37;
    static constexpr int kFieldTypeBlob = 261;
    static constexpr int kCharsetNone = 0;
    static constexpr int kCharsetOctets = 1;
    static constexpr int kCharsetUtf8 = 4;

    template <class RowFn> void Select(const QString& sql, RowFn perRow) { SelectRows(meta_, sql, perRow); }
    void EndReads();
    void Execute(const QString& sql) { Execute(QStringList{sql}); }
    void Execute(const QStringList& lines);
    void Reattach();

    void LoadCatalog();
    void LoadKeys();
    void LoadAnsiCharset();
    void CheckLengths(const std::vector<TFieldRow>& rows, const QSet<QString>& targets) const;
    void CheckSingleColumnIndexes(const QHash<QString, int>& targetSizes);
    // The statement that declares the domain in `charset` (an id and a name
    // of the fixed ones); throws before anything runs when it cannot be written.
    QStringList ChangeCharset(const TFieldRow& row, int charsetId, const QString& charset,
                              int bytesPerCharacter) const;
    // Why a listed row's domain stays as it is; empty when it is converted.
    QString SkipReason(const TFieldRow& row) const;
    void SetAside(const std::vector<TKeyConstraint>& keys);
    void RestoreSetAside();
    void ConvertDomain(const TFieldRow& row);
    void RewriteRows(const QString& domain);
    void ReactivateTriggers(const QStringList& triggers);

    TFbConnection& db_;
    TFbQuery& genquery_;
    TFbQuery meta_;   // catalog reads; genquery_ carries only what the step changes
    const std::function<void(const QString&)>& log_;

    const TDomainChange change_;
    const int dialect_;   // of the database: the statements that change it are sent in it

    QHash<QString, TDomainInfo> domains_;
    QHash<QString, int> relationFlags_;
    std::vector<TKeyConstraint> keys_;
    QString ansiCharset_;
    int ansiCharsetId_ = -1;
    int ansiBytesPerCharacter_ = 1;
    std::vector<TKeyConstraint> setAside_;   // dropped and not yet declared again
    bool stale_ = false;                     // a statement failed on this attachment
};

// Data-definition statements must not share a transaction with reads: the
// engine applies them at commit, and each one is committed on its own.
void TDdlConversion::EndReads()
{
    meta_.Close();
    if (db_.InTransaction())
        db_.Commit();
}

void TDdlConversion::Execute(const QStringList& lines)
{
    if (stale_)
        Reattach();
    EndReads();
    genquery_.SQL() = lines;
    const TFbDialectScope dialect(db_, dialect_);
    try {
        genquery_.ExecSQL();
        // The engine reports most refusals of a metadata change at commit.
        if (db_.InTransaction())
            db_.Commit();
    } catch (...) {
        // After a refused metadata change the attachment keeps a view of the
        // table that was never committed; records written through it are
        // unreadable later. Nothing more runs on it.
        stale_ = true;
        try {
            if (db_.Connected() && db_.InTransaction())
                db_.Rollback();
        } catch (...) {
            // The rollback's own error has passed OnError; the first one matters.
        }
        throw;
    }
}

void TDdlConversion::Reattach()
{
    try {
        db_.Disconnect();
    } catch (...) {
        // A lost attachment cannot be detached cleanly; a new one follows anyway.
    }
    db_.Connect();
    stale_ = false;
}

void TDdlConversion::LoadCatalog()
{
    Select(QStringLiteral("select f.RDB$FIELD_NAME as FNAME, coalesce(f.RDB$SYSTEM_FLAG, 0) as SYSFLAG, "
                          "f.RDB$CHARACTER_SET_ID as CHARSET, iif(f.RDB$COMPUTED_BLR is null, 0, 1) as COMPUTED, "
                          "coalesce(f.RDB$FIELD_LENGTH, 0) as FLENGTH, "
                          "coalesce(cs.RDB$BYTES_PER_CHARACTER, 1) as CSBYTES, "
                          "f.RDB$FIELD_TYPE as FTYPE, coalesce(f.RDB$DIMENSIONS, 0) as DIMS "
                          "from RDB$FIELDS f left join RDB$CHARACTER_SETS cs "
                          "on cs.RDB$CHARACTER_SET_ID = f.RDB$CHARACTER_SET_ID where f.RDB$FIELD_TYPE in (14, 37, 261)"),
           [this](TFbQuery& q) {
               TDomainInfo info;
               info.fieldType = q.FieldByName(QStringLiteral("FTYPE")).AsInteger();
               info.dimensions = q.FieldByName(QStringLiteral("DIMS")).AsInteger();
               info.systemFlag = q.FieldByName(QStringLiteral("SYSFLAG")).AsInteger();
               TFbField& charset = q.FieldByName(QStringLiteral("CHARSET"));
               info.charsetId = charset.IsNull() ? -1 : charset.AsInteger();
               info.computed = q.FieldByName(QStringLiteral("COMPUTED")).AsInteger() != 0;
               info.fieldLength = q.FieldByName(QStringLiteral("FLENGTH")).AsInteger();
               info.bytesPerCharacter = std::max(1, q.FieldByName(QStringLiteral("CSBYTES")).AsInteger());
               domains_.insert(q.FieldByName(QStringLiteral("FNAME")).AsString(), info);
           });
    Select(QStringLiteral("select RDB$RELATION_NAME as RNAME, coalesce(RDB$SYSTEM_FLAG, 0) as SYSFLAG "
                          "from RDB$RELATIONS"),
           [this](TFbQuery& q) {
               relationFlags_.insert(q.FieldByName(QStringLiteral("RNAME")).AsString(),
                                     q.FieldByName(QStringLiteral("SYSFLAG")).AsInteger());
           });
}

void TDdlConversion::LoadKeys() { keys_ = LoadKeyConstraints(meta_); }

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
    Select(QStringLiteral("select i.RDB$INDEX_NAME as INAME, i.RDB$RELATION_NAME as RNAME, "
                          "rf.RDB$FIELD_SOURCE as FSOURCE from RDB$INDICES i "
                          "join RDB$INDEX_SEGMENTS s on s.RDB$INDEX_NAME = i.RDB$INDEX_NAME "
                          "join RDB$RELATION_FIELDS rf on rf.RDB$RELATION_NAME = i.RDB$RELATION_NAME "
                          "and rf.RDB$FIELD_NAME = s.RDB$FIELD_NAME "
                          "where i.RDB$SEGMENT_COUNT = 1 and coalesce(i.RDB$INDEX_INACTIVE, 0) = 0 "
                          "order by i.RDB$INDEX_NAME"),
           [&](TFbQuery& q) {
               const QString domain = q.FieldByName(QStringLiteral("FSOURCE")).AsString();
               const auto size = targetSizes.constFind(domain);
               if (size != targetSizes.constEnd() && !Utf8SingleColumnKeyFits(*size, pageSize))
                   tooLong << QStringLiteral("%1 of %2 (%3 bytes)")
                                  .arg(q.FieldByName(QStringLiteral("INAME")).AsString(),
                                       q.FieldByName(QStringLiteral("RNAME")).AsString(),
                                       QString::number(qint64{*size} * 4));
           });
    if (!tooLong.isEmpty())
        throw Error(QStringLiteral("As UTF8, these indexes would need longer keys than pages of %1 bytes allow "
                                   "(%2 bytes): %3. Nothing has been converted.")
                        .arg(QString::number(pageSize), QString::number(pageSize / 4 - 9), tooLong.join(", ")));
}

QString TDdlConversion::SkipReason(const TFieldRow& row) const
{
    // The engine's own tables (SEC$USERS and its kind on Firebird 3) pass the
    // step's query; their domains cannot be altered.
    const TDomainInfo info = domains_.value(row.fieldid);
    if (info.systemFlag != 0)
        return QStringLiteral("skipped system domain ") + row.fieldid;
    if (relationFlags_.value(row.table) != 0)
        return QStringLiteral("skipped system table ") + row.table;
    // OCTETS holds bytes, not text (keys, hashes, UUIDs): declared UTF8 they
    // read as malformed strings and the database no longer backs up.
    if (info.charsetId == kCharsetOctets)
        return QStringLiteral("skipped binary domain ") + row.fieldid;
    // CHAR and text BLOB domains come only with AllText. The engine changes
    // no BLOB's character set from ODS 12 on, nor an ARRAY's type.
    if (info.fieldType == kFieldTypeBlob && change_ == TDomainChange::AlterDomain)
        return QStringLiteral("skipped BLOB domain ") + row.fieldid;
    if (info.fieldType != kFieldTypeVarchar && info.dimensions > 0)
        return QStringLiteral("skipped ARRAY domain ") + row.fieldid;
    return QString();
}

void TDdlConversion::SetAside(const std::vector<TKeyConstraint>& keys)
{
    for (const TKeyConstraint& key : keys) {
        Execute(DropConstraintStatement(key, dialect_));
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
            Execute(sql);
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

// Goes on past a failure so that every trigger it can switch back is active
// again; logs the statement of each one it cannot, raises the first failure.
void TDdlConversion::ReactivateTriggers(const QStringList& triggers)
{
    std::exception_ptr first;
    for (const QString& trigger : triggers) {
        const QString sql = SetTriggerActiveStatement(trigger, true, dialect_);
        try {
            Execute(sql);
        } catch (...) {
            if (!first)
                first = std::current_exception();
            log_(QStringLiteral("not reactivated: ") + sql);
        }
    }
    if (first)
        std::rethrow_exception(first);
}

// A NONE column's rows are still stored in their old format; the engine would
// read them straight into the newest one and take their bytes as UTF-8. Once
// the domain says which character set the bytes are in, an update of every
// row stores them in that format, from which UTF8 is a real transliteration.
// The table's triggers stay out of it: the rows do not change.
void TDdlConversion::RewriteRows(const QString& domain)
{
    std::map<QString, QStringList> columnsByTable;
    Select(QStringLiteral("select rf.RDB$RELATION_NAME as RNAME, rf.RDB$FIELD_NAME as FNAME "
                          "from RDB$RELATION_FIELDS rf "
                          "join RDB$RELATIONS r on r.RDB$RELATION_NAME = rf.RDB$RELATION_NAME "
                          "where rf.RDB$FIELD_SOURCE = %1 and r.RDB$VIEW_BLR is null "
                          "and r.RDB$EXTERNAL_FILE is null and coalesce(r.RDB$SYSTEM_FLAG, 0) = 0 "
                          "order by rf.RDB$RELATION_NAME, rf.RDB$FIELD_NAME")
               .arg(QuoteLiteral(domain)),
           [&columnsByTable](TFbQuery& q) {
               columnsByTable[q.FieldByName(QStringLiteral("RNAME")).AsString()]
                   << q.FieldByName(QStringLiteral("FNAME")).AsString();
           });

    for (const auto& [table, columns] : columnsByTable) {
        QStringList triggers;
        Select(QStringLiteral("select RDB$TRIGGER_NAME as TNAME from RDB$TRIGGERS "
                              "where RDB$RELATION_NAME = %1 and coalesce(RDB$TRIGGER_INACTIVE, 0) = 0 "
                              "and coalesce(RDB$SYSTEM_FLAG, 0) = 0 order by RDB$TRIGGER_NAME")
                   .arg(QuoteLiteral(table)),
               [&triggers](TFbQuery& q) { triggers << q.FieldByName(QStringLiteral("TNAME")).AsString(); });

        QStringList switched;
        try {
            for (const QString& trigger : triggers) {
                Execute(SetTriggerActiveStatement(trigger, false, dialect_));
                switched << trigger;
            }
            Execute(RewriteRowsStatement(table, columns, dialect_));
        } catch (...) {
            try {
                ReactivateTriggers(switched);
            } catch (...) {
                // Logged as "not reactivated"; the first failure is the step's error.
            }
            throw;
        }
        ReactivateTriggers(switched);
    }
}

QStringList TDdlConversion::ChangeCharset(const TFieldRow& row, int charsetId, const QString& charset,
                                          int bytesPerCharacter) const
{
    const int fieldType = domains_.value(row.fieldid).fieldType;
    if (fieldType == kFieldTypeBlob)
        return DomainBlobCharsetUpdateLines(row.fieldid, charsetId);
    if (change_ == TDomainChange::AlterDomain)
        return {fieldType == kFieldTypeChar ? AlterCharDomainStatement(row.fieldid, row.sizeText, charset, dialect_)
                                            : AlterDomainStatement(row.fieldid, row.sizeText, charset, dialect_)};
    return DomainCharsetUpdateLines(row.fieldid, row.size, row.sizeText, charsetId, bytesPerCharacter);
}

void TDdlConversion::ConvertDomain(const TFieldRow& row)
{
    const TDomainInfo info = domains_.value(row.fieldid);
    if (info.charsetId == kCharsetNone) {
        Execute(ChangeCharset(row, ansiCharsetId_, ansiCharset_, ansiBytesPerCharacter_));
        if (!info.computed) {
            try {
                RewriteRows(row.fieldid);
            } catch (...) {
                // Rows still in their NONE format would go straight to UTF8 on
                // a later run that finds the domain in the ANSI character set;
                // back at NONE, that run starts this domain over.
                try {
                    Execute(ChangeCharset(row, kCharsetNone, QStringLiteral("NONE"), 1));
                } catch (...) {
                    // Passed OnError; the rewrite's failure is the step's error.
                }
                throw;
            }
        }
    }
    // Up to ODS 11 this is the step's own rewrite of the domain's row.
    if (change_ == TDomainChange::CatalogRow && info.fieldType != kFieldTypeBlob)
        Execute(DomainUpdateLines(row.fieldid, row.size, row.sizeText));
    else
        Execute(ChangeCharset(row, kCharsetUtf8, QStringLiteral("UTF8"), 4));
}

// The character set NONE text is read in (the connection resolves it from
// the settings key NoneCharset and the database, as step 2 and the check
// do), with the id and width the catalog rows need.
void TDdlConversion::LoadAnsiCharset()
{
    const TNoneTextReading& none = db_.NoneText();
    const int codePage = none.CodePage;
    ansiCharset_ = none.Charset;
    if (ansiCharset_.isEmpty())
        throw Error(QStringLiteral("Firebird has no character set for the code page %1 of NONE text (%2), "
                                   "so the columns of character set NONE cannot be converted")
                        .arg(codePage)
                        .arg(none.Origin));
    Select(QStringLiteral("select RDB$CHARACTER_SET_ID as CSID, RDB$BYTES_PER_CHARACTER as CSBYTES "
                          "from RDB$CHARACTER_SETS where RDB$CHARACTER_SET_NAME = %1")
               .arg(QuoteLiteral(ansiCharset_)),
           [this](TFbQuery& q) {
               ansiCharsetId_ = q.FieldByName(QStringLiteral("CSID")).AsInteger();
               ansiBytesPerCharacter_ = q.FieldByName(QStringLiteral("CSBYTES")).AsInteger();
           });
    if (ansiCharsetId_ < 0)
        throw Error(QStringLiteral("This database has no character set %1 (the code page %2 of NONE text), "
                                   "so the columns of character set NONE cannot be converted")
                        .arg(ansiCharset_)
                        .arg(codePage));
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
    // Firebird 2.5 stores a character length of 0 for a COMPUTED BY column;
    // rewritten as such, the column could hold no character at all. Its byte
    // length says how many it holds. (A null length stays as it is: the
    // engine refuses the statement it makes.)
    for (TFieldRow& row : rows) {
        const TDomainInfo info = domains_.value(row.fieldid);
        if (row.size == 0 && !row.sizeText.isEmpty() && info.fieldLength > 0) {
            row.size = info.fieldLength / info.bytesPerCharacter;
            row.sizeText = QString::number(row.size);
        }
    }
    QSet<QString> targets;
    QHash<QString, int> targetSizes;
    bool anyNone = false;
    for (const TFieldRow& row : rows)
        if (!IsBlankText(row.fieldid) && SkipReason(row).isEmpty()) {
            targets.insert(row.fieldid);
            targetSizes.insert(row.fieldid, row.size);
            anyNone = anyNone || domains_.value(row.fieldid).charsetId == kCharsetNone;
        }
    if (anyNone)
        LoadAnsiCharset();
    std::vector<TKeyConstraint> keys;
    if (!targets.isEmpty()) {
        CheckLengths(rows, targets);
        CheckSingleColumnIndexes(targetSizes);
        LoadKeys();
        keys = KeyConstraintsToSetAside(keys_, targets);
        // Build every statement that brings a key back before the first one is
        // dropped, so that a key that could not be described (or, in dialect 1,
        // named) stops the step while nothing has changed.
        for (const TKeyConstraint& key : keys) {
            DropConstraintStatement(key, dialect_);
            AddConstraintStatement(key, FindKey(keys_, key.ReferencedConstraint), dialect_);
        }
        for (const TFieldRow& row : rows)
            if (targets.contains(row.fieldid))
                ChangeCharset(row, kCharsetUtf8, QStringLiteral("UTF8"), 4);
    }
    EndReads();

    try {
        SetAside(keys);
        QSet<QString> converted;
        for (const TFieldRow& row : rows) {
            log_(RowLogLine(row));
            if (IsBlankText(row.fieldid))
                continue;
            const QString skipped = SkipReason(row);
            if (!skipped.isEmpty()) {
                log_(skipped);
                continue;
            }
            // A shared domain changes once; its later columns are already UTF8.
            if (converted.contains(row.fieldid))
                continue;
            ConvertDomain(row);
            converted.insert(row.fieldid);
        }
    } catch (...) {
        try {
            RestoreSetAside();
        } catch (...) {
            // Each key that did not come back is logged; the first failure is the step's error.
        }
        if (stale_) {
            try {
                Reattach();
            } catch (...) {
                // Connecting again failed and passed OnError; the original error goes on.
            }
        }
        throw;
    }
    RestoreSetAside();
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
                         const std::function<void(const QString&)>& log, bool allText)
{
    db_old.Connect();
    log(SeparatorLine());
    {
        // The step's own reads are written for dialect 3 (getfields names its
        // columns in double quotes), whatever an earlier script set; only the
        // statements that change the database follow its dialect.
        const TFbDialectScope reads(db_old, 3);
        // Firebird 3 (ODS 12) and later refuse writes to the system tables.
        const TDomainChange change =
            db_old.OdsVersion().Major <= 11 ? TDomainChange::CatalogRow : TDomainChange::AlterDomain;
        TDdlConversion conversion(db_old, genquery, log, change, db_old.DatabaseDialect());
        conversion.Run(getfields);
        LogKeptTextColumns(db_old, allText, log);
    }
    log(QString::fromLatin1(kUtf8SucceedLine));
    db_old.Disconnect();
}

} // namespace recodex
