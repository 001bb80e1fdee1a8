/*
 * Builds character-set tables and follows one stored value's bytes through the conversion's
 * reading and writing steps to find the values that will not come through. FromEngine sorts a set
 * by its name; for a single-byte set it asks the engine for each byte's code point through
 * ReadRange, and SingleByte then builds a sorted reverse table that FromUnicode searches.
 * TTextPath works out once which bytes its single-byte reader defines. Follow then combines that
 * table, a UTF-8 test and, for text kept in its set, the declared table's reverse lookup into a
 * bit mask of faults. The declared table is held by reference, so it must outlive the path.
 */
#include "verify/TextPath.h"

#include "common/CodePage.h"
#include "common/Error.h"
#include "common/Utf8Text.h"
#include "db/FbConnection.h"
#include "db/FbQuery.h"

#include <QRegularExpression>

#include <algorithm>

namespace recodex {

namespace {

// The engine's code point for each byte of [from, to) in one statement; on a
// refusal the range is halved until the refused bytes stand alone.
void ReadRange(TFbConnection& db, const QString& name, int from, int to, std::array<int, 256>& table)
{
    // One cast column per byte lets a whole range cost a single statement; the byte is written as
    // two zero-padded hex digits, e.g. 10 becomes x'0a'.
    QStringList columns;
    for (int b = from; b < to; ++b)
        columns << QStringLiteral("cast(cast(x'%1' as varchar(1) character set octets) as varchar(1) character set %2)")
                       .arg(b, 2, 16, QLatin1Char('0'))
                       .arg(name);
    TFbQuery query(db);
    query.SetParamCheck(false);
    query.SQL() << QStringLiteral("select ") + columns.join(QStringLiteral(", ")) +
                       QStringLiteral(" from RDB$DATABASE");
    try {
        query.ExecSQL();
        for (int b = from; b < to; ++b) {
            const QString text = query.Fields(b - from).AsString();
            // An empty result is stored as 0, the same as U+0000, so SingleByte treats any byte
            // but 0 that gives it as holding nothing.
            table[b] = text.isEmpty() ? 0 : static_cast<int>(text.toUcs4().value(0));
        }
        query.Close();
    } catch (const Error&) {
        query.Close();
        // A single refused byte is marked -1, and a wider range is split in two. For one bad byte
        // in 0..256 the failing range halves eight times before that byte stands alone, while each
        // sibling half reads in one statement.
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

TCharsetTable TCharsetTable::Named(const QString& name, int bytesPerCharacter)
{
    TCharsetTable table;
    // The trimmed upper-case name is matched against the known sets and, in FromEngine, spliced
    // into the SQL.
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
    // Each entry pairs a code point with its byte. Bytes that hold nothing get 0xFFFFFFFF, which
    // sorts them to the end where no code point matches them. Byte 0 keeps code point 0, so U+0000
    // maps back to byte 0.
    auto reverse = std::make_shared<std::array<std::pair<char32_t, unsigned char>, 256>>();
    for (int b = 0; b < 256; ++b) {
        // Refused bytes and bytes that only stand for U+0000 hold nothing.
        const bool holds = toUnicode[b] > 0 || b == 0;
        (*reverse)[b] = {holds ? static_cast<char32_t>(toUnicode[b]) : 0xFFFFFFFFu, static_cast<unsigned char>(b)};
    }
    // Pairs sort by code point, then by byte, so when several bytes give one code point
    // FromUnicode returns the lowest of them.
    std::sort(reverse->begin(), reverse->end());
    table.sortedReverse_ = std::move(reverse);
    return table;
}

TCharsetTable TCharsetTable::FromEngine(TFbConnection& utf8Connection, const QString& name, int bytesPerCharacter)
{
    TCharsetTable named = Named(name, bytesPerCharacter);
    if (named.kind_ != TKind::SingleByte)
        return named;
    // ReadRange splices the name into SQL text, so only plain identifiers pass.
    static const QRegularExpression plain(QStringLiteral("^[A-Z][A-Z0-9_]*$"));
    if (!plain.match(named.name_).hasMatch())
        throw Error(QStringLiteral("Unexpected character set name \"%1\"").arg(name));
    std::array<int, 256> toUnicode{};
    ReadRange(utf8Connection, named.name_, 0, 256, toUnicode);
    // Ends any transaction the reads left open on the connection.
    if (utf8Connection.InTransaction())
        utf8Connection.Commit();
    return SingleByte(named.name_, toUnicode);
}

int TCharsetTable::FromUnicode(char32_t codePoint) const
{
    // A table made by Named has no reverse table, so every code point gives -1.
    if (!sortedReverse_)
        return -1;
    const auto& reverse = *sortedReverse_;
    const auto found = std::lower_bound(reverse.begin(), reverse.end(),
                                        std::pair<char32_t, unsigned char>{codePoint, 0});
    return found != reverse.end() && found->first == codePoint ? found->second : -1;
}

TTextPath::TTextPath(const TCharsetTable& declared, const AnsiCodec* reader, TTextFate fate)
    : declared_(declared), reader_(reader), fate_(fate)
{
    // Only text kept in a set of kind Other makes the road unfollowable.
    followable_ = !(fate == TTextFate::KeptInItsSet && declared.Kind() == TCharsetTable::TKind::Other);
    if (reader && reader->isSingleByte()) {
        for (int b = 0; b < 256; ++b) {
            const char byte = static_cast<char>(b);
            // A fresh decoder for each byte keeps one byte's error from carrying over to the next.
            CodePageDecoder decoder = reader->decoder(CodePageDecoder::Input::Whole);
            const QString one = decoder.decode(QByteArrayView(&byte, 1));
            // No code page a text was written in gives a byte a C1 control:
            // where a decoder yields one (0x81 -> U+0081 in 1252, 0x80 in
            // ISO 8859), the text was written in another one.
            const char16_t unit = one.size() == 1 ? one.at(0).unicode() : u'\uFFFD';
            // A byte is defined only when it decodes alone, without error, to one unit that is not
            // U+FFFD, not 0x1A unless the byte itself is 0x1A, and not a C1 control in
            // U+0080..U+009F.
            readerDefined_[b] = !decoder.hasError() && unit != u'\uFFFD' && (unit != u'\x1A' || b == 0x1A) &&
                                (unit < 0x80 || unit > 0x9F);
        }
    }
}

bool TTextPath::LosesUndefined() const { return reader_ && !reader_->isSingleByte(); }

QString TTextPath::Read(QByteArrayView raw) const { return reader_ ? reader_->decode(raw) : QString::fromLatin1(raw); }

unsigned TTextPath::Follow(QByteArrayView raw) const
{
    unsigned faults = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(raw.data());
    const qsizetype n = raw.size();

    // A value read as bytes can only fail by not being UTF-8 in a converted column.
    if (!reader_) {
        // Binary text is written back as bytes; declared UTF8 it must be UTF-8.
        if (fate_ == TTextFate::Converted && !IsWellFormedUtf8(raw))
            faults |= kFaultNotInTarget;
        return faults;
    }

    // What step 2 reads.
    QString text;
    if (reader_->isSingleByte()) {
        for (qsizetype i = 0; i < n; ++i)
            if (!readerDefined_[p[i]]) {
                faults |= kFaultUndefinedInSource;
                break;
            }
        bool multiByte = false;
        // Only well-formed UTF-8 with at least one multi-byte sequence is flagged; plain ASCII
        // passes.
        if (IsWellFormedUtf8(raw, &multiByte) && multiByte)
            faults |= kFaultLooksUtf8;
        text = reader_->decode(raw);
    } else {
        // A character cut by the end of the value is lost like any other.
        CodePageDecoder decoder = reader_->decoder(CodePageDecoder::Input::Whole);
        text = decoder.decode(raw);
        if (decoder.hasError())
            faults |= kFaultUndefinedInSource;
    }
    // Flagged only when a NUL byte is stored and it also comes out of decoding as U+0000.
    if (raw.contains('\0') && text.contains(QChar(0)))
        faults |= kFaultNulCharacter;

    // What step 5 writes back.
    if (fate_ != TTextFate::KeptInItsSet || !followable_)
        return faults;
    // For a kept single-byte set, each decoded code point must have a byte in the engine's reverse
    // table; the first one without a byte is enough.
    if (declared_.Kind() == TCharsetTable::TKind::SingleByte) {
        for (char32_t cp : text.toUcs4())
            if (declared_.FromUnicode(cp) < 0) {
                faults |= kFaultNotInTarget;
                break;
            }
    }
    return faults;
}

} // namespace recodex
