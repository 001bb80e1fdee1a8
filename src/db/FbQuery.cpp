// The forward-only query and its fields; see FbQuery.h.
#include "db/FbQuery.h"

#include "db/FbCharsets.h"
#include "db/FbClientLibrary.h"
#include "db/Params.h"
#include "db/ValueText.h"

#include <QRegularExpression>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace recodex {

namespace {

// BLOB subtype 1 marks text: such BLOBs are decoded with their character set, while every other
// subtype is read byte for byte.
constexpr int kBlobSubTypeText = 1;
// isc_dsql_fetch returns 100 when no row is left; Fetch and CountRows treat it as the end of the
// result, not as an error.
constexpr ISC_STATUS kFetchEnd = 100;

// Julian day number of Firebird's day 0 (17 November 1858).
constexpr qint64 kJulianDayOfDayZero = 2400001;

// For text columns the low byte of sqlsubtype holds the character set id; OCTETS columns become
// byte fields instead of strings.
bool isOctets(const XSQLVAR& var) { return (var.sqlsubtype & 0xFF) == kCharsetIdOctets; }

// Scaled integers (negative sqlscale) become ftFloat, so an INTEGER with scale -2 is a float field
// while its value stays an exact integer in the buffer. Non-OCTETS text is wide on a Unicode
// connection. ftUnknown makes Describe reject the statement.
TFieldType fieldKind(const XSQLVAR& var, bool unicode)
{
    // The lowest bit of sqltype only flags a nullable column, so it is cleared before the type is
    // compared.
    switch (var.sqltype & ~1) {
    case SQL_TEXT: return isOctets(var) ? ftBytes : unicode ? ftWideString : ftFixedChar;
    case SQL_VARYING: return isOctets(var) ? ftVarBytes : unicode ? ftWideString : ftString;
    case SQL_SHORT: return var.sqlscale < 0 ? ftFloat : ftSmallint;
    case SQL_LONG: return var.sqlscale < 0 ? ftFloat : ftInteger;
    case SQL_INT64: return var.sqlscale < 0 ? ftFloat : ftLargeint;
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT: return ftFloat;
    case SQL_TYPE_DATE: return ftDate;
    case SQL_TYPE_TIME: return ftTime;
    case SQL_TIMESTAMP: return ftDateTime;
    case SQL_BOOLEAN: return ftBoolean;
    case SQL_BLOB:
        if (var.sqlsubtype == kBlobSubTypeText)
            return unicode ? ftWideMemo : ftMemo;
        return ftBlob;
    case SQL_ARRAY: return ftArray;
    default: return ftUnknown;
    }
}

// Multiplies in a loop: exponent 2 gives 100, and zero or a negative exponent gives 1.
qint64 powerOfTen(int exponent)
{
    qint64 result = 1;
    for (int i = 0; i < exponent; ++i)
        result *= 10;
    return result;
}

// Numbers and dates are formatted into a stack buffer and widened into the
// field's reused text buffer: AsString of every field of every row is the
// dump's loop, and a QString per value would dominate it.
void assignAscii(QString& out, const char* text, qsizetype size)
{
    // Writes UTF-16 units straight into the reused string, widening each byte as Latin-1; the
    // callers only pass ASCII digits and separators.
    out.resize(size);
    char16_t* o = reinterpret_cast<char16_t*>(out.data());
    for (qsizetype i = 0; i < size; ++i)
        o[i] = static_cast<unsigned char>(text[i]);
}

template <typename T>
char* formatShortest(char* out, T value)
{
    // std::to_chars without a precision writes the shortest text that reads back to the same value
    // of T, so 0.1f gives "0.1" rather than its longer double expansion; 48 is the size of every
    // caller's buffer.
    return std::to_chars(out, out + 48, value).ptr;
}

void splitDate(ISC_DATE days, TSQLTimeStamp& ts)
{
    // Firebird dates count days from day 0, so adding the Julian day of day 0 yields a Julian day:
    // a stored value of 1 gives 18 November 1858.
    QDate date = QDate::fromJulianDay(days + kJulianDayOfDayZero);
    ts.Year = date.year();
    ts.Month = date.month();
    ts.Day = date.day();
}

void splitTime(ISC_TIME time, TSQLTimeStamp& ts)
{
    // ISC_TIME counts ten-thousandths of a second: 453061234 splits into hour 12, minute 35,
    // second 6 and fraction 1234.
    ts.Hour = static_cast<int>(time / 36000000);
    ts.Minute = static_cast<int>(time / 600000 % 60);
    ts.Second = static_cast<int>(time / 10000 % 60);
    ts.Fraction = static_cast<int>(time % 10000);
}

template <typename T>
T readValue(const char* data)
{
    // Copies the bytes rather than casting the pointer, which avoids alignment and aliasing
    // assumptions about the row buffer.
    T value;
    std::memcpy(&value, data, sizeof value);
    return value;
}

// Closes a BLOB handle on every path.
class BlobGuard {
public:
    BlobGuard(const FbClientApi& api) : api_(api) {}
    // Any close error here is ignored; callers that close the BLOB themselves reset handle to 0
    // first so it is not closed twice.
    ~BlobGuard()
    {
        if (handle) {
            ISC_STATUS_ARRAY status = {};
            api_.isc_close_blob(status, &handle);
        }
    }
    // Public so the client calls can write the new handle straight into it.
    isc_blob_handle handle = 0;

private:
    const FbClientApi& api_;
};

} // namespace

// --- TFbField ---------------------------------------------------------------

TFbField::TFbField(TFbQuery& query, XSQLVAR& var, QString name, TFieldType type)
    : query_(&query),
      data_(var.sqldata),
      ind_(var.sqlind),
      name_(std::move(name)),
      type_(type),
      sqlType_(var.sqltype & ~1),
      sqlSubType_(var.sqlsubtype),
      dataSize_(var.sqllen),
      scale_(var.sqlscale < 0 ? -var.sqlscale : 0)
{
    // A text BLOB carries its character set in the scale.
    if (sqlType_ == SQL_TEXT || sqlType_ == SQL_VARYING)
        charsetId_ = var.sqlsubtype & 0xFF;
    else if (sqlType_ == SQL_BLOB && var.sqlsubtype == kBlobSubTypeText)
        charsetId_ = var.sqlscale & 0xFF;
    // Relation and origin names go through the connection's DecodeText, not the column's character
    // set used for values.
    query.Connection().DecodeText(var.relname, var.relname_length, relationName_);
    query.Connection().DecodeText(var.sqlname, var.sqlname_length, originName_);
    while (relationName_.endsWith(u' '))
        relationName_.chop(1);
    while (originName_.endsWith(u' '))
        originName_.chop(1);
}

