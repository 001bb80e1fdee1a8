#include "verify/TextPath.h"

#include "common/CodePage.h"
#include "common/Error.h"
#include "db/FbConnection.h"
#include "db/FbQuery.h"

#include <QRegularExpression>

#include <algorithm>

namespace recodex {

namespace {

// Decodes one UTF-8 sequence at `i`; returns its length, 0 when malformed.
int Utf8Sequence(const unsigned char* p, qsizetype i, qsizetype n, char32_t& codePoint)
{
    const unsigned char lead = p[i];
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    int length = 0;
    char32_t min = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1F;
        min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0F;
        min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    if (i + length > n)
        return 0;
    for (int k = 1; k < length; ++k) {
        const unsigned char next = p[i + k];
        if ((next & 0xC0) != 0x80)
            return 0;
        codePoint = (codePoint << 6) | (next & 0x3F);
    }
    if (codePoint < min || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return 0;
    return length;
}

void AppendUtf8(QByteArray& out, char32_t cp)
{
    if (cp < 0x80) {
        out.append(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.append(static_cast<char>(0xC0 | (cp >> 6)));
        out.append(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.append(static_cast<char>(0xE0 | (cp >> 12)));
        out.append(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.append(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.append(static_cast<char>(0xF0 | (cp >> 18)));
        out.append(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.append(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.append(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// The engine's code point for each byte of [from, to) in one statement; on a
// refusal the range is halved until the refused bytes stand alone.
void ReadRange(TFbConnection& db, const QString& name, int from, int to, std::array<int, 256>& table)
{
    QStringList columns;
    for (int b = from; b < to; ++b)
        columns << QStringLiteral("cast(cast(x'%1' as varchar(1) character set octets) as varchar(1) character set %2)")
                       .arg(b, 2, 16, QLatin1Char('0'))
                       .arg(name);
    TFbQuery query(db);
    query.SetParamCheck(false);
    query.SQL() << QStringLiteral("select ") + columns.join(QStringLiteral(", ")) + QStringLiteral(" from RDB$DATABASE");
    try {
        query.ExecSQL();
        for (int b = from; b < to; ++b) {
            const QString text = query.Fields(b - from).AsString();
            table[b] = text.isEmpty() ? 0 : static_cast<int>(text.toUcs4().value(0));
        }
        query.Close();
    } catch (const Error&) {
        query.Close();
        if (to - from == 1) {
            table[from] = -1;
            return;
        }
        const int middle = (from + to) / 2;
        ReadRange(db, name, from, middle, table);
        ReadRange(db, name, middle, to, table);
    }
}

} // namespace

bool IsWellFormedUtf8(QByteArrayView bytes, bool* multiByte)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    bool multi = false;
    for (qsizetype i = 0; i < n;) {
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        char32_t cp = 0;
        const int length = Utf8Sequence(p, i, n, cp);
        if (length == 0)
            return false;
        multi = true;
        i += length;
    }
    if (multiByte)
        *multiByte = multi;
    return true;
}

TCharsetTable TCharsetTable::Named(const QString& name, int bytesPerCharacter)
{
    TCharsetTable table;
    table.name_ = name.trimmed().toUpper();
    if (table.name_ == QLatin1String("NONE"))
        table.kind_ = TKind::None;
    else if (table.name_ == QLatin1String("OCTETS") || table.name_ == QLatin1String("BINARY"))
        table.kind_ = TKind::Octets;
    else if (table.name_ == QLatin1String("UTF8") || table.name_ == QLatin1String("UNICODE_FSS"))
        table.kind_ = TKind::Utf8;
    else
        table.kind_ = bytesPerCharacter == 1 ? TKind::SingleByte : TKind::Other;
    return table;
}

TCharsetTable TCharsetTable::SingleByte(const QString& name, const std::array<int, 256>& toUnicode)
{
    TCharsetTable table;
    table.kind_ = TKind::SingleByte;
    table.name_ = name;
    table.toUnicode_ = toUnicode;
    auto reverse = std::make_shared<std::array<std::pair<char32_t, unsigned char>, 256>>();
    for (int b = 0; b < 256; ++b) {
        // Refused bytes and bytes that only stand for U+0000 hold nothing.
        const bool holds = toUnicode[b] > 0 || b == 0;
        (*reverse)[b] = {holds ? static_cast<char32_t>(toUnicode[b]) : 0xFFFFFFFFu, static_cast<unsigned char>(b)};
    }
    std::sort(reverse->begin(), reverse->end());
    table.sortedReverse_ = std::move(reverse);
    return table;
}

TCharsetTable TCharsetTable::FromEngine(TFbConnection& utf8Connection, const QString& name, int bytesPerCharacter)
{
    TCharsetTable named = Named(name, bytesPerCharacter);
    if (named.kind_ != TKind::SingleByte)
        return named;
    static const QRegularExpression plain(QStringLiteral("^[A-Z][A-Z0-9_]*$"));
    if (!plain.match(named.name_).hasMatch())
        throw Error(QStringLiteral("Unexpected character set name \"%1\"").arg(name));
    std::array<int, 256> toUnicode{};
    ReadRange(utf8Connection, named.name_, 0, 256, toUnicode);
    if (utf8Connection.InTransaction())
        utf8Connection.Commit();
    return SingleByte(named.name_, toUnicode);
}

int TCharsetTable::FromUnicode(char32_t codePoint) const
{
    if (!sortedReverse_)
        return -1;
    const auto& reverse = *sortedReverse_;
    const auto found = std::lower_bound(reverse.begin(), reverse.end(), std::pair<char32_t, unsigned char>{codePoint, 0});
    return found != reverse.end() && found->first == codePoint ? found->second : -1;
}

TTextPath::TTextPath(const TCharsetTable& source, const TCharsetTable& connection, const AnsiCodec& ansi,
                     bool converted, int targetBytes)
    : source_(source), connection_(connection), ansi_(ansi), converted_(converted), targetBytes_(targetBytes)
{
    using K = TCharsetTable::TKind;
    transliterates_ = source.Kind() != K::None && connection.Kind() != K::None && source.Name() != connection.Name()
        && source.Kind() != K::Octets && connection.Kind() != K::Octets;
    followable_ = !(transliterates_ && (source.Kind() == K::Other || connection.Kind() == K::Other));
    if (ansi.isSingleByte()) {
        for (int b = 0; b < 256; ++b) {
            const char byte = static_cast<char>(b);
            CodePageDecoder decoder = ansi.decoder();
            const QString one = decoder.decode(QByteArrayView(&byte, 1));
            // No Windows code page gives a byte a C1 control: where a decoder
            // yields one (0x81 -> U+0081 in 1252), the code page has no character.
            const char16_t unit = one.size() == 1 ? one.at(0).unicode() : u'\uFFFD';
            ansiDefined_[b] = !decoder.hasError() && unit != u'\uFFFD' && (unit != u'\x1A' || b == 0x1A)
                && (unit < 0x80 || unit > 0x9F);
        }
    }
}

unsigned TTextPath::Follow(QByteArrayView raw) const
{
    using K = TCharsetTable::TKind;
    unsigned faults = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(raw.data());
    const qsizetype n = raw.size();

    if (source_.Kind() == K::Octets) {
        // Binary text is written back as bytes; declared UTF8 it must be UTF-8.
        if (converted_ && !IsWellFormedUtf8(raw))
            faults |= kFaultNotInTarget;
        return faults;
    }

    // The declared character set.
    bool refused = false;
    if (source_.Kind() == K::SingleByte) {
        for (qsizetype i = 0; i < n; ++i) {
            if (!source_.Defined(p[i])) {
                faults |= kFaultUndefinedInSource;
                refused = refused || source_.ToUnicode(p[i]) < 0;
            }
        }
    } else if (source_.Kind() == K::Utf8 && !IsWellFormedUtf8(raw)) {
        faults |= kFaultUndefinedInSource;
        refused = true;
    }
    if (source_.Kind() == K::SingleByte || source_.Kind() == K::None) {
        bool multiByte = false;
        if (IsWellFormedUtf8(raw, &multiByte) && multiByte)
            faults |= kFaultLooksUtf8;
    }
    if (!followable_ || (refused && transliterates_))
        return faults;

    // What step 2 receives: the bytes as stored, or transliterated by the engine.
    QByteArray received;
    if (!transliterates_) {
        received = raw.toByteArray();
    } else {
        received.reserve(n);
        for (qsizetype i = 0; i < n;) {
            char32_t cp = 0;
            if (source_.Kind() == K::SingleByte) {
                cp = static_cast<char32_t>(std::max(source_.ToUnicode(p[i]), 0));
                ++i;
            } else {
                i += Utf8Sequence(p, i, n, cp);
            }
            if (connection_.Kind() == K::Utf8) {
                AppendUtf8(received, cp);
                continue;
            }
            const int byte = connection_.FromUnicode(cp);
            if (byte < 0)
                return faults | kFaultNotInConnection;
            received.append(static_cast<char>(byte));
        }
    }

    // The ANSI code page widens it.
    QString text;
    if (ansi_.isSingleByte()) {
        for (char c : received)
            if (!ansiDefined_[static_cast<unsigned char>(c)]) {
                faults |= kFaultInvalidInAnsi;
                break;
            }
        text = ansi_.decode(received);
    } else {
        CodePageDecoder decoder = ansi_.decoder();
        text = decoder.decode(received);
        if (decoder.hasError() || decoder.pendingBytes() > 0)
            faults |= kFaultInvalidInAnsi;
    }
    // U+0000 made from undefined bytes is that fault's; this one is for NULs stored as such.
    if (raw.contains('\0') && text.contains(QChar(0)))
        faults |= kFaultNulCharacter;

    // Step 5 writes it back: into UTF8, or into the column's own character set.
    if (converted_)
        return faults;
    if (source_.Kind() == K::SingleByte) {
        for (char32_t cp : text.toUcs4())
            if (source_.FromUnicode(cp) < 0) {
                faults |= kFaultNotInTarget;
                break;
            }
    } else if (source_.Kind() == K::None && targetBytes_ > 0 && text.toUtf8().size() > targetBytes_) {
        faults |= kFaultTooLongForTarget;
    }
    return faults;
}

} // namespace recodex
