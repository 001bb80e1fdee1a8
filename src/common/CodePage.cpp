/*
 * Creates and caches one AnsiCodec per Windows code page and converts bytes of that page to and
 * from text. The constructor looks the number up in a fixed table to get Qt's name and whether the
 * page is single-byte, then checks that the platform can convert it. For a single-byte page it
 * decodes each of the 256 bytes once into toUnicode_ and inverts that into a reverse table, so
 * decode and encode become plain lookups. Multi-byte pages go through CodePageDecoder and
 * encodeToCodePage on every call. The rest maps encoding names and locales to code page numbers.
 */
#include "common/CodePage.h"

#include "common/CodePageConverter.h"
#include "common/Error.h"
#include "common/PlatformCodePage.h"

#include <QHash>
#include <QMutex>

#include <array>
#include <map>
#include <utility>

namespace recodex {

namespace {

// One row of kCodePages; singleByte chooses between the table path and the converter path in
// AnsiCodec.
struct CodePageInfo {
    int codePage;
    const char* qtName;
    bool singleByte;
};

// The Windows ANSI code pages, named as Qt's ICU backend knows them, and the
// other Windows code pages in which Firebird's character sets hold their text
// (DOS, ISO 8859, KOI8, EUC-JP, GB18030), by their Windows numbers.
constexpr CodePageInfo kCodePages[] = {
    {874, "windows-874", true},   {1250, "windows-1250", true}, {1251, "windows-1251", true},
    {1252, "windows-1252", true}, {1253, "windows-1253", true}, {1254, "windows-1254", true},
    {1255, "windows-1255", true}, {1256, "windows-1256", true}, {1257, "windows-1257", true},
    {1258, "windows-1258", true}, {28591, "ISO-8859-1", true},  {932, "windows-31j", false},
    {936, "GBK", false},          {949, "windows-949", false},  {950, "windows-950", false},
    {65001, "UTF-8", false},      {437, "IBM437", true},        {737, "IBM737", true},
    {775, "IBM775", true},        {850, "IBM850", true},        {852, "IBM852", true},
    {857, "IBM857", true},        {858, "IBM858", true},        {860, "IBM860", true},
    {861, "IBM861", true},        {862, "IBM862", true},        {863, "IBM863", true},
    {864, "IBM864", true},        {865, "IBM865", true},        {866, "IBM866", true},
    {869, "IBM869", true},        {20127, "US-ASCII", true},    {20866, "KOI8-R", true},
    {21866, "KOI8-U", true},      {28592, "ISO-8859-2", true},  {28593, "ISO-8859-3", true},
    {28594, "ISO-8859-4", true},  {28595, "ISO-8859-5", true},  {28596, "ISO-8859-6", true},
    {28597, "ISO-8859-7", true},  {28598, "ISO-8859-8", true},  {28599, "ISO-8859-9", true},
    {28603, "ISO-8859-13", true}, {20932, "EUC-JP", false},     {54936, "GB18030", false},
};

// Linear scan of the fixed table; a number missing from it gives nullptr, which the constructor
// turns into an Error.
const CodePageInfo* findCodePage(int codePage)
{
    for (const auto& info : kCodePages)
        if (info.codePage == codePage)
            return &info;
    return nullptr;
}

} // namespace

// Indexed by UTF-16 unit, so it holds 65536 entries of two bytes (128 KiB); it is allocated only
// for single-byte pages, and storing byte + 1 keeps 0 free, so byte 0x00 is stored as 1.
struct AnsiCodec::Reverse {
    // Unicode code unit -> byte + 1; 0 means the code page cannot hold it.
    std::array<quint16, 65536> fromUnicode{};
};

AnsiCodec::AnsiCodec(int codePage) : codePage_(codePage)
{
    const CodePageInfo* info = findCodePage(codePage);
    if (!info)
        throw Error(QStringLiteral("Unsupported ANSI code page: %1").arg(codePage));
    name_ = info->qtName;
    singleByte_ = info->singleByte;
    // Throws when the platform cannot convert the code page.
    (void)decoder();
    if (!singleByte_)
        return;

    reverse_ = std::make_unique<Reverse>();
    // Decodes each byte on its own; any result other than exactly one UTF-16 unit is handled like
    // an undefined byte.
    for (int b = 0; b < 256; ++b) {
        const char byte = static_cast<char>(b);
        const QString one = decoder().decode(QByteArrayView(&byte, 1));
        char16_t unit = one.size() == 1 ? one.at(0).unicode() : u'\uFFFD';
        // Bytes the code page leaves undefined: Windows passes them through to
        // the code point of the same number (0x81 -> U+0081 in 1252).
        if (unit == u'\uFFFD' || (unit == u'\x1A' && b != 0x1A))
            unit = static_cast<char16_t>(b);
        // Each byte now maps to exactly one unit, so decoded text has as many units as the input
        // has bytes.
        toUnicode_[b] = unit;
    }
    // Fill in reverse so that the lowest byte wins where two bytes share a code point.
    for (int b = 255; b >= 0; --b)
        reverse_->fromUnicode[toUnicode_[b]] = static_cast<quint16>(b + 1);
}

AnsiCodec::~AnsiCodec() = default;

// Builds each codec once under the mutex and returns references that stay valid for the life of
// the process, since std::map nodes do not move. When the constructor throws, the erase removes
// the empty slot, so a later call tries again instead of returning a null reference.
const AnsiCodec& AnsiCodec::forCodePage(int codePage)
{
    static QMutex mutex;
    static std::map<int, std::unique_ptr<AnsiCodec>> codecs;
    QMutexLocker lock(&mutex);
    auto& slot = codecs[codePage];
    if (!slot) {
        try {
            slot.reset(new AnsiCodec(codePage));
        } catch (...) {
            codecs.erase(codePage);
            throw;
        }
    }
    return *slot;
}

const AnsiCodec& AnsiCodec::system()
{
    // If forCodePage throws, the static is left uninitialized and the next call tries again; once
    // bound, the codec stays fixed for the process.
    static const AnsiCodec& codec = forCodePage(systemAnsiCodePage());
    return codec;
}

CodePageDecoder AnsiCodec::decoder(CodePageDecoder::Input input) const
{
    return CodePageDecoder(codePage_, name_, input);
}

QString AnsiCodec::decode(QByteArrayView bytes) const
{
    if (!singleByte_) {
        // A sequence cut short at the end is a character lost (U+FFFD), not dropped.
        return decoder(CodePageDecoder::Input::Whole).decode(bytes);
    }
    // Single-byte path: one output unit per input byte, so the string is sized up front and filled
    // by table lookup, with no decoder state carried between calls.
    QString text(bytes.size(), Qt::Uninitialized);
    auto* out = reinterpret_cast<char16_t*>(text.data());
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    for (qsizetype i = 0, n = bytes.size(); i < n; ++i)
        out[i] = toUnicode_[in[i]];
    return text;
}

void AnsiCodec::decodeInto(QByteArrayView bytes, QString& out) const
{
    if (!singleByte_) {
        out = decode(bytes);
        return;
    }
    // Sizing out to the byte count lets a QString reused from row to row keep its buffer instead
    // of allocating per value.
    out.resize(bytes.size());
    auto* o = reinterpret_cast<char16_t*>(out.data());
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    for (qsizetype i = 0, n = bytes.size(); i < n; ++i)
        o[i] = toUnicode_[in[i]];
}

QByteArray AnsiCodec::encode(QStringView text) const
{
    if (singleByte_) {
        QByteArray bytes(text.size(), Qt::Uninitialized);
        char* out = bytes.data();
        const char16_t* in = text.utf16();
        for (qsizetype i = 0, n = text.size(); i < n; ++i) {
            // Units the reverse table never filled read 0 and become '?'; a character outside the
            // BMP is two units and so writes two bytes.
            const quint16 mapped = reverse_->fromUnicode[in[i]];
            out[i] = mapped ? static_cast<char>(mapped - 1) : '?';
        }
        return bytes;
    }
    QByteArray bytes = encodeToCodePage(codePage_, name_, text);
    // Round-trip check: if decoding gives back the input, every character converted and the
    // whole-string result stands.
    if (decode(bytes) == text)
        return bytes;
    // Some character did not survive: the converter wrote its own substitute
    // (ICU 0x1A or a code-page-specific one, Windows its default character).
    // Windows' own conversion of text writes "?" instead, so redo it one code
    // point at a time, keeping only what converts back to itself.
    bytes.clear();
    for (qsizetype i = 0; i < text.size();) {
        // A surrogate pair is converted as one code point; a high surrogate at the very end, or a
        // lone low surrogate, goes alone through the same check.
        const qsizetype len = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QStringView one = text.sliced(i, len);
        QByteArray piece = encodeToCodePage(codePage_, name_, one);
        // This gives one "?" per code point the page lacks, so a three-character text with one
        // unconvertible character in the middle yields the two convertible pieces around a single
        // "?".
        if (decode(piece) != one)
            piece = "?";
        bytes += piece;
        i += len;
    }
    return bytes;
}

// Lowers ASCII case, then tries the alias list for an exact match, then the prefixes: "cp1251" and
// "windows-1251" both give 1251, and "ibm866" gives 866.
int codePageForName(QByteArrayView name)
{
    const QByteArray lower = name.toByteArray().toLower();
    // The names Windows programs give their code pages besides the numbered ones.
    static const std::pair<const char*, int> kNames[] = {
        {"shift_jis", 932},  {"sjis", 932},    {"windows-31j", 932},    {"gbk", 936},      {"gb2312", 936},
        {"big5", 950},       {"euc-kr", 949},  {"ks_c_5601-1987", 949}, {"koi8-r", 20866}, {"koi8-u", 21866},
        {"us-ascii", 20127}, {"utf-8", 65001}, {"latin1", 28591},       {"euc-jp", 20932}, {"gb18030", 54936},
    };
    for (const auto& [known, number] : kNames)
        if (lower == known)
            return number;
    // The text after a prefix must parse whole as a positive integer: "cp" alone, "cp-5" and
    // "cp12x" all give 0.
    const auto numberAfter = [&lower](qsizetype start) {
        bool ok = false;
        const int number = lower.mid(start).toInt(&ok);
        return ok && number > 0 ? number : 0;
    };
    // The first prefix that matches decides the result, so a malformed number after it returns 0
    // without trying any other rule.
    for (const char* prefix : {"windows-", "cp", "ibm"})
        if (lower.startsWith(prefix))
            return numberAfter(qsizetype(qstrlen(prefix)));
    if (lower.startsWith("iso-8859-")) {
        // The 9 is the length of "iso-8859-"; "iso-8859-5" gives 28590 + 5 = 28595, and a part
        // outside 1..16, such as 17, gives 0.
        const int part = numberAfter(9);
        return part >= 1 && part <= 16 ? 28590 + part : 0;
    }
    return 0;
}

std::optional<CodePageDecoder> decoderForName(QByteArrayView name, CodePageDecoder::Input input)
{
    try {
        // A name with no known number passes 0 and is still tried by its name; only an Error
        // thrown by the decoder's constructor becomes nullopt.
        return CodePageDecoder(codePageForName(name), name.toByteArray(), input);
    } catch (const Error&) {
        return std::nullopt;
    }
}

// Chooses by language first, then by script or territory where one language uses two pages:
// Serbian in Latin script gives 1250 and otherwise 1251; Chinese with no script gives 950 for
// Taiwan, Hong Kong and Macao and 936 elsewhere; any language not listed gives 1252.
int ansiCodePageForLocale(const QLocale& locale)
{
    switch (locale.language()) {
    case QLocale::Czech:
    case QLocale::Polish:
    case QLocale::Slovak:
    case QLocale::Slovenian:
    case QLocale::Hungarian:
    case QLocale::Croatian:
    case QLocale::Romanian:
    case QLocale::Albanian:
    // The script test sends a Cyrillic-script locale of these languages, such as Bosnian, to 1251.
    case QLocale::Bosnian: return locale.script() == QLocale::CyrillicScript ? 1251 : 1250;
    case QLocale::Serbian: return locale.script() == QLocale::LatinScript ? 1250 : 1251;
    case QLocale::Russian:
    case QLocale::Ukrainian:
    case QLocale::Belarusian:
    case QLocale::Bulgarian:
    case QLocale::Macedonian:
    case QLocale::Kazakh:
    case QLocale::Kyrgyz:
    case QLocale::Tatar:
    case QLocale::Mongolian:
    case QLocale::Tajik:
    case QLocale::Bashkir: return 1251;
    case QLocale::Greek: return 1253;
    case QLocale::Turkish:
    case QLocale::Azerbaijani:
    case QLocale::Uzbek: return locale.script() == QLocale::CyrillicScript ? 1251 : 1254;
    case QLocale::Hebrew:
    case QLocale::Yiddish: return 1255;
    case QLocale::Arabic:
    case QLocale::Persian:
    case QLocale::Urdu:
    case QLocale::Pashto:
    case QLocale::Sindhi:
    case QLocale::Uyghur: return 1256;
    case QLocale::Estonian:
    case QLocale::Latvian:
    case QLocale::Lithuanian: return 1257;
    case QLocale::Vietnamese: return 1258;
    case QLocale::Thai: return 874;
    case QLocale::Japanese: return 932;
    case QLocale::Chinese:
        if (locale.script() == QLocale::TraditionalChineseScript)
            return 950;
        if (locale.script() == QLocale::SimplifiedChineseScript)
            return 936;
        return locale.territory() == QLocale::Taiwan || locale.territory() == QLocale::HongKong ||
                       locale.territory() == QLocale::Macao
                   ? 950
                   : 936;
    case QLocale::Korean: return 949;
    default: return 1252;
    }
}

int systemAnsiCodePage()
{
    // A function-local static, so even concurrent first calls ask platformAnsiCodePage() only
    // once.
    static const int codePage = platformAnsiCodePage();
    return codePage;
}

} // namespace recodex