// Always throws; the switch defaults that call it rely on this, since they return no value.
void TFbField::ConversionError(const char* target) const
{
    throw Error(QStringLiteral("Cannot read field '%1' as %2").arg(name_, QLatin1String(target)));
}

// VARYING data starts with a 2-byte length (the 2 extra bytes Describe reserves). CHAR(5) holding
// 'ab' arrives as "ab   " and comes back with length 2, while OCTETS keeps its full length.
QByteArrayView TFbField::TextBytes() const
{
    if (sqlType_ == SQL_VARYING) {
        // The length prefix is read in host byte order.
        const auto length = readValue<unsigned short>(data_);
        return QByteArrayView(data_ + 2, length);
    }
    // CHAR arrives padded to its byte length (under UTF8 four bytes per
    // character) with blanks; OCTETS pads with zero bytes and keeps them.
    qsizetype length = dataSize_;
    if (type_ != ftBytes) {
        while (length > 0 && data_[length - 1] == ' ')
            --length;
    }
    return QByteArrayView(data_, length);
}

// Reads the whole BLOB into blob_ once per row: blobRow_ matching the query's rowSerial_ means
// this row was already read. The BLOB is opened in the transaction the cursor runs in, or in the
// query's transaction when there is no cursor, as for a single EXECUTE PROCEDURE row.
const QByteArray& TFbField::BlobBytes() const
{
    if (blobRow_ == query_->rowSerial_)
        return blob_;
    // Resetting first means an earlier failed read never leaves partial bytes in front of this
    // row's data.
    blob_.resize(0);
    TFbConnection& connection = query_->Connection();
    const FbClientApi& api = connection.Api();
    TFbTransaction* transaction = query_->runningIn_ ? query_->runningIn_ : &query_->UsedTransaction();
    ISC_QUAD id = readValue<ISC_QUAD>(data_);
    BlobGuard blob(api);
    ISC_STATUS_ARRAY status = {};
    api.isc_open_blob2(status, connection.Handle(), transaction->Handle(), &blob.handle, &id, 0, nullptr);
    connection.Check(status);
    char buffer[32768];
    for (;;) {
        unsigned short got = 0;
        // isc_segment means only part of a segment fit in the buffer and more follows; the bytes
        // received are still appended, and the loop ends only on isc_segstr_eof.
        const ISC_STATUS result = api.isc_get_segment(status, &blob.handle, &got, sizeof buffer, buffer);
        if (result == isc_segstr_eof)
            break;
        if (result != 0 && result != isc_segment)
            connection.Check(status);
        blob_.append(buffer, got);
    }
    // Closed explicitly with its own status so a close failure is reported, and the guard's handle
    // is reset so its destructor does not close again.
    ISC_STATUS_ARRAY closeStatus = {};
    api.isc_close_blob(closeStatus, &blob.handle);
    blob.handle = 0;
    connection.Check(closeStatus);
    // The cache is marked only after a complete read, so a throw above makes the next call read
    // the BLOB again.
    blobRow_ = query_->rowSerial_;
    return blob_;
}

// Returns the stored integer without its scale: NUMERIC(9,2) 12.34 comes back as 1234. Any other
// type throws.
qint64 TFbField::RawInteger() const
{
    switch (sqlType_) {
    case SQL_SHORT: return readValue<ISC_SHORT>(data_);
    case SQL_LONG: return readValue<ISC_LONG>(data_);
    case SQL_INT64: return readValue<ISC_INT64>(data_);
    default: ConversionError("integer");
    }
}

// Fills only the parts the type has: DATE leaves the time fields untouched and TIME leaves the
// date fields untouched.
void TFbField::DateParts(TSQLTimeStamp& ts) const
{
    switch (sqlType_) {
    case SQL_TYPE_DATE: splitDate(readValue<ISC_DATE>(data_), ts); break;
    case SQL_TYPE_TIME: splitTime(readValue<ISC_TIME>(data_), ts); break;
    case SQL_TIMESTAMP: {
        const auto stamp = readValue<ISC_TIMESTAMP>(data_);
        splitDate(stamp.timestamp_date, ts);
        splitTime(stamp.timestamp_time, ts);
        break;
    }
    default: ConversionError("date and time");
    }
}

// Formats the BLOB id as its high and low words in hex, so high 0x1A and low 0x2 give "1a:2"; null
// and non-BLOB fields give an empty string.
QString TFbField::AsBlobId() const
{
    if (IsNull() || sqlType_ != SQL_BLOB)
        return QString();
    const auto id = readValue<ISC_QUAD>(data_);
    return QStringLiteral("%1:%2")
        .arg(static_cast<quint32>(id.gds_quad_high), 0, 16)
        .arg(static_cast<quint32>(id.gds_quad_low), 0, 16);
}

