// Running one SQL statement on a connection and reading its rows forward,
// one at a time, with typed access to every column at full precision.
//
// Row fetching is the hot path: the row buffer is laid out once per prepared
// statement, a fetch overwrites it in place, and a field decodes its value
// only when asked (into a buffer it reuses), so a row costs no allocation of
// ours. The query reads forward only and never writes back; it does not scroll
// or cache rows. Input parameters (":name" in the text, Params.h) are bound
// through an input descriptor when parameter scanning is on.
#pragma once

#include "db/FbConnection.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QVariant>

#include <memory>
#include <vector>

namespace recodex {

class TParams;

// What a column arrives as; the names are the data-access platform's.
enum TFieldType {
    ftUnknown,
    ftString,
    ftSmallint,
    ftInteger,
    ftWord,
    ftBoolean,
    ftFloat,
    ftCurrency,
    ftBCD,
    ftDate,
    ftTime,
    ftDateTime,
    ftBytes,
    ftVarBytes,
    ftAutoInc,
    ftBlob,
    ftMemo,
    ftGraphic,
    ftFmtMemo,
    ftParadoxOle,
    ftDBaseOle,
    ftTypedBinary,
    ftCursor,
    ftFixedChar,
    ftWideString,
    ftLargeint,
    ftADT,
    ftArray,
    ftReference,
    ftDataSet,
    ftOraBlob,
    ftOraClob,
    ftVariant,
    ftInterface,
    ftIDispatch,
    ftGuid,
    ftTimeStamp,
    ftFMTBcd,
    ftFixedWideChar,
    ftWideMemo,
    ftOraTimeStamp,
    ftOraInterval,
    ftLongWord,
    ftShortint,
    ftByte,
    ftExtended,
    ftConnection,
    ftParams,
    ftStream,
    ftTimeStampOffset,
    ftObject,
    ftSingle
};

// A date and time as Firebird stores it: Fraction counts 1/10000 seconds.
struct TSQLTimeStamp {
    int Year = 0, Month = 0, Day = 0;
    int Hour = 0, Minute = 0, Second = 0;
    int Fraction = 0;
};

class TFbField {
public:
    const QString& FieldName() const noexcept { return name_; }
    // The table and column the value comes from, as the server describes
    // them; empty for an expression.
    const QString& RelationName() const noexcept { return relationName_; }
    const QString& OriginName() const noexcept { return originName_; }
    TFieldType DataType() const noexcept { return type_; }
    // Firebird's description: SQL_* type (nullable bit cleared), sub-type
    // (character set for text, sub-type for BLOBs), byte length.
    int SqlType() const noexcept { return sqlType_; }
    int SqlSubType() const noexcept { return sqlSubType_; }
    int DataSize() const noexcept { return dataSize_; }
    // Decimal places of NUMERIC/DECIMAL (and integers with a scale); 0 otherwise.
    int Scale() const noexcept { return scale_; }
    // The character set id of text and text BLOBs as the attachment delivers
    // them (the column's own with declared character sets); -1 otherwise.
    int CharsetId() const noexcept { return charsetId_; }

    bool IsNull() const noexcept { return *ind_ == -1; }

    // Text of any kind: text columns and text BLOBs whole (NUL bytes kept,
    // CHAR without trailing blanks), numbers exactly (NUMERIC with all its
    // decimals), dates as yyyy-mm-dd, times as hh:mm:ss[.ffff], booleans
    // "True"/"False", bytes widened one byte per character. Null: "".
    QString AsString() const;
    int AsInteger() const; // null: 0; text is parsed; raises on overflow
    qint64 AsLargeInt() const;
    double AsFloat() const;
    // The exact stored integer of NUMERIC/DECIMAL: the value is
    // AsScaledInteger() / 10^Scale().
    qint64 AsScaledInteger() const;
    bool AsBoolean() const;
    QDate AsDate() const;
    QTime AsTime() const;         // millisecond resolution
    QDateTime AsDateTime() const; // UTC-specified, so no value falls in a DST gap
    TSQLTimeStamp AsSQLTimeStamp() const;
    // Raw bytes: text in the connection's character set, BLOBs whole.
    QByteArray AsBytes() const;
    // A BLOB's identifier as isql shows it ("81:0"); empty for null.
    QString AsBlobId() const;

private:
    friend class TFbQuery;
    TFbField(TFbQuery& query, XSQLVAR& var, QString name, TFieldType type);
    [[noreturn]] void ConversionError(const char* target) const;
    const QByteArray& BlobBytes() const; // read once per row
    QByteArrayView TextBytes() const;    // CHAR trimmed, VARCHAR whole
    qint64 RawInteger() const;           // SMALLINT/INTEGER/BIGINT as stored
    void DateParts(TSQLTimeStamp& ts) const;

