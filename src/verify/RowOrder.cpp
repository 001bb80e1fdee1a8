/*
 * Decides, on the client side, how two key values compare, matching the order given by the ORDER
 * BY items that OrderItem builds for each engine, so that rows streamed from two databases can be
 * merged. ReadKeyValue turns a fetched field into a TKeyValue: integers with their scale, floats,
 * dates and times as ticks, everything else as received text. CompareKeyValue and CompareKeys then
 * order those values with NULL first and text by code point under PAD SPACE. SameKeyValue
 * separates exact equality from a mere tie. Orderable and OrderItem decide which columns can be
 * ordered by and how each side's SQL casts text so that the engine's order agrees.
 */
#include "verify/RowOrder.h"

#include "db/FbCharsets.h"
#include "db/FbQuery.h"
#include "sql/Identifier.h"
#include "verify/Catalog.h"
#include "verify/EngineLimits.h"

#include <QDate>
#include <QRegularExpression>

#include <cmath>

namespace recodex {

namespace {

// 86400 seconds times 10000 ticks per second.
constexpr qint64 kTicksPerDay = 864000000; // 1/10000 s
constexpr qint64 kJulianDayOfDayZero = 2400001;
constexpr int kCsLatin1 = 21;

// Reads one code point at i and advances i past it. A high surrogate followed by a low one becomes
// a single code point, so text compares by code point rather than by UTF-16 unit. A lone surrogate
// is returned as it stands.
char32_t CodePointAt(QStringView text, qsizetype& i)
{
    const char16_t c = text.at(i).unicode();
    if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
        const char32_t cp = QChar::surrogateToUcs4(c, text.at(i + 1).unicode());
        i += 2;
        return cp;
    }
    ++i;
    return c;
}

template <typename T>
int Sign(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

} // namespace

// Time of day in ticks: 01:02:03 with a Fraction of 4 gives 3723 * 10000 + 4 = 37230004. DATE and
// TIMESTAMP also add whole days counted from kJulianDayOfDayZero, so a single qint64 orders them.
void ReadKeyValue(const TFbField& field, TKeyValue& out)
{
    if (field.IsNull()) {
        out.Kind = TKeyValue::TKind::Null;
        return;
    }
    switch (field.SqlType()) {
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
        out.Kind = TKeyValue::TKind::Integer;
        out.Integer = field.AsScaledInteger();
        out.Scale = field.Scale();
        return;
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        out.Kind = TKeyValue::TKind::Float;
        out.Float = field.AsFloat();
        return;
    case SQL_BOOLEAN:
        out.Kind = TKeyValue::TKind::Integer;
        out.Integer = field.AsBoolean() ? 1 : 0;
        out.Scale = 0;
        return;
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
    case SQL_TIMESTAMP: {
        const TSQLTimeStamp ts = field.AsSQLTimeStamp();
        qint64 ticks = ((ts.Hour * 60 + ts.Minute) * 60 + ts.Second) * qint64{10000} + ts.Fraction;
        if (field.SqlType() != SQL_TYPE_TIME)
            ticks += (QDate(ts.Year, ts.Month, ts.Day).toJulianDay() - kJulianDayOfDayZero) * kTicksPerDay;
        out.Kind = TKeyValue::TKind::Time;
        out.Integer = ticks;
        return;
    }
    default:
        out.Kind = TKeyValue::TKind::Text;
        out.Text = field.AsString();
        return;
    }
}

TKeyValue KeyValueOf(const TFbField& field)
{
    TKeyValue value;
    ReadKeyValue(field, value);
    return value;
}

// Once the common part is equal, any leftover characters are compared against a blank. "AB" and
// "AB  " tie at 0. "AB" against "AB\t" returns 1, because the tab is below a blank.
int ComparePadSpace(QStringView a, QStringView b)
{
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const char32_t x = CodePointAt(a, i);
        const char32_t y = CodePointAt(b, j);
        if (x != y)
            return x < y ? -1 : 1;
    }
    // The longer one against blanks.
    while (i < a.size()) {
        const char32_t x = CodePointAt(a, i);
        if (x != U' ')
            return x < U' ' ? -1 : 1;
    }
    while (j < b.size()) {
        const char32_t y = CodePointAt(b, j);
        if (y != U' ')
            return y < U' ' ? 1 : -1;
    }
    return 0;
}