// Converts the value to text once per row, caching it in text_ under the row serial; NULL gives a
// null QString. Each call returns a copy of the cache.
QString TFbField::AsString() const
{
    if (IsNull())
        return QString();
    // rowSerial_ grows with every row delivered, so a cache from an earlier row is never returned.
    if (textRow_ == query_->rowSerial_)
        return text_;
    switch (sqlType_) {
    case SQL_TEXT:
    case SQL_VARYING: {
        const QByteArrayView bytes = TextBytes();
        // OCTETS bytes are widened one byte per character, so the text keeps the byte values.
        if (type_ == ftBytes || type_ == ftVarBytes)
            text_ = QString::fromLatin1(bytes);
        else
            query_->Connection().DecodeColumnText(charsetId_, bytes.data(), bytes.size(), text_);
        break;
    }
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64: {
        char buffer[48];
        // The exact stored integer and its scale go to FormatScaled, so NUMERIC text never passes
        // through a double; the returned end pointer gives the length.
        assignAscii(text_, buffer, FormatScaled(buffer, RawInteger(), scale_) - buffer);
        break;
    }
    case SQL_FLOAT: {
        char buffer[48];
        assignAscii(text_, buffer, formatShortest(buffer, readValue<float>(data_)) - buffer);
        break;
    }
    case SQL_DOUBLE:
    case SQL_D_FLOAT: {
        char buffer[48];
        assignAscii(text_, buffer, formatShortest(buffer, readValue<double>(data_)) - buffer);
        break;
    }
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
    case SQL_TIMESTAMP: {
        TSQLTimeStamp ts;
        DateParts(ts);
        char buffer[48];
        char* end = buffer;
        // DATE writes only the date, TIME only the time, and TIMESTAMP both joined by one blank.
        if (sqlType_ != SQL_TYPE_TIME)
            end = FormatSqlDate(end, ts);
        if (sqlType_ == SQL_TIMESTAMP)
            *end++ = ' ';
        if (sqlType_ != SQL_TYPE_DATE)
            end = FormatSqlTime(end, ts);
        assignAscii(text_, buffer, end - buffer);
        break;
    }
    case SQL_BOOLEAN: text_ = AsBoolean() ? QStringLiteral("True") : QStringLiteral("False"); break;
    case SQL_BLOB: {
        const QByteArray& bytes = BlobBytes();
        // Binary BLOBs are widened byte for byte, the same form BindValue writes back with
        // toLatin1.
        if (type_ == ftBlob)
            text_ = QString::fromLatin1(bytes);
        else
            query_->Connection().DecodeColumnText(charsetId_, bytes.constData(), bytes.size(), text_);
        break;
    }
    case SQL_ARRAY:
        // Array contents are not read; the value stands for itself.
        text_ = QStringLiteral("(Array)");
        break;
    default: ConversionError("text");
    }
    // Tagged only after a successful conversion, so a throw above leaves the cache invalid.
    textRow_ = query_->rowSerial_;
    return text_;
}

// Scaled integers are truncated toward zero by integer division: 1299 with scale 2 gives 12, and
// -1299 gives -12. Floats are rounded, and text is parsed; NULL gives 0.
qint64 TFbField::AsLargeInt() const
{
    if (IsNull())
        return 0;
    switch (sqlType_) {
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64: return scale_ ? RawInteger() / powerOfTen(scale_) : RawInteger();
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT: {
        const double value = AsFloat();
        // Written as a negated range test so that NaN, for which both comparisons are false, also
        // fails; the upper bound is 2^63 and is exclusive.
        if (!(value >= -9.2233720368547758e18 && value < 9.2233720368547758e18))
            ConversionError("a 64-bit integer");
        // llround rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
        return static_cast<qint64>(std::llround(value));
    }
    case SQL_BOOLEAN: return AsBoolean() ? 1 : 0;
    case SQL_TEXT:
    case SQL_VARYING:
    case SQL_BLOB: {
        bool ok = false;
        // The text must be a whole number after trimming, so " 42 " parses while "12.5" throws.
        const qint64 value = AsString().trimmed().toLongLong(&ok);
        if (!ok)
            throw Error(QStringLiteral("'%1' is not a valid integer value").arg(AsString()));
        return value;
    }
    default: ConversionError("an integer");
    }
}

int TFbField::AsInteger() const
{
    // Narrowed from AsLargeInt, so every rule of that conversion applies; 3000000000 then throws
    // here.
    const qint64 value = AsLargeInt();
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        ConversionError("a 32-bit integer");
    return static_cast<int>(value);
}

// The raw stored integer with no scale applied; NULL gives 0 and non-integer types throw.
qint64 TFbField::AsScaledInteger() const
{
    if (IsNull())
        return 0;
    return RawInteger();
}

double TFbField::AsFloat() const
{
    if (IsNull())
        return 0;
    // A scaled integer is divided by the power of ten: 1234 with scale 2 gives the double nearest
    // 12.34.
    switch (sqlType_) {
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
        // 10^scale is exact in a double up to 10^22, so the division rounds once.
        return scale_ ? static_cast<double>(RawInteger()) / static_cast<double>(powerOfTen(scale_))
                      : static_cast<double>(RawInteger());
    case SQL_FLOAT: return readValue<float>(data_);
    case SQL_DOUBLE:
    case SQL_D_FLOAT: return readValue<double>(data_);
    case SQL_TEXT:
    case SQL_VARYING: {
        bool ok = false;
        const double value = AsString().trimmed().toDouble(&ok);
        if (!ok)
            throw Error(QStringLiteral("'%1' is not a valid floating point value").arg(AsString()));
        return value;
    }
    default: ConversionError("a floating point number");
    }
}

bool TFbField::AsBoolean() const
{
    if (IsNull())
        return false;
    switch (sqlType_) {
    case SQL_BOOLEAN: return readValue<unsigned char>(data_) != 0;
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64: return RawInteger() != 0;
    case SQL_TEXT:
    case SQL_VARYING: {
        const QString text = AsString().trimmed();
        if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || text == u"1")
            return true;
        if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 || text == u"0")
            return false;
        throw Error(QStringLiteral("'%1' is not a valid boolean value").arg(text));
    }
    default: ConversionError("a boolean");
    }
}

// NULL returns the TSQLTimeStamp as constructed; other values go through DateParts, which throws
// for non-date types.
TSQLTimeStamp TFbField::AsSQLTimeStamp() const
{
    TSQLTimeStamp ts;
    if (!IsNull())
        DateParts(ts);
    return ts;
}

// DateParts runs before the TIME check, so any non-date type still throws; a TIME column gives an
// invalid date.
QDate TFbField::AsDate() const
{
    if (IsNull())
        return QDate();
    const TSQLTimeStamp ts = AsSQLTimeStamp();
    if (sqlType_ == SQL_TYPE_TIME)
        return QDate();
    return QDate(ts.Year, ts.Month, ts.Day);
}

QTime TFbField::AsTime() const
{
    if (IsNull())
        return QTime();
    const TSQLTimeStamp ts = AsSQLTimeStamp();
    // The fraction is in ten-thousandths of a second; dividing by 10 truncates it to milliseconds,
    // so 1234 gives 123 ms.
    return QTime(ts.Hour, ts.Minute, ts.Second, ts.Fraction / 10);
}