    TFbQuery* query_;
    const char* data_;
    const short* ind_;
    QString name_;
    QString relationName_, originName_;
    TFieldType type_;
    int sqlType_, sqlSubType_, dataSize_, scale_;
    int charsetId_ = -1;
    mutable QString text_; // reused decode buffer
    mutable quint64 textRow_ = 0;
    mutable QByteArray blob_;
    mutable quint64 blobRow_ = 0;
};

class TFbQuery {
public:
    // The connection must outlive the query's use; a query whose connection
    // was destroyed can only be destroyed.
    explicit TFbQuery(TFbConnection& connection);
    ~TFbQuery();
    TFbQuery(const TFbQuery&) = delete;
    TFbQuery& operator=(const TFbQuery&) = delete;

    TFbConnection& Connection() noexcept { return *connection_; }
    void SetConnection(TFbConnection& connection); // closes first
    // The transaction statements run in; null means the connection's default.
    TFbTransaction* Transaction() const noexcept { return transaction_; }
    void SetTransaction(TFbTransaction* transaction);

    QStringList& SQL() noexcept { return sql_; } // statement lines, joined by CR LF
    void SetSQL(const QStringList& lines) { sql_ = lines; }

    // Find ":name" references in the text and bind Params() to them
    // (default true); off, the text goes to the server as written.
    bool ParamCheck() const noexcept { return paramCheck_; }
    void SetParamCheck(bool value) { paramCheck_ = value; }
    // The parameters the current text references (empty with ParamCheck off).
    TParams& Params();

    // Commit after the statement when the transaction was started for it and
    // the connection's AutoCommit is on too (default true).
    bool AutoCommit() const noexcept { return autoCommit_; }
    void SetAutoCommit(bool value) { autoCommit_ = value; }
    // Count the rows with a separate query at open, so RecordCount is exact
    // before the rows are read (default false: rows read so far).
    bool QueryRecCount() const noexcept { return queryRecCount_; }
    void SetQueryRecCount(bool value) { queryRecCount_ = value; }
    // Reading is always read-only and forward-only; these record the wish.
    void SetReadOnly(bool value) { readOnly_ = value; }
    bool ReadOnly() const noexcept { return readOnly_; }
    void SetUniDirectional(bool value) { uniDirectional_ = value; }
    bool UniDirectional() const noexcept { return uniDirectional_; }

    // A transaction that data-definition statements run in instead (as
    // isql's AUTODDL does), told by the prepared statement's type rather than
    // by its first words; null: every statement runs in Transaction().
    void SetDDLTransaction(TFbTransaction* transaction) { ddlTransaction_ = transaction; }
    // Whether the last statement run went to the data-definition transaction.
    bool RanInDDLTransaction() const noexcept { return ranInDDL_; }

    // Runs the statement; one that returns rows is left open on its first row.
    void ExecSQL();
    // Prepares the statement and describes its columns without running it
    // (isql's SET PLANONLY).
    void PrepareSQL();
    void Execute() { ExecSQL(); }
    void Open() { ExecSQL(); }
    void Close();
    bool Active() const noexcept { return active_; }
    // Runs each statement in turn in the query's transaction (which stays open).
    void ExecuteBatch(const QStringList& statements);

    void First(); // re-runs the statement unless still on the first row
    void Next();
    bool Eof() const noexcept { return eof_; }
    int RecNo() const noexcept { return recNo_; } // from 1; 0 when there is no row
    int RecordCount() const noexcept { return recordCount_; }
    int RowsAffected() const noexcept { return rowsAffected_; }
    // isc_info_sql_stmt_* of the last statement run.
    int StatementType() const noexcept { return statementType_; }