// NULL sorts before every other value, matching the NULLS FIRST in each ORDER BY item. Integers
// with different scales are compared by value, so 150 at scale 2 ties with 15 at scale 1 (both are
// 1.5).
int CompareKeyValue(const TKeyValue& a, const TKeyValue& b)
{
    using K = TKeyValue::TKind;
    if (a.Kind == K::Null || b.Kind == K::Null)
        return Sign(a.Kind != K::Null, b.Kind != K::Null);
    if (a.Kind == b.Kind) {
        switch (a.Kind) {
        case K::Integer:
            if (a.Scale == b.Scale)
                return Sign(a.Integer, b.Integer);
            return Sign(static_cast<long double>(a.Integer) / std::pow(10.0L, a.Scale),
                        static_cast<long double>(b.Integer) / std::pow(10.0L, b.Scale));
        case K::Float: return Sign(a.Float, b.Float);
        case K::Time: return Sign(a.Integer, b.Integer);
        case K::Text: return ComparePadSpace(a.Text, b.Text);
        case K::Null: return 0;
        }
    }
    // Different kinds in one key position: numbers by value, the rest by kind.
    const auto number = [](const TKeyValue& v) {
        return v.Kind == K::Float ? static_cast<long double>(v.Float)
                                  : static_cast<long double>(v.Integer) / std::pow(10.0L, v.Scale);
    };
    if ((a.Kind == K::Integer || a.Kind == K::Float) && (b.Kind == K::Integer || b.Kind == K::Float))
        return Sign(number(a), number(b));
    // Kinds that are not both numbers order by their enum position: Null, Integer, Float, Time,
    // Text.
    return Sign(static_cast<int>(a.Kind), static_cast<int>(b.Kind));
}

// A shorter key that ties on every shared position sorts first. Two empty keys tie, so a table
// that has no order items becomes one tie group.
int CompareKeys(const std::vector<TKeyValue>& a, const std::vector<TKeyValue>& b)
{
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (const int c = CompareKeyValue(a[i], b[i]))
            return c;
    return Sign(a.size(), b.size());
}

// Unlike CompareKeyValue, text must match character for character, so "A" and "A " tie but are not
// the same. Mixed numeric kinds count as the same only when their values are equal.
bool SameKeyValue(const TKeyValue& a, const TKeyValue& b)
{
    using K = TKeyValue::TKind;
    if (a.Kind != b.Kind)
        return a.Kind != K::Null && b.Kind != K::Null && CompareKeyValue(a, b) == 0 && a.Kind != K::Text &&
               b.Kind != K::Text;
    switch (a.Kind) {
    case K::Null: return true;
    case K::Integer: return a.Scale == b.Scale ? a.Integer == b.Integer : CompareKeyValue(a, b) == 0;
    case K::Float: return a.Float == b.Float;
    case K::Time: return a.Integer == b.Integer;
    case K::Text: return a.Text == b.Text;
    }
    return false;
}

// A text column must have a known length no greater than kMaxUtf8Characters, so that OrderItem's
// cast to a UTF8 VARCHAR of that length is accepted.
bool Orderable(const TColumn& column)
{
    const TColumnType& type = column.Type;
    if (type.IsBlob() || type.IsArray() || type.Computed)
        return false;
    if (type.IsText())
        return type.CharacterLength >= 0 && type.CharacterLength <= kMaxUtf8Characters;
    return true;
}

QString OrderItem(const TColumn& column, const TSideReading& side)
{
    const QString name = QuoteIdentifier(column.Name);
    const QString nullsFirst = QStringLiteral(" NULLS FIRST");
    if (!column.Type.IsText())
        return name + nullsFirst;
    const int charset = column.Type.CharsetId;
    // Bytes widen one to a character, so their order is that of the bytes.
    if (charset == kCharsetIdOctets)
        return name + nullsFirst;
    // A length of zero is raised to 1 so that the VARCHAR in the cast stays valid.
    const QString length = QString::number(std::max(column.Type.CharacterLength, 1));
    const auto toUtf8 = [&length](const QString& expression) {
        return QStringLiteral("CAST(%1 AS VARCHAR(%2) CHARACTER SET UTF8) COLLATE UTF8").arg(expression, length);
    };
    if (charset == kCharsetIdUtf8)
        return name + QStringLiteral(" COLLATE UTF8") + nullsFirst;
    // Reinterprets the stored bytes in the set named `set`: first as OCTETS, then as that set, and
    // finally as UTF8 under its binary collation.
    const auto reread = [&](const QString& set) {
        return toUtf8(
                   QStringLiteral("CAST(CAST(%1 AS VARCHAR(%2) CHARACTER SET OCTETS) AS VARCHAR(%2) CHARACTER SET %3)")
                       .arg(name, length, set)) +
               nullsFirst;
    };
    // ISO8859_1 is read as WIN1252 (FbCharsets.h).
    if (charset == kCsLatin1)
        return reread(QStringLiteral("WIN1252"));
    // Any other declared set is cast to UTF8 directly, which gives the order of code points.
    if (charset != kCharsetIdNone && charset >= 0)
        return toUtf8(name) + nullsFirst;
    // NONE compares its bytes, which is code point order for UTF-8 text; a
    // single-byte set's text is reread in that set first.
    static const QRegularExpression plain(QStringLiteral("^[A-Z][A-Z0-9_]*$"));
    // Only a name made of uppercase letters, digits and underscores is placed into the SQL.
    // Multi-byte NONE text, or any other name, is ordered by its raw bytes.
    if (!side.NoneSingleByte || !plain.match(side.NoneCharset).hasMatch())
        return name + nullsFirst;
    return reread(side.NoneCharset == QLatin1String("ISO8859_1") ? QStringLiteral("WIN1252") : side.NoneCharset);
}

} // namespace recodex