QDateTime TFbField::AsDateTime() const
{
    if (IsNull())
        return QDateTime();
    const TSQLTimeStamp ts = AsSQLTimeStamp();
    // A TIME value is placed on 30 December 1899. The result is marked UTC without any zone
    // conversion, so the stored clock fields come back unchanged.
    const QDate date = sqlType_ == SQL_TYPE_TIME ? QDate(1899, 12, 30) : QDate(ts.Year, ts.Month, ts.Day);
    return QDateTime(date, QTime(ts.Hour, ts.Minute, ts.Second, ts.Fraction / 10), Qt::UTC);
}

// Returns the undecoded bytes: CHAR with trailing blanks removed as TextBytes does, and a BLOB as
// a copy of the per-row cache.
QByteArray TFbField::AsBytes() const
{
    if (IsNull())
        return QByteArray();
    switch (sqlType_) {
    case SQL_TEXT:
    case SQL_VARYING: return TextBytes().toByteArray();
    case SQL_BLOB: return BlobBytes();
    default: ConversionError("bytes");
    }
}

// --- TFbQuery ---------------------------------------------------------------

TFbQuery::TFbQuery(TFbConnection& connection) : connection_(&connection) { connection_->RegisterQuery(this); }

// Removes itself from the transaction's open-query list and drops its statement while the
// connection is still attached.
TFbQuery::~TFbQuery()
{
    // A null connection_ is treated as handles that are already gone, so no client call is made.
    if (!connection_)
        return; // the connection went first and took the handles with it
    if (connection_->Connected() && stmt_) {
        if (runningIn_)
            runningIn_->openQueries_.erase(std::remove(runningIn_->openQueries_.begin(), runningIn_->openQueries_.end(),
                                                       this),
                                           runningIn_->openQueries_.end());
        ForgetCursorBeforeDetach();
    }
    connection_->UnregisterQuery(this);
}

// The old connection is left in order: the cursor closes, the statement is dropped while still
// attached, and the query unregisters; only then are handles reset and fields cleared, since they
// describe the old statement.
void TFbQuery::SetConnection(TFbConnection& connection)
{
    if (&connection == connection_)
        return;
    if (connection_) {
        Close();
        if (connection_->Connected())
            ForgetCursorBeforeDetach();
        connection_->UnregisterQuery(this);
    }
    ForgetHandles();
    fields_.clear();
    connection_ = &connection;
    connection_->RegisterQuery(this);
}

// Closing first lets Close end the cursor and auto-commit in the transaction it ran in, before the
// query moves to the new one.
void TFbQuery::SetTransaction(TFbTransaction* transaction)
{
    if (transaction == transaction_)
        return;
    Close();
    transaction_ = transaction;
}

// The explicit transaction if one is set, otherwise the connection's default.
TFbTransaction& TFbQuery::UsedTransaction() { return transaction_ ? *transaction_ : connection_->DefaultTransaction(); }

// Allocates the statement handle once and reuses it for each prepare. The statement is prepared
// without an output descriptor, then isc_dsql_sql_info reads its type into statementType_.
void TFbQuery::Prepare(const QByteArray& text)
{
    const FbClientApi& api = connection_->Api();
    if (!stmt_) {
        api.isc_dsql_allocate_statement(status_, connection_->Handle(), &stmt_);
        connection_->Check(status_);
    }
    // The length argument is 16-bit; a longer statement goes NUL-terminated.
    const auto length = text.size() < 65536 ? static_cast<unsigned short>(text.size()) : 0;
    // Cleared before the prepare, so a failed prepare never leaves the statement marked as
    // prepared for bound execution.
    boundPrepared_ = false;
    api.isc_dsql_prepare(status_, UsedTransaction().Handle(), &stmt_, length, text.constData(),
                         static_cast<unsigned short>(connection_->Dialect()), nullptr);
    connection_->Check(status_);

    const char items[] = {isc_info_sql_stmt_type};
    char buffer[16] = {};
    api.isc_dsql_sql_info(status_, &stmt_, sizeof items, items, sizeof buffer, buffer);
    connection_->Check(status_);
    statementType_ = 0;
    // The reply is the item byte, a 2-byte little-endian length read by isc_vax_integer, then the
    // value; statementType_ stays 0 if the item is missing.
    if (buffer[0] == isc_info_sql_stmt_type) {
        const auto length2 = static_cast<short>(api.isc_vax_integer(buffer + 1, 2));
        statementType_ = static_cast<int>(api.isc_vax_integer(buffer + 3, length2));
    }
}

// Describes the output columns, starting with room for 32; when sqld reports more, the descriptor
// is rebuilt at that exact size and described again, so 40 columns take two passes.
void TFbQuery::Describe()
{
    const FbClientApi& api = connection_->Api();
    short capacity = 32;
    for (;;) {
        sqldaMemory_.assign(XSQLDA_LENGTH(capacity), 0);
        XSQLDA* sqlda = Sqlda();
        sqlda->version = SQLDA_VERSION1;
        sqlda->sqln = capacity;
        api.isc_dsql_describe(status_, &stmt_, SQLDA_VERSION1, sqlda);
        connection_->Check(status_);
        if (sqlda->sqld <= capacity)
            break;
        capacity = sqlda->sqld;
    }
    XSQLDA* sqlda = Sqlda();
    // One buffer for the whole row, each value 8-byte aligned, so a fetch
    // writes in place and a field keeps fixed pointers into it.
    std::size_t size = 0;
    std::vector<std::size_t> dataOffsets(sqlda->sqld), indOffsets(sqlda->sqld);
    for (int i = 0; i < sqlda->sqld; ++i) {
        XSQLVAR& var = sqlda->sqlvar[i];
        // Read as unsigned short so a large sqllen is never taken as negative.
        std::size_t length = static_cast<unsigned short>(var.sqllen);
        if ((var.sqltype & ~1) == SQL_VARYING)
            length += 2;
        // Each value starts on an 8-byte boundary and each indicator on a 2-byte one. A
        // VARYING(10) column at 0 takes 12 bytes with its indicator at 12, so the next column
        // starts at 16.
        size = (size + 7) & ~std::size_t(7);
        dataOffsets[i] = size;
        // A zero-length value still gets one byte, so no two columns share a data address.
        size += std::max<std::size_t>(length, 1);
        size = (size + 1) & ~std::size_t(1);
        indOffsets[i] = size;
        size += sizeof(short);
    }
    // rowBuffer_ is reassigned before fields_ is cleared and rebuilt below, so no field is used
    // with a pointer into the old buffer.
    rowBuffer_.assign(size + 8, 0);
    fields_.clear();
    const bool unicode = connection_->UseUnicode();
    for (int i = 0; i < sqlda->sqld; ++i) {
        XSQLVAR& var = sqlda->sqlvar[i];
        var.sqldata = rowBuffer_.data() + dataOffsets[i];
        var.sqlind = reinterpret_cast<short*>(rowBuffer_.data() + indOffsets[i]);
        *var.sqlind = -1;
        // Marking every column nullable makes the engine always write its indicator, which IsNull
        // reads.
        var.sqltype |= 1;
        const TFieldType type = fieldKind(var, unicode);
        if (type == ftUnknown) {
            // Cleared so no partial field list survives the throw.
            fields_.clear();
            throw Error(QStringLiteral("Unsupported data type %1 of column %2")
                            .arg(var.sqltype & ~1)
                            .arg(QString::fromUtf8(var.aliasname, var.aliasname_length)));
        }
        QString name;
        connection_->DecodeText(var.aliasname, var.aliasname_length, name);
        // Each field keeps pointers into rowBuffer_ and the descriptor, so any later reassignment
        // of these buffers must rebuild fields_, as this method does.
        fields_.push_back(std::unique_ptr<TFbField>(new TFbField(*this, var, name, type)));
    }
}

