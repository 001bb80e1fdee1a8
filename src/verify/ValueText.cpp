/*
 * Turns field values and raw text or bytes into the one-line form the reports print. ShownValueOf
 * sorts a field by its data type into binary, quoted text or other, and reads its string unless it
 * is null. Every public function ends in Excerpt. Excerpt frames the value as x'…' hex, as '…'
 * with marks, or bare, cuts it to a window, and adds how much of the whole it shows.
 * DifferenceExcerpts uses one window start for both values, so the first place where they differ
 * shows on each side.
 */
#include "verify/ValueText.h"

#include "db/FbQuery.h"
#include "verify/CheckFindings.h"

#include <algorithm>

namespace recodex {

namespace {

// Checked per UTF-16 unit: C0 controls, DEL and C1 controls, the line and paragraph separators,
// the byte order mark, the replacement character and any surrogate half.
bool NeedsMark(char16_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 || c == 0xFEFF || c == 0xFFFD ||
           (c >= 0xD800 && c <= 0xDFFF);
}

// Apostrophes are doubled as in SQL, and each marked unit becomes {U+XXXX} with at least four
// upper-case hex digits, so a tab becomes {U+0009}.
QString Marked(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A surrogate pair is one character; only a lone half is marked.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out += c;
            out += text.at(++i);
            continue;
        }
        if (c == QLatin1Char('\''))
            out += QStringLiteral("''");
        else if (NeedsMark(c.unicode()))
            out += QStringLiteral("{U+%1}").arg(QString::number(c.unicode(), 16).toUpper().rightJustified(4, u'0'));
        else
            out += c;
    }
    return out;
}

// Each character counts as one byte through its low eight bits, matching the Latin-1 widening in
// HexLiteral; the bytes 0x01 0xAB give "01AB".
QString HexOf(QStringView latin1)
{
    QString out;
    out.reserve(latin1.size() * 2);
    static const char digits[] = "0123456789ABCDEF";
    for (QChar c : latin1) {
        const auto byte = static_cast<unsigned char>(c.unicode() & 0xFF);
        out += QLatin1Char(digits[byte >> 4]);
        out += QLatin1Char(digits[byte & 15]);
    }
    return out;
}

// The value's text from `start` on, `count` characters, with its framing.
QString Excerpt(const TShownValue& value, qsizetype start, qsizetype count)
{
    if (value.Null)
        return QStringLiteral("NULL");
    const qsizetype total = value.Text.size();
    // The clamp keeps total - start from going negative, so a start past the end yields an empty
    // part instead of a negative count.
    start = std::clamp<qsizetype>(start, 0, total);
    count = std::min(count, total - start);
    const QStringView part = QStringView(value.Text).mid(start, count);
    // True when anything is left out on either side; each ellipsis marks the side that was cut.
    const bool cut = start > 0 || start + count < total;
    QString body;
    if (value.Binary)
        body = QStringLiteral("x'") + (start > 0 ? QStringLiteral("…") : QString()) + HexOf(part) +
               (start + count < total ? QStringLiteral("…") : QString()) + QLatin1Char('\'');
    else if (value.Quoted)
        body = QLatin1Char('\'') + (start > 0 ? QStringLiteral("…") : QString()) + Marked(part) +
               (start + count < total ? QStringLiteral("…") : QString()) + QLatin1Char('\'');
    else
        body = part.toString();
    // With 500 characters, start 100 and count 200, the suffix is " (from 101, 200 of 500
    // characters)", giving the start 1-based; a cut from 0 shows only "200 of 500".
    if (cut)
        body += QStringLiteral(" (%1 of %2 %3)")
                    .arg(start > 0 ? QStringLiteral("from %1, %2").arg(Number(start + 1), Number(count))
                                   : Number(count),
                         Number(total), value.Binary ? QStringLiteral("bytes") : QStringLiteral("characters"));
    return body;
}

} // namespace

TShownValue ShownValueOf(const TFbField& field)
{
    TShownValue value;
    value.Null = field.IsNull();
    // Numbers, dates and every other type fall through with both flags false, so they show bare as
    // AsString gives them.
    switch (field.DataType()) {
    case ftBytes:
    case ftVarBytes:
    case ftBlob: value.Binary = true; break;
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftMemo:
    case ftWideMemo: value.Quoted = true; break;
    default: break;
    }
    if (!value.Null)
        value.Text = field.AsString();
    return value;
}

QString DisplayValue(const TFbField& field) { return Display(ShownValueOf(field)); }

QString QuotedText(const QString& text, int maxCharacters)
{
    TShownValue value;
    value.Text = text;
    value.Quoted = true;
    return Display(value, maxCharacters);
}

QString HexLiteral(const QByteArray& bytes, int maxBytes)
{
    TShownValue value;
    // fromLatin1 widens each byte to one character, and HexOf takes it back through the low eight
    // bits.
    value.Text = QString::fromLatin1(bytes);
    value.Binary = true;
    return Display(value, maxBytes);
}

QString Display(const TShownValue& value, int maxCharacters) { return Excerpt(value, 0, maxCharacters); }

std::pair<QString, QString> DifferenceExcerpts(const TShownValue& original, const TShownValue& converted,
                                               int maxCharacters)
{
    // A window is needed only when neither side is null and at least one is longer than the limit;
    // otherwise both start at 0.
    if (original.Null || converted.Null ||
        (original.Text.size() <= maxCharacters && converted.Text.size() <= maxCharacters))
        return {Display(original, maxCharacters), Display(converted, maxCharacters)};
    const qsizetype common = std::min(original.Text.size(), converted.Text.size());
    qsizetype first = 0;
    while (first < common && original.Text.at(first) == converted.Text.at(first))
        ++first;
    // Some context before the first difference, the rest after it.
    const qsizetype start = std::max<qsizetype>(0, first - maxCharacters / 4);
    return {Excerpt(original, start, maxCharacters), Excerpt(converted, start, maxCharacters)};
}

} // namespace recodex