    // Fields live until the next ExecSQL; a value read from one is valid for
    // the current row only.
    int FieldCount() const noexcept { return static_cast<int>(fields_.size()); }
    TFbField& Fields(int index);
    TFbField& FieldByName(const QString& name); // case-insensitive; raises when missing
    TFbField* FindField(const QString& name);
    QStringList FieldNames() const;

    quint64 RowSerial() const noexcept { return rowSerial_; }

    // Repeated execution with values the caller binds (a script's runs of
    // same-shape INSERTs). The server's refusal of the statement itself
    // (prepare, describe, execute) comes back as false, not raised, so a
    // caller that then runs the statement another way reports that error
    // once, through the connection's OnError; what ExecSQL would raise too
    // (connecting, starting the transaction, the auto-commit) is raised.
    // TryPrepareBound prepares text in the query's transaction (started if
    // needed) and describes its parameters into BoundInput(); the caller
    // sets each XSQLVAR's type, data and null indicator.
    bool TryPrepareBound(const QString& text);
    bool BoundPrepared() const noexcept { return stmt_ != 0 && boundPrepared_; }
    XSQLDA* BoundInput() noexcept { return reinterpret_cast<XSQLDA*>(inSqldaMemory_.data()); }
    // Runs the prepared statement as ExecSQL runs one that returns no rows:
    // RowsAffected and the auto-commit rule alike.
    bool TryExecuteBound();

private:
    friend class TFbField;
    friend class TFbTransaction;
    friend class TFbConnection;
    TFbTransaction& UsedTransaction();
    void Prepare(const QByteArray& text);
    void Describe();
    // Closes, prepares and describes the current text; returns it encoded.
    QByteArray PrepareCurrent();
    void FreeStatement();
    void Fetch();
    int CountRows(const QByteArray& text); // binds the same input
    int QueryRowsAffected();
    void ForgetCursorBeforeDetach();              // frees the statement while the client still can
    void ForgetHandles();                         // the attachment is gone
    void CloseCursorQuietly();                    // the transaction is ending under us
    const QString& ScanText(const QString& text); // the text to prepare
    void BindInput(TFbTransaction& transaction);
    void BindValue(XSQLVAR& var, const QVariant& value, std::vector<char>& buffer, short& null,
                   TFbTransaction& transaction);
    ISC_QUAD CreateBlob(const QByteArray& bytes, TFbTransaction& transaction);
    XSQLDA* InputSqlda() noexcept
    {
        return markerNames_.isEmpty() ? nullptr : reinterpret_cast<XSQLDA*>(inSqldaMemory_.data());
    }

    TFbConnection* connection_;
    TFbTransaction* transaction_ = nullptr;
    TFbTransaction* runningIn_ = nullptr; // transaction of the open cursor
    TFbTransaction* ddlTransaction_ = nullptr;
    bool ranInDDL_ = false;
    QStringList sql_;
    bool autoCommit_ = true;
    bool queryRecCount_ = false;
    bool readOnly_ = true;
    bool uniDirectional_ = true;

    isc_stmt_handle stmt_ = 0;
    std::vector<char> sqldaMemory_;
    std::unique_ptr<TParams> params_;
    bool paramCheck_ = true;
    QString scannedText_;     // text the parameter list was built from
    QString preparedText_;    // the same with "?" markers
    QStringList markerNames_; // parameter name of each marker
    std::vector<char> inSqldaMemory_;
    std::vector<std::vector<char>> inValues_;
    std::vector<short> inNulls_;
    std::vector<char> rowBuffer_;
    std::vector<std::unique_ptr<TFbField>> fields_;
    int statementType_ = 0;
    bool active_ = false;
    bool cursorOpen_ = false;
    bool eof_ = true;
    int recNo_ = 0;
    int recordCount_ = 0;
    int rowsAffected_ = 0;
    bool boundPrepared_ = false; // stmt_ holds a TryPrepareBound statement
    quint64 rowSerial_ = 1;
    ISC_STATUS_ARRAY status_ = {};

    XSQLDA* Sqlda() noexcept { return reinterpret_cast<XSQLDA*>(sqldaMemory_.data()); }
};

} // namespace recodex