// Parses the isc_info_sql_records reply and sums the insert, update and delete counts; select
// counts are skipped, and a reply without the item gives 0.
int TFbQuery::QueryRowsAffected()
{
    const FbClientApi& api = connection_->Api();
    const char items[] = {isc_info_sql_records};
    char buffer[64] = {};
    api.isc_dsql_sql_info(status_, &stmt_, sizeof items, items, sizeof buffer, buffer);
    connection_->Check(status_);
    if (buffer[0] != isc_info_sql_records)
        return 0;
    int total = 0;
    const auto length = static_cast<int>(api.isc_vax_integer(buffer + 1, 2));
    // Each entry is a code byte, a 2-byte length and the value; the second bound keeps the three
    // header bytes of an entry inside the buffer.
    for (int p = 3; p < 3 + length && p < static_cast<int>(sizeof buffer) - 3;) {
        const char item = buffer[p];
        if (item == isc_info_end)
            break;
        const auto itemLength = static_cast<short>(api.isc_vax_integer(buffer + p + 1, 2));
        const auto count = static_cast<int>(api.isc_vax_integer(buffer + p + 3, itemLength));
        if (item == isc_info_req_insert_count || item == isc_info_req_update_count || item == isc_info_req_delete_count)
            total += count;
        p += 3 + itemLength;
    }
    return total;
}

// Counts the rows of the current query in a separate statement that wraps it as a derived table;
// the guard drops that statement on every path. Three columns name the table's columns C1, C2, C3.
int TFbQuery::CountRows(const QByteArray& text)
{
    QByteArray inner = text.trimmed();
    // Trailing semicolons are removed because they cannot appear inside the derived table.
    while (inner.endsWith(';'))
        inner.chop(1);
    // The derived table names its columns itself: a select list with an
    // unnamed expression or a name twice is valid on its own but not as a
    // derived table with the names it brings.
    QByteArray names;
    for (std::size_t i = 0; i < fields_.size(); ++i)
        names += (i ? ", C" : "C") + QByteArray::number(static_cast<qulonglong>(i + 1));
    const QByteArray countText = "SELECT COUNT(*) FROM (" + inner + "\n) RECODEX_COUNTED (" + names + ")";
    const FbClientApi& api = connection_->Api();
    isc_stmt_handle stmt = 0;
    api.isc_dsql_allocate_statement(status_, connection_->Handle(), &stmt);
    connection_->Check(status_);
    struct StatementGuard {
        const FbClientApi& api;
        isc_stmt_handle& stmt;
        ~StatementGuard()
        {
            ISC_STATUS_ARRAY status = {};
            api.isc_dsql_free_statement(status, &stmt, DSQL_drop);
        }
    } guard{api, stmt};
    std::vector<char> memory(XSQLDA_LENGTH(1), 0);
    auto* sqlda = reinterpret_cast<XSQLDA*>(memory.data());
    sqlda->version = SQLDA_VERSION1;
    sqlda->sqln = 1;
    const auto length = countText.size() < 65536 ? static_cast<unsigned short>(countText.size()) : 0;
    api.isc_dsql_prepare(status_, UsedTransaction().Handle(), &stmt, length, countText.constData(),
                         static_cast<unsigned short>(connection_->Dialect()), sqlda);
    connection_->Check(status_);
    ISC_INT64 count = 0;
    short ind = 0;
    // The single output is forced to an unscaled BIGINT written into count; if no row comes back,
    // count stays 0.
    sqlda->sqlvar[0].sqltype = SQL_INT64 | 1;
    sqlda->sqlvar[0].sqlscale = 0;
    sqlda->sqlvar[0].sqllen = sizeof count;
    sqlda->sqlvar[0].sqldata = reinterpret_cast<char*>(&count);
    sqlda->sqlvar[0].sqlind = &ind;
    // Runs with the same input descriptor as the main query, so ExecSQL binds the parameters
    // before counting and the count sees the same values.
    api.isc_dsql_execute2(status_, UsedTransaction().Handle(), &stmt, SQLDA_VERSION1, InputSqlda(), nullptr);
    connection_->Check(status_);
    const ISC_STATUS result = api.isc_dsql_fetch(status_, &stmt, SQLDA_VERSION1, sqlda);
    if (result != 0 && result != kFetchEnd)
        connection_->Check(status_);
    // Capped so a count above INT_MAX returns INT_MAX.
    return static_cast<int>(std::min<ISC_INT64>(count, std::numeric_limits<int>::max()));
}

// The order matters: any open cursor closes, the connection is checked, references are scanned and
// the text encoded, the transaction is started, counters and fields are reset, then the statement
// is prepared and described. The encoded text is returned for CountRows.
QByteArray TFbQuery::PrepareCurrent()
{
    Close();
    connection_->CheckConnected();
    const QByteArray text = connection_->EncodeText(ScanText(sql_.join(QLatin1String("\r\n"))));
    UsedTransaction().EnsureActive();
    rowsAffected_ = 0;
    recNo_ = 0;
    recordCount_ = 0;
    eof_ = true;
    ranInDDL_ = false;
    fields_.clear();
    // Prepared in the statement's own transaction, which sees what the run
    // has defined so far; only running it may move to the DDL transaction.
    Prepare(text);
    Describe();
    return text;
}

void TFbQuery::PrepareSQL() { PrepareCurrent(); }

// DDL statements run in ddlTransaction_ when one is set. A SELECT opens a cursor, registers with
// its transaction and fetches the first row; it auto-commits later when Close ends the cursor. Any
// other statement executes at once and may auto-commit straight away.
void TFbQuery::ExecSQL()
{
    const QByteArray text = PrepareCurrent();
    ranInDDL_ = ddlTransaction_ && statementType_ == isc_info_sql_stmt_ddl;
    TFbTransaction& transaction = ranInDDL_ ? *ddlTransaction_ : UsedTransaction();
    transaction.EnsureActive();
    // Input is bound only when the scan found parameter references.
    if (!markerNames_.isEmpty())
        BindInput(transaction);
    const FbClientApi& api = connection_->Api();
    const bool returnsRows = !fields_.empty();
    if (returnsRows &&
        (statementType_ == isc_info_sql_stmt_select || statementType_ == isc_info_sql_stmt_select_for_upd)) {
        // The count runs before the cursor opens, so recordCount_ is known from the first row.
        if (queryRecCount_)
            recordCount_ = CountRows(text);
        api.isc_dsql_execute(status_, transaction.Handle(), &stmt_, SQLDA_VERSION1, InputSqlda());
        connection_->Check(status_);
        cursorOpen_ = true;
        active_ = true;
        eof_ = false;
        // runningIn_ records where the cursor lives, for BlobBytes and Close.
        runningIn_ = &transaction;
        transaction.openQueries_.push_back(this);
        // After this call the fields hold row 1, or eof_ is already true for an empty result.
        Fetch();
        return;
    }
    api.isc_dsql_execute2(status_, transaction.Handle(), &stmt_, SQLDA_VERSION1, InputSqlda(),
                          returnsRows ? Sqlda() : nullptr);
    connection_->Check(status_);
    // The count is read before auto-commit ends the transaction.
    rowsAffected_ = QueryRowsAffected();
    if (returnsRows) {
        // EXECUTE PROCEDURE with outputs: one row, no cursor.
        active_ = true;
        eof_ = false;
        recNo_ = 1;
        recordCount_ = 1;
        // Bumping the serial invalidates every field's text and BLOB cache for the new row.
        ++rowSerial_;
    }
    if (autoCommit_ && connection_->AutoCommit())
        transaction.AutoCommitAfter(this);
}

// Prepares a statement for repeated bound execution, returning false on a client error instead of
// throwing, with the error left in status_. Only input parameters are described, starting with
// room for 16; no fields are built, and statementType_ is set to insert whatever the text is.
bool TFbQuery::TryPrepareBound(const QString& text)
{
    Close();
    connection_->CheckConnected();
    UsedTransaction().EnsureActive();
    fields_.clear();
    markerNames_.clear();
    scannedText_.clear();
    preparedText_.clear();
    const FbClientApi& api = connection_->Api();
    boundPrepared_ = false;
    if (!stmt_) {
        api.isc_dsql_allocate_statement(status_, connection_->Handle(), &stmt_);
        if (status_[0] == 1 && status_[1] != 0)
            return false;
    }
    const QByteArray bytes = connection_->EncodeText(text);
    const auto length = bytes.size() < 65536 ? static_cast<unsigned short>(bytes.size()) : 0;
    api.isc_dsql_prepare(status_, UsedTransaction().Handle(), &stmt_, length, bytes.constData(),
                         static_cast<unsigned short>(connection_->Dialect()), nullptr);
    if (status_[0] == 1 && status_[1] != 0)
        return false;
    short capacity = 16;
    for (;;) {
        inSqldaMemory_.assign(XSQLDA_LENGTH(capacity), 0);
        XSQLDA* in = BoundInput();
        in->version = SQLDA_VERSION1;
        in->sqln = capacity;
        api.isc_dsql_describe_bind(status_, &stmt_, SQLDA_VERSION1, in);
        if (status_[0] == 1 && status_[1] != 0)
            return false;
        if (in->sqld <= capacity)
            break;
        capacity = in->sqld;
    }
    statementType_ = isc_info_sql_stmt_insert;
    boundPrepared_ = true;
    return true;
}

// A client error returns false with the status left in status_; a statement with no parameters
// gets no input descriptor.
bool TFbQuery::TryExecuteBound()
{
    if (!BoundPrepared())
        throw Error(QStringLiteral("No statement is prepared for bound execution"));
    TFbTransaction& transaction = UsedTransaction();
    transaction.EnsureActive();
    rowsAffected_ = 0;
    XSQLDA* in = BoundInput();
    connection_->Api().isc_dsql_execute2(status_, transaction.Handle(), &stmt_, SQLDA_VERSION1,
                                         in->sqld > 0 ? in : nullptr, nullptr);
    if (status_[0] == 1 && status_[1] != 0)
        return false;
    rowsAffected_ = QueryRowsAffected();
    if (autoCommit_ && connection_->AutoCommit())
        transaction.AutoCommitAfter(this);
    return true;
}

// Runs each statement alone with auto-commit off, restoring the flag on every path. The flag is
// restored before Close, so a statement that left a cursor open may still auto-commit there.
void TFbQuery::ExecuteBatch(const QStringList& statements)
{
    for (const QString& statement : statements) {
        sql_ = QStringList{statement};
        const bool saved = autoCommit_;
        autoCommit_ = false;
        try {
            ExecSQL();
        } catch (...) {
            autoCommit_ = saved;
            throw;
        }
        autoCommit_ = saved;
        Close();
    }
}

// A row raises recNo_ and rowSerial_, and recordCount_ never falls below the rows seen, so without
// a prior count it grows as rows arrive. The end of the result sets eof_; any other result raises
// the client error.
void TFbQuery::Fetch()
{
    const ISC_STATUS result = connection_->Api().isc_dsql_fetch(status_, &stmt_, SQLDA_VERSION1, Sqlda());
    if (result == 0) {
        ++recNo_;
        ++rowSerial_;
        if (recNo_ > recordCount_)
            recordCount_ = recNo_;
        return;
    }
    if (result == kFetchEnd) {
        eof_ = true;
        return;
    }
    connection_->RaiseStatus(status_);
}

void TFbQuery::Next()
{
    if (!active_ || eof_)
        return;
    // Without a cursor the query holds one EXECUTE PROCEDURE row, so the next step is the end.
    if (!cursorOpen_) {
        eof_ = true; // the single row of EXECUTE PROCEDURE
        return;
    }
    Fetch();
}

// The cursor only moves forward, so returning to row 1 runs the statement again, binding the
// parameters and counting rows anew; at row 1 or when inactive nothing happens.
void TFbQuery::First()
{
    if (!active_ || recNo_ <= 1)
        return;
    ExecSQL();
}

// Clears the query's state first, then unregisters from the transaction, frees the cursor
// (DSQL_close keeps the prepared statement) and auto-commits in the transaction the cursor ran in.
// Statements without a cursor are not auto-committed here.
void TFbQuery::Close()
{
    if (!active_)
        return;
    active_ = false;
    eof_ = true;
    recNo_ = 0;
    TFbTransaction* transaction = runningIn_;
    runningIn_ = nullptr;
    if (cursorOpen_) {
        cursorOpen_ = false;
        if (transaction)
            transaction->openQueries_.erase(std::remove(transaction->openQueries_.begin(),
                                                        transaction->openQueries_.end(), this),
                                            transaction->openQueries_.end());
        if (connection_->Connected()) {
            connection_->Api().isc_dsql_free_statement(status_, &stmt_, DSQL_close);
            connection_->Check(status_);
        }
        if (transaction && autoCommit_ && connection_->AutoCommit())
            transaction->AutoCommitAfter(this);
    }
}

// Ignores any client error and neither unregisters from the transaction nor auto-commits; it only
// ends the cursor and resets the state.
void TFbQuery::CloseCursorQuietly()
{
    if (cursorOpen_ && stmt_ && connection_->Connected()) {
        ISC_STATUS_ARRAY status = {};
        connection_->Api().isc_dsql_free_statement(status, &stmt_, DSQL_close);
    }
    cursorOpen_ = false;
    active_ = false;
    eof_ = true;
    recNo_ = 0;
    runningIn_ = nullptr;
}

// Drops the whole statement with DSQL_drop, ignoring errors, so the next run must allocate a new
// handle.
void TFbQuery::ForgetCursorBeforeDetach()
{
    if (stmt_) {
        ISC_STATUS_ARRAY status = {};
        connection_->Api().isc_dsql_free_statement(status, &stmt_, DSQL_drop);
    }
    stmt_ = 0;
}

// Resets the statement and cursor state without any client call, for handles that no longer exist.
void TFbQuery::ForgetHandles()
{
    stmt_ = 0;
    cursorOpen_ = false;
    active_ = false;
    eof_ = true;
    recNo_ = 0;
    runningIn_ = nullptr;
}

// --- Input parameters -------------------------------------------------------

TParams& TFbQuery::Params()
{
    // Created on first use; with parameter checking on, the current SQL is scanned again so the
    // list matches the text.
    if (!params_)
        params_ = std::make_unique<TParams>();
    if (paramCheck_)
        ScanText(sql_.join(QLatin1String("\r\n")));
    return *params_;
}

const QString& TFbQuery::ScanText(const QString& text)
{
    if (!params_)
        params_ = std::make_unique<TParams>();
    // With parameter checking off the text runs as written and has no markers to bind.
    if (!paramCheck_) {
        markerNames_.clear();
        scannedText_.clear();
        preparedText_ = text;
        return preparedText_;
    }
    // A script runs a different text each time; comparing first is cheaper
    // than scanning again when the same text is run with new values.
    if (text != scannedText_ || preparedText_.isNull()) {
        // Rebuilds the marker list and the parameter list only when the text has changed, so the
        // same text can run with new values without a new scan.
        preparedText_ = replaceParameterReferences(text, markerNames_);
        scannedText_ = text;
        params_->Rebuild(markerNames_);
    }
    return preparedText_;
}

// The descriptor is sized to the references found; the prepared statement must report exactly that
// many markers or the run throws. Each marker is bound by name, so a name used twice binds the
// same value twice. inValues_ and inNulls_ hold the data until the execute.
void TFbQuery::BindInput(TFbTransaction& transaction)
{
    const FbClientApi& api = connection_->Api();
    const auto count = static_cast<short>(markerNames_.size());
    inSqldaMemory_.assign(XSQLDA_LENGTH(count), 0);
    auto* in = reinterpret_cast<XSQLDA*>(inSqldaMemory_.data());
    in->version = SQLDA_VERSION1;
    in->sqln = count;
    api.isc_dsql_describe_bind(status_, &stmt_, SQLDA_VERSION1, in);
    connection_->Check(status_);
    if (in->sqld != count)
        throw Error(QStringLiteral("The statement has %1 parameter markers but %2 parameter references")
                        .arg(in->sqld)
                        .arg(count));
    inValues_.resize(static_cast<std::size_t>(count));
    inNulls_.assign(static_cast<std::size_t>(count), 0);
    for (short i = 0; i < count; ++i) {
        const TParam& param = params_->ParamByName(markerNames_[i]);
        BindValue(in->sqlvar[i], param.Value(), inValues_[static_cast<std::size_t>(i)],
                  inNulls_[static_cast<std::size_t>(i)], transaction);
    }
}

// Writes the bytes in 32768-byte segments, so 70000 bytes go as 32768, 32768 and 4464; an empty
// array makes a BLOB with no segments. The guard closes the handle if a write throws.
ISC_QUAD TFbQuery::CreateBlob(const QByteArray& bytes, TFbTransaction& transaction)
{
    const FbClientApi& api = connection_->Api();
    ISC_QUAD id = {};
    BlobGuard blob(api);
    api.isc_create_blob2(status_, connection_->Handle(), transaction.Handle(), &blob.handle, &id, 0, nullptr);
    connection_->Check(status_);
    constexpr qsizetype kSegment = 32768;
    for (qsizetype at = 0; at < bytes.size(); at += kSegment) {
        const auto length = static_cast<unsigned short>(std::min(kSegment, bytes.size() - at));
        api.isc_put_segment(status_, &blob.handle, length, bytes.constData() + at);
        connection_->Check(status_);
    }
    api.isc_close_blob(status_, &blob.handle);
    blob.handle = 0;
    connection_->Check(status_);
    return id;
}

// Replaces the marker's described type with the value's own type and points the descriptor at
// buffer, which must outlive the execute.
void TFbQuery::BindValue(XSQLVAR& var, const QVariant& value, std::vector<char>& buffer, short& null,
                         TFbTransaction& transaction)
{
    const int target = var.sqltype & ~1;
    var.sqlind = &null;
    auto set = [&](int type, const void* data, std::size_t size, short scale) {
        buffer.assign(static_cast<const char*>(data), static_cast<const char*>(data) + size);
        // The extra zero keeps data() non-null for zero-length values; sqllen does not count it.
        buffer.push_back(0); // never an empty buffer
        var.sqltype = static_cast<short>(type | 1);
        var.sqllen = static_cast<short>(size);
        var.sqlscale = scale;
        var.sqldata = buffer.data();
    };
    auto setText = [&](const QByteArray& bytes) {
        // sqllen is a short, so a value is limited to 32767 bytes.
        if (bytes.size() > std::numeric_limits<short>::max())
            throw Error(QStringLiteral("Parameter value of %1 bytes is too long").arg(bytes.size()));
        if (target != SQL_TEXT && target != SQL_VARYING)
            var.sqlsubtype = 0; // digits and dates need no character set
        set(SQL_TEXT, bytes.constData(), static_cast<std::size_t>(bytes.size()), 0);
    };
    auto setBoolean = [&](bool flag) {
        const unsigned char byte = flag ? 1 : 0;
        set(SQL_BOOLEAN, &byte, 1, 0);
    };
    if (value.isNull()) {
        null = -1;
        var.sqltype |= 1;
        // NULL still gets 8 zero bytes, so sqldata always points at storage.
        buffer.assign(8, 0);
        var.sqldata = buffer.data();
        return;
    }
    null = 0;
    const int kind = value.typeId();
    if (target == SQL_BLOB) {
        QByteArray bytes;
        if (kind == QMetaType::QByteArray)
            bytes = value.toByteArray();
        else if (var.sqlsubtype == kBlobSubTypeText)
            bytes = connection_->EncodeColumnText(var.sqlscale & 0xFF, value.toString());
        else
            bytes = value.toString().toLatin1(); // as AsString reads binary BLOBs
        // The BLOB is created in the same transaction that runs the statement, and its id is sent
        // as the value.
        const ISC_QUAD id = CreateBlob(bytes, transaction);
        set(SQL_BLOB, &id, sizeof id, 0);
        return;
    }
    // Numbers, dates and times travel in their own binary form; the engine
    // converts them to the column's type (scale, range, text) and reports
    // what does not fit.
    switch (kind) {
    case QMetaType::Bool: setBoolean(value.toBool()); return;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::ULongLong: {
        // An integer bound to a BOOLEAN column is sent as a boolean: non-zero is true.
        if (target == SQL_BOOLEAN) {
            setBoolean(value.toLongLong() != 0);
            return;
        }
        // Values above the largest qint64, such as 2^63, are rejected before the signed
        // conversion.
        if (kind == QMetaType::ULongLong &&
            value.toULongLong() > static_cast<quint64>(std::numeric_limits<qint64>::max()))
            throw Error(QStringLiteral("Parameter value %1 is out of range").arg(value.toULongLong()));
        const ISC_INT64 number = value.toLongLong();
        set(SQL_INT64, &number, sizeof number, 0);
        return;
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        const double number = value.toDouble();
        set(SQL_DOUBLE, &number, sizeof number, 0);
        return;
    }
    case QMetaType::QDate: {
        // The inverse of splitDate: 18 November 1858 becomes 1.
        const auto days = static_cast<ISC_DATE>(value.toDate().toJulianDay() - kJulianDayOfDayZero);
        set(SQL_TYPE_DATE, &days, sizeof days, 0);
        return;
    }
    case QMetaType::QTime: {
        // Milliseconds times 10 give ten-thousandths of a second: 12:00:00 is 43200000 ms, sent as
        // 432000000.
        const auto time = static_cast<ISC_TIME>(value.toTime().msecsSinceStartOfDay()) * 10;
        set(SQL_TYPE_TIME, &time, sizeof time, 0);
        return;
    }
    case QMetaType::QDateTime: {
        // The value's own date and time, as written: no zone conversion.
        const QDateTime stamp = value.toDateTime();
        ISC_TIMESTAMP ts;
        ts.timestamp_date = static_cast<ISC_DATE>(stamp.date().toJulianDay() - kJulianDayOfDayZero);
        ts.timestamp_time = static_cast<ISC_TIME>(stamp.time().msecsSinceStartOfDay()) * 10;
        set(SQL_TIMESTAMP, &ts, sizeof ts, 0);
        return;
    }
    // A byte array is sent as raw text bytes, unlike a QString, which is encoded first.
    case QMetaType::QByteArray: setText(value.toByteArray()); return;
    default:
        // Text (and anything else as text): the engine parses decimal text
        // into NUMERIC exactly, and dates and booleans from their literals.
        setText(target == SQL_TEXT || target == SQL_VARYING
                    ? connection_->EncodeColumnText(var.sqlsubtype & 0xFF, value.toString())
                    : connection_->EncodeText(value.toString()));
        return;
    }
}

TFbField& TFbQuery::Fields(int index)
{
    // Checked so a bad index throws instead of reading past the field list.
    if (index < 0 || index >= FieldCount())
        throw Error(QStringLiteral("Field index out of range: %1").arg(index));
    return *fields_[static_cast<std::size_t>(index)];
}

// Names are compared without case, and the first match wins when two columns share a name.
TFbField* TFbQuery::FindField(const QString& name)
{
    for (auto& field : fields_)
        if (field->FieldName().compare(name, Qt::CaseInsensitive) == 0)
            return field.get();
    return nullptr;
}

TFbField& TFbQuery::FieldByName(const QString& name)
{
    if (TFbField* field = FindField(name))
        return *field;
    throw Error(QStringLiteral("Field '%1' not found").arg(name));
}

// Names in column order, as Describe built the fields.
QStringList TFbQuery::FieldNames() const
{
    QStringList names;
    for (const auto& field : fields_)
        names << field->FieldName();
    return names;
}

} // namespace recodex
