// The lexer's scanner, tables and block reader; see Parser.h.
#include "script/Parser.h"

#include "common/CodePage.h"
#include "common/Error.h"

#include <QIODevice>
#include <QLocale>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

namespace recodex {

namespace {

// Gives access to the pending-byte count of a stateful decoder, so that the
// end of a stream can tell a sequence cut by the end of the data.
class BlockDecoder : public QStringDecoder {
public:
    using QStringDecoder::QStringDecoder;
    qsizetype pendingBytes() const { return state.remainingChars; }
};

// Only the ASCII letters a to z are folded; every other code unit, including non-ASCII letters,
// passes unchanged. For example, u'q' (0x71) becomes 0x51, 'Q'.
char16_t asciiUpper(char16_t c) { return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c; }

// Orders two strings by their ASCII-upper-cased UTF-16 code units, so "asc" and "ASC" compare
// equal. A string that is a prefix of the other sorts first.
int compareUpper(const QString& a, const QString& b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = asciiUpper(a[i].unicode());
        const char16_t y = asciiUpper(b[i].unicode());
        if (x != y)
            return x < y ? -1 : 1;
    }
    // All shared characters are equal, so the shorter string is the smaller one. For example, "AS"
    // against "ASC" gives -1.
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// The first quote, CR or LF in [p, end), or end. Literals are most of a data
// script, so four characters are tested at a time: (v - n) & ~v has a
// 16-bit lane's top bit set when that lane of v is below n; a lane above
// such a one may be flagged too, through the borrow, but the lowest flagged
// lane is exact. Lanes equal to the quote or below U+000E are flagged, and
// the few control characters among them other than CR and LF are stepped over.
const char16_t* findQuoteOrBreak(const char16_t* p, const char16_t* end, char16_t quote)
{
    // ones has a 1 in each 16-bit lane and tops has the high bit of each lane; multiplying ones by
    // a character repeats that character in all four lanes.
    constexpr std::uint64_t ones = 0x0001000100010001u;
    constexpr std::uint64_t tops = 0x8000800080008000u;
    const std::uint64_t q = ones * quote;
    for (;;) {
        while (end - p >= 4) {
            std::uint64_t v;
            std::memcpy(&v, p, sizeof v);
            const std::uint64_t eq = v ^ q;
            // A lane of eq is zero exactly where v holds the quote, and the first term flags it.
            // For example, with quote U+0027 in that lane, 0 - 1 borrows to 0xFFFF and ~0 keeps
            // the top bit. The second term flags lanes below U+000E.
            const std::uint64_t hits = (((eq - ones) & ~eq) | ((v - ones * 0x0E) & ~v)) & tops;
            if (hits) {
                // Memory order is lane order on a little-endian machine only.
                if constexpr (std::endian::native == std::endian::little)
                    p += std::countr_zero(hits) / 16;
                // The scalar loop below then finds the exact character. On a little-endian machine
                // p already points at the lowest flagged lane; otherwise it points at the first of
                // the four.
                break;
            }
            p += 4;
        }
        // Handles the last one to three characters and the group just flagged, stopping at the
        // quote or at any character below U+000E.
        while (p < end && *p != quote && *p >= 0x0E)
            ++p;
        // Reaching end means no closing quote or line break lies in the range, and end is
        // returned, so callers test for end before reading *p.
        if (p == end || *p == quote || *p == u'\r' || *p == u'\n')
            return p;
        // A tab or another low control character is part of the literal; scanning resumes with the
        // word-at-a-time loop after it.
        ++p; // another control character
    }
}

// Builds one bitmask of classes for each ASCII code; every code not listed keeps zero, which
// UpdateFirstActions and ScanAcrossBlocks treat as unknown.
TCharClassTable makeNeutralClasses()
{
    TCharClassTable t{};
    for (char16_t c : {u'\t', u'\n', u'\r', u' '})
        t[c] |= ccBlank;
    for (char16_t c = u'A'; c <= u'Z'; ++c)
        t[c] |= ccWord;
    for (char16_t c = u'a'; c <= u'z'; ++c)
        t[c] |= ccWord;
    t[u'_'] |= ccWord;
    // Digits are kept out of every punctuation range below, so a digit has only the ccDigit class.
    for (char16_t c = u'0'; c <= u'9'; ++c)
        t[c] |= ccDigit;
    auto punct = [&t](char16_t from, char16_t to) {
        for (char16_t c = from; c <= to; ++c)
            t[c] |= ccPunctuation;
    };
    // The ranges skip the digits, the letters and '_' (0x5F), so '_' is a word character only.
    // Both quotes fall in the first range and carry ccPunctuation, which the quote test in
    // ScanAcrossBlocks needs.
    punct(0x21, 0x2F);
    punct(0x3A, 0x40);
    punct(0x5B, 0x5E);
    punct(0x60, 0x60);
    punct(0x7B, 0x7F);
    t[u'"'] |= ccLiteralQuote;
    t[u'\''] |= ccLiteralQuote;
    return t;
}

const TCharClassTable& neutralClasses()
{
    // Built once, on the first call, and shared by every parser afterwards.
    static const TCharClassTable table = makeNeutralClasses();
    return table;
}

const TCharClassTable& sqlClasses()
{
    // Starts from the neutral classes. In SQL, '#' and '$' may begin a word, and a double-quoted
    // run becomes a quoted name (TokenIdent) instead of a string literal.
    static const TCharClassTable table = [] {
        TCharClassTable t = makeNeutralClasses();
        t[u'#'] |= ccWord;
        t[u'$'] |= ccWord;
        // The double quote keeps ccPunctuation and swaps only its quote kind; apostrophes stay
        // literal quotes.
        t[u'"'] = std::uint8_t((t[u'"'] & ~ccLiteralQuote) | ccNameQuote);
        return t;
    }();
    return table;
}

} // namespace

// ---------------------------------------------------------------- TLexemList

TLexemList::TLexemList(std::initializer_list<std::pair<const char*, int>> entries)
{
    // Texts are taken as Latin-1. The entries are sorted and indexed once, in build, so every
    // lookup relies on the order build sets.
    for (const auto& [text, code] : entries)
        entries_.push_back({QString::fromLatin1(text), code});
    build();
}

// Copies the base entries and appends the new ones; duplicate texts are kept. Because the sort is
// stable, a base entry comes before an added entry with the same text.
TLexemList::TLexemList(const TLexemList& base, std::initializer_list<std::pair<const char*, int>> more)
    : entries_(base.entries_)
{
    for (const auto& [text, code] : more)
        entries_.push_back({QString::fromLatin1(text), code});
    build();
}

void TLexemList::build()
{
    // The order is case-insensitive through compareUpper, and the binary search in findLong
    // depends on it.
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const Entry& a, const Entry& b) { return compareUpper(a.text, b.text) < 0; });
    maxLength_ = 0;
    for (const Entry& e : entries_)
        maxLength_ = std::max(maxLength_, int(e.text.size()));
    // byLength_[n] lists, in sorted order, the indexes of the entries whose text has n characters;
    // index 0 is for empty texts.
    byLength_.assign(size_t(maxLength_) + 1, {});
    for (size_t i = 0; i < entries_.size(); ++i)
        byLength_[size_t(entries_[i].text.size())].push_back(int(i));
    singleChar_.fill(0);
    // Stores index + 1 so that zero means no entry. Walking backwards lets the earliest entry
    // overwrite later ones.
    for (size_t i = entries_.size(); i-- > 0;) // the first entry of a text wins
        if (entries_[i].text.size() == 1 && entries_[i].text[0].unicode() < 128)
            singleChar_[entries_[i].text[0].unicode()] = std::uint16_t(i + 1);
    // firstCharStart_[n][c] is the first position in byLength_[n] whose entry begins with a
    // character at or above c. For c from 0 to 128, the range from [c] to [c + 1] holds the texts
    // of length n that begin with c. For example, with AND, NOT and OR, the length-3 list is AND,
    // NOT, and N spans positions 1 to 2.
    firstCharStart_.assign(byLength_.size(), {});
    for (size_t len = 1; len < byLength_.size(); ++len) {
        const std::vector<int>& list = byLength_[len];
        auto& starts = firstCharStart_[len];
        size_t at = 0;
        for (int c = 0; c <= 128; ++c) {
            // entries are sorted, so those with first character c are contiguous
            while (at < list.size() && entries_[size_t(list[at])].text[0].unicode() < c)
                ++at;
            starts[size_t(c)] = std::uint16_t(at);
        }
    }

    // Grouped by the entry's own first character: a candidate's is upper
    // case, so an entry that is not never matches, as in the binary search.
    grouped_.clear();
    // Only lengths 2 up to 16 are grouped. Each length's groups fill a slice of grouped_, with
    // starts[128] marking that slice's end.
    groupStart_.assign(size_t(std::min(maxLength_, 16)) + 1, {});
    for (size_t len = 2; len < groupStart_.size(); ++len) {
        auto& starts = groupStart_[len];
        // Within a group, entries keep their sorted order, so findGrouped returns the first
        // matching entry.
        for (int c = 0; c < 128; ++c) {
            starts[size_t(c)] = std::uint32_t(grouped_.size());
            for (const int at : byLength_[len])
                if (entries_[size_t(at)].text[0].unicode() == c)
                    grouped_.push_back(at);
        }
        starts[128] = std::uint32_t(grouped_.size());
    }
}

// The length must lie within the grouped lengths, since groupStart_ is indexed without a check.
// The first character selects the group; the rest is compared one character at a time against the
// entry text.
int TLexemList::findGrouped(const QChar* text, qsizetype length, const QString** found) const
{
    const char16_t first = upper(text[0].unicode());
    if (first >= 128)
        return 0;
    const auto& starts = groupStart_[size_t(length)];
    for (std::uint32_t k = starts[first], hi = starts[first + 1u]; k < hi; ++k) {
        const Entry& e = entries_[size_t(grouped_[k])];
        const QChar* const t = e.text.constData();
        qsizetype i = 1;
        // Stops at the first mismatch; i reaching length means every character matched.
        while (i < length && upper(text[i].unicode()) == t[i].unicode())
            ++i;
        if (i == length) {
            if (found)
                *found = &e.text;
            return e.code;
        }
    }
    return 0;
}

// The length must not exceed maxLength, because byLength_ is indexed before any check. Inputs
// longer than 64 characters, or beginning with a non-ASCII character, find nothing.
int TLexemList::findLong(const QChar* text, qsizetype length, const QString** found) const
{
    const std::vector<int>& candidates = byLength_[size_t(length)];
    if (candidates.empty())
        return 0;
    // The one short upper-cased copy a lookup costs; kept on the stack.
    char16_t upper[64];
    if (length > qsizetype(sizeof upper / sizeof upper[0]))
        return 0;
    upper[0] = asciiUpper(text[0].unicode());
    if (upper[0] >= 128)
        return 0;
    // Narrows the search to the entries of this length that begin with the same upper-cased
    // character. An empty range ends the lookup before the rest of the text is upper-cased.
    size_t lo = firstCharStart_[size_t(length)][upper[0]];
    size_t hi = firstCharStart_[size_t(length)][upper[0] + 1u];
    if (lo == hi)
        return 0;
    for (qsizetype i = 1; i < length; ++i)
        upper[i] = asciiUpper(text[i].unicode());
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        const Entry& e = entries_[size_t(candidates[mid])];
        int cmp = 0;
        // Compares the entry text as stored with the upper-cased input, so only entries written in
        // upper case can match.
        for (qsizetype i = 0; i < length && cmp == 0; ++i) {
            const char16_t x = e.text[i].unicode();
            if (x != upper[i])
                cmp = x < upper[i] ? -1 : 1;
        }
        if (cmp == 0) {
            if (found)
                *found = &e.text;
            return e.code;
        }
        // The entry sorts below the input, so the match can only lie above mid.
        if (cmp < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return 0;
}

QString TLexemList::textOfCode(int code) const
{
    // Linear scan in sorted order. When several texts share a code, the first in that order is
    // returned; an unknown code gives an empty string.
    for (const Entry& e : entries_)
        if (e.code == code)
            return e.text;
    return {};
}

// ---------------------------------------------------------------- tables

const TLexemList& neutralSymbolLexems()
{
    // Every neutral symbol is one character long, so maxLength is 1 and UpdateFirstActions gives
    // each of them a direct code.
    static const TLexemList table{
        {"!", 1},  {"\"", 2}, {"#", 3},  {"$", 4},  {"%", 5},   {"&", 6},  {"'", 7},
        {"(", 8},  {")", 9},  {"*", 10}, {"+", 11}, {",", 12},  {"-", 13}, {".", 14},
        {"/", 15}, {":", 16}, {";", 17}, {"<", 18}, {"=", 19},  {">", 20}, {"?", 21},
        {"@", 22}, {"[", 23}, {"\\", 24}, {"]", 25}, {"^", 26}, {"_", 27}, {"`", 28}};
    return table;
}

const TLexemList& neutralKeywordLexems()
{
    // Keyword codes follow on from the symbol codes without overlapping them.
    static const TLexemList table{{"AND", 29}, {"NOT", 30}, {"OR", 31}};
    return table;
}

const TLexemList& sqlSymbolLexems()
{
    // The SQL symbols keep the neutral codes of the same characters; for example, '(' is 8 in both
    // tables.
    static const TLexemList table{{"(", 8},  {")", 9},  {"*", 10}, {",", 12}, {".", 14}, {"/", 15},
                                  {":", 16}, {";", 17}, {"=", 19}, {"?", 21}, {"@", 22}};
    return table;
}

const TLexemList& sqlKeywordLexems()
{
    // SQL keyword codes start at 100, apart from all symbol codes. Lookups ignore case because the
    // texts are upper case.
    static const TLexemList table{
        {"ALL", 100},         {"AND", 101},     {"AS", 102},        {"BEGIN", 103},
        {"BY", 104},          {"CASE", 105},    {"COMMIT", 106},    {"DELETE", 108},
        {"DESC", 109},        {"DISTINCT", 110}, {"ELSE", 111},     {"END", 112},
        {"EXECUTE", 113},     {"FETCH", 114},   {"FOR", 115},       {"FROM", 116},
        {"FULL", 117},        {"GROUP", 118},   {"HAVING", 119},    {"INNER", 120},
        {"INSERT", 121},      {"INTO", 123},    {"IS", 124},        {"JOIN", 125},
        {"LEFT", 126},        {"LIMIT", 127},   {"LOCK", 128},      {"MINUS", 129},
        {"NOT", 130},         {"OFFSET", 131},  {"ON", 132},        {"OR", 134},
        {"ORDER", 135},       {"OUTER", 137},   {"RELEASE", 142},   {"RETURNING", 143},
        {"RIGHT", 144},       {"ROLLBACK", 145}, {"SAVEPOINT", 146}, {"SELECT", 147},
        {"SET", 148},         {"THEN", 149},    {"TO", 150},        {"TRANSACTION", 151},
        {"UNION", 152},       {"UPDATE", 153},  {"WHEN", 154},      {"WHERE", 155},
        {"WITH", 156},        {"VALUES", 157}};
    return table;
}

const TClauseList& sqlClauses()
{
    // The position in this list ranks the clause codes for CompareClauseLexems; WHERE (155) comes
    // first.
    static const TClauseList list{155, 118, 119, 152, 122, 129, 135};
    return list;
}

// ---------------------------------------------------------------- TParser

TParser::TParser(const QString& text)
    : text_(text)
{
    // The qualified call runs the base vocabulary only; a derived constructor runs its own
    // InitVocabulary afterwards.
    TParser::InitVocabulary();
}

// A null stream throws. A size of zero or more is the byte count to read from the current
// position.
TParser::TParser(QIODevice* stream, qint64 size, StreamEncoding encoding)
    : stream_(stream)
    , encoding_(encoding)
{
    if (!stream_)
        throw Error(QStringLiteral("Parser: no stream"));
    // Remembered so that ToBegin can seek back here. Every later read counts from this position,
    // not from the start of the device.
    startStreamPosition_ = stream_->pos();
    // A sequential device with no given size reads until a read returns zero bytes. A seekable one
    // uses what remains, so a 1000-byte file opened at position 100 yields 900.
    if (size >= 0)
        streamSize_ = size;
    else if (stream_->isSequential())
        streamSize_ = std::numeric_limits<qint64>::max();
    else
        streamSize_ = std::max<qint64>(0, stream_->size() - startStreamPosition_);
    // One read never asks for more than kBlockBytes, because blockBytes_ is clamped to it.
    tmpBuffer_.resize(kBlockBytes);
    TParser::InitVocabulary();
}

TParser::~TParser() = default;

// Restores every default setting and then rewinds. The action tables are derived from the classes,
// the comment openers and the symbol table, so UpdateFirstActions runs after all of these are set.
void TParser::InitVocabulary()
{
    classes_ = &neutralClasses();
    symbolLexems_ = &neutralSymbolLexems();
    keywordLexems_ = &neutralKeywordLexems();
    SetCommentBegin(QStringLiteral("/*"));
    commentEnd_ = QStringLiteral("*/");
    lineComment1_ = lineComment2_ = u'/';
    // The decimal point comes from the system locale: its first character, or '.' when the locale
    // gives an empty string.
    const QString sep = QLocale::system().decimalPoint();
    decSeparator_ = sep.isEmpty() ? QChar(u'.') : sep.front();
    omitBlank_ = true;
    uppered_ = true;
    quotedString_ = false;
    UpdateFirstActions();
    ToBegin();
}

void TParser::SetText(const QString& text)
{
    // In stream mode text_ holds the current block, so replacing it would corrupt the block chain.
    if (stream_)
        throw Error(QStringLiteral("Parser: SetText on a stream"));
    text_ = text;
    ToBegin();
}

void TParser::SetBlockBytesForTesting(int bytes)
{
    // Values below 1 become 1 and values above kBlockBytes become kBlockBytes, which keeps every
    // read within tmpBuffer_.
    blockBytes_ = std::clamp(bytes, 1, kBlockBytes);
}

void TParser::ToBegin()
{
    // Positions are 1-based within a window made of the stored blocks and the current block.
    // offset_ counts the characters dropped in front of the window, so an absolute 0-based
    // position equals the window position plus offset_ minus 1.
    pos_ = oldPos_ = oldOldPos_ = 1;
    currLine_ = prevLine_ = 0;
    currBegLine_ = prevBegLine_ = 1;
    blockOffset_ = 1;
    offset_ = 0;
    token_ = TokenBlank;
    lexem_ = {};
    if (stream_) {
        ResetStream();
    } else {
        // Without a stream, the whole text is one block that is already complete, so LoadNextBlock
        // never reads.
        blockData_ = text_.constData();
        blockSize_ = text_.size();
        streamLength_ = text_.size();
        exhausted_ = true;
    }
}

void TParser::ResetStream()
{
    // Seeks only when the device has moved. A sequential device that cannot seek back makes the
    // rewind throw.
    if (stream_->pos() != startStreamPosition_ && !stream_->seek(startStreamPosition_))
        throw Error(QStringLiteral("Parser: cannot rewind the stream: %1").arg(stream_->errorString()));
    storedBlocks_.clear();
    storedLength_ = 0;
    text_.clear();
    blockData_ = nullptr;
    blockSize_ = 0;
    bytesLeft_ = streamSize_;
    decodedChars_ = 0;
    exhausted_ = false;
    // A first upper estimate of the character count: one character per byte at most, or one per
    // two bytes in UTF-16LE, where 10 bytes give 5.
    streamLength_ = encoding_ == StreamEncoding::Utf16LE ? streamSize_ / 2 : streamSize_;
    decoder_.reset();
    switch (encoding_) {
    case StreamEncoding::Utf8:
        // With ConvertInitialBom, a leading byte order mark is decoded as U+FEFF instead of being
        // dropped, so it takes a character position.
        decoder_ = std::make_unique<BlockDecoder>(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
        break;
    case StreamEncoding::Utf16LE:
        decoder_ = std::make_unique<BlockDecoder>(QStringConverter::Utf16LE, QStringConverter::Flag::ConvertInitialBom);
        break;
    case StreamEncoding::Ansi:
        // Single-byte code pages decode byte by byte through the shared table;
        // a multi-byte one needs a decoder that keeps a lead byte cut by a block edge.
        if (!AnsiCodec::system().isSingleByte()) {
            decoder_ = std::make_unique<BlockDecoder>(AnsiCodec::system().qtName().constData(),
                                                      QStringConverter::Flag::ConvertInitialBom);
            if (!decoder_->isValid())
                throw Error(QStringLiteral("Parser: no decoder for code page %1").arg(AnsiCodec::system().codePage()));
        }
        break;
    }
}

// The block is owned by text_, and blockData_ points into it until text_ is next replaced.
void TParser::SetCurrentBlock(QString block)
{
    text_ = std::move(block);
    blockData_ = text_.constData();
    blockSize_ = text_.size();
}

bool TParser::LoadNextBlock()
{
    if (!stream_ || exhausted_)
        return false;
    // The finished block is kept, and blockOffset_ moves to the window position of the new block's
    // first character. A token that crosses the edge, or a call to Back, can still read the old
    // block.
    if (blockSize_ > 0) {
        storedLength_ += blockSize_;
        blockOffset_ += blockSize_;
        storedBlocks_.push_back(std::move(text_));
    }
    text_ = QString();
    blockData_ = nullptr;
    blockSize_ = 0;

    const qint64 want = std::min<qint64>(blockBytes_, bytesLeft_);
    qint64 got = 0;
    if (want > 0) {
        got = stream_->read(tmpBuffer_.data(), want);
        // A read error throws. A short read that returns some bytes does not end the stream.
        if (got < 0)
            throw Error(QStringLiteral("Cannot read the script: %1").arg(stream_->errorString()));
    }
    bytesLeft_ -= got;
    const QByteArrayView bytes(tmpBuffer_.constData(), got);
    QString block;
    if (decoder_)
        block = decoder_->decode(bytes);
    else
        block = AnsiCodec::system().decode(bytes);
    // The data ends when a read returns nothing or the byte budget runs out. The block is still
    // installed and true is returned, even if it is empty; only the next call returns false.
    if (got == 0 || bytesLeft_ == 0) {
        exhausted_ = true;
        // Bytes of a sequence cut by the end of the data become replacement
        // characters, one per byte, as when the whole text is decoded at once.
        if (decoder_)
            if (const qsizetype pending = static_cast<BlockDecoder*>(decoder_.get())->pendingBytes(); pending > 0)
                block.append(QString(pending, QChar::ReplacementCharacter));
    }
    // Once the data ends, streamLength_ becomes the exact count of decoded characters.
    decodedChars_ += block.size();
    if (exhausted_) {
        streamLength_ = decodedChars_;
    } else {
        // An upper estimate: bytes still held by the decoder or not yet read
        // give at most one character each (two bytes each in UTF-16).
        const qint64 undecoded = bytesLeft_ + (decoder_ ? static_cast<BlockDecoder*>(decoder_.get())->pendingBytes() : 0);
        // For example, 100 unread UTF-8 bytes plus 2 pending give at most 102 more characters; 7
        // undecoded UTF-16LE bytes give (7 + 1) / 2 = 4.
        streamLength_ = decodedChars_ + (encoding_ == StreamEncoding::Utf16LE ? (undecoded + 1) / 2 : undecoded);
    }
    SetCurrentBlock(std::move(block));
    return true;
}

// A position before the current block is looked up in the stored blocks, from the newest back. For
// example, with blockOffset_ 11 and stored sizes 4 then 6, position 3 lies before the newer
// block's start at 5, so it is index 2 of the older block. Positions that cannot be reached give
// QChar(0).
QChar TParser::CharAtSlow(qint64 i)
{
    if (i < blockOffset_) {
        qint64 end = blockOffset_;
        for (auto it = storedBlocks_.rbegin(); it != storedBlocks_.rend(); ++it) {
            const qint64 start = end - it->size();
            if (i >= start)
                return (*it)[i - start];
            end = start;
        }
        return QChar(0);
    }
    // Loads blocks until the position is covered; the end of the data stops the loop.
    while (i >= blockOffset_ + blockSize_)
        if (!LoadNextBlock())
            return QChar(0);
    return blockData_[i - blockOffset_];
}

bool TParser::PastEndSlow(qint64 i)
{
    // Positions in front of the oldest kept block count as past the end too, just like positions
    // after the data.
    if (i < blockOffset_)
        return i < blockOffset_ - storedLength_;
    while (i >= blockOffset_ + blockSize_)
        if (!LoadNextBlock())
            return true;
    return false;
}

void TParser::DropConsumedBlocks()
{
    // Window positions of the oldest stored block start at 1; a block that ends
    // before the scan's start is no longer needed, not even by Back.
    // The positions move with every block dropped, so the bound is taken anew.
    const auto keep = [this] { return keepFrom_ < 0 ? oldPos_ : std::min(oldPos_, keepFrom_ - offset_ + 1); };
    // The oldest stored block covers window positions 1 to its size, so a size below the bound
    // means the block ends before anything still needed.
    while (!storedBlocks_.empty() && storedBlocks_.front().size() < keep()) {
        const qint64 d = storedBlocks_.front().size();
        storedBlocks_.pop_front();
        storedLength_ -= d;
        // Every window position shifts by the dropped size and offset_ grows by the same amount,
        // so absolute positions stay the same.
        pos_ -= d;
        oldPos_ -= d;
        currBegLine_ -= d;
        prevBegLine_ -= d;
        blockOffset_ -= d;
        offset_ += d;
    }
}

void TParser::SetLexemFromWindow(qint64 start, qint64 end)
{
    if (start >= blockOffset_) {
        // The usual case is a view into the current block, with no copy.
        lexem_ = QStringView(blockData_ + (start - blockOffset_), end - start);
        return;
    }
    // The token began in an earlier block: assemble it from the pieces.
    lexemBuffer_.resize(0);
    AppendWindow(lexemBuffer_, start, end);
    lexem_ = lexemBuffer_;
}

void TParser::AppendBetween(QString& out, qint64 absStart, qint64 absEnd) const
{
    // Converts absolute 0-based positions to the window. For example, with offset_ 200, absolute
    // 250 is window position 51. The range excludes its end.
    AppendWindow(out, absStart - offset_ + 1, absEnd - offset_ + 1);
}

QString TParser::TextBetween(qint64 absStart, qint64 absEnd) const
{
    QString out;
    const qint64 start = absStart - offset_ + 1;
    const qint64 end = absEnd - offset_ + 1;
    // A range inside the current block is copied directly; a range that starts earlier is joined
    // from the stored blocks.
    if (start >= blockOffset_) {
        out = QStringView(blockData_ + (start - blockOffset_), end - start).toString();
    } else {
        out.reserve(end - start);
        AppendWindow(out, start, end);
    }
    return out;
}

void TParser::AppendWindow(QString& out, qint64 start, qint64 end) const
{
    // The window position where the oldest stored block begins. Each block contributes the part of
    // the range that overlaps it.
    qint64 blockStart = blockOffset_ - storedLength_;
    for (const QString& block : storedBlocks_) {
        const qint64 blockEnd = blockStart + block.size();
        const qint64 from = std::max(start, blockStart);
        const qint64 to = std::min(end, blockEnd);
        if (from < to)
            out.append(QStringView(block).mid(from - blockStart, to - from));
        blockStart = blockEnd;
    }
    // The current block contributes from the later of start and blockOffset_ up to end.
    if (end > blockOffset_)
        out.append(QStringView(blockData_ + std::max<qint64>(0, start - blockOffset_),
                               end - std::max(start, blockOffset_)));
}

QString TParser::Lexem() const
{
    // Copies the view, so the returned string stays valid after later scans.
    return lexem_.toString();
}

template <class Keep>
void TParser::SkipWhile(Keep keep)
{
    for (;;) {
        const qint64 k = pos_ - blockOffset_;
        // Scans by pointer while the position lies within the current block; only a stop found
        // inside the block ends the call here.
        if (k >= 0 && k < blockSize_) {
            const QChar* p = blockData_ + k;
            const QChar* const e = blockData_ + blockSize_;
            while (p < e && keep(*p))
                ++p;
            pos_ = blockOffset_ + (p - blockData_);
            if (p < e)
                return;
        }
        // At the block's end (or in an earlier block after Back): one step
        // through the general access, which loads the next block.
        if (PastEnd(pos_) || !keep(CharAt(pos_)))
            return;
        ++pos_;
    }
}

// CR LF counts as one line break, and so does a lone CR or a lone LF. currBegLine_ moves to the
// first character of the next line; when there is no break, nothing changes.
bool TParser::SkipLineBreak()
{
    const QChar c = CharAt(pos_);
    if (c == u'\n') {
        ++pos_;
    } else if (c == u'\r') {
        ++pos_;
        if (!PastEnd(pos_) && CharAt(pos_) == u'\n')
            ++pos_;
    } else {
        return false;
    }
    ++currLine_;
    currBegLine_ = pos_;
    return true;
}

bool TParser::StartsLineComment(qint64 i)
{
    // The end is tested before the second opener character is read.
    return CharAt(i) == lineComment1_ && !PastEnd(i + 1) && CharAt(i + 1) == lineComment2_;
}

void TParser::SkipQuoted(QChar quote)
{
    if (!advancedStringParsing_ && !stream_) {
        // A fast path for whole texts: index pos_ - 1 is the 0-based index of Pos. A closer at
        // index at leaves Pos at at + 2, just after it. An unclosed literal leaves Pos past the
        // end, and lines inside the quotes are not counted. For example, in 'ab'x with Pos 2, the
        // closer is at index 3 and Pos becomes 5, on x.
        const qsizetype at = QStringView(text_).indexOf(quote, pos_ - 1);
        pos_ = at < 0 ? text_.size() + 1 : at + 2;
        return;
    }
    SkipQuotedTracked(quote);
}

void TParser::SkipQuotedTracked(QChar quote)
{
    for (;;) {
        // Stops at the quote or at a line break, so that each break inside the literal is counted
        // by SkipLineBreak.
        SkipWhile([quote](QChar c) { return c != quote && c != u'\r' && c != u'\n'; });
        // An unclosed literal simply ends with the data; no error is raised.
        if (PastEnd(pos_))
            return;
        if (CharAt(pos_) == quote) {
            ++pos_;
            return;
        }
        SkipLineBreak();
    }
}

void TParser::RaiseUnknownSymbol(QChar c)
{
    // The code is shown as four upper-case hex digits; for example, U+0007 reads as $0007.
    throw Error(QStringLiteral("Parser: The unknown symbol $%1  '%2'")
                    .arg(QString::number(c.unicode(), 16).toUpper().rightJustified(4, u'0'))
                    .arg(c));
}

int TParser::ScanAcrossBlocksToken()
{
    // The fallback fills lexem_ only where it needs to, so it is cleared first.
    lexem_ = {};
    const int code = ScanAcrossBlocks();
    return code == TokenIdent ? IdentCode() : code;
}

int TParser::IdentCode()
{
    // With omitKeywords_ set, every word is a plain identifier.
    if (omitKeywords_ || lexem_.isEmpty())
        return TokenIdent;
    const QString* text = nullptr;
    const int keyword = keywordLexems_->find(lexem_.data(), lexem_.size(), &text);
    if (!keyword)
        return TokenIdent;
    // A keyword written as "select" therefore reads "SELECT"; words that are not keywords keep
    // their own case.
    if (uppered_)
        lexem_ = *text; // the table text is the lexeme upper-cased
    return keyword;
}

void TParser::UpdateFirstActions()
{
    // When any symbol is longer than one character, no character is resolved on sight, and every
    // symbol goes to the longest-match search in ScanAcrossBlocks.
    const bool longSymbols = symbolLexems_ && symbolLexems_->maxLength() > 1;
    for (char16_t c = 0; c < 128; ++c) {
        const std::uint8_t cls = classes_ ? (*classes_)[c] : 0;
        std::uint8_t action = longSymbols ? faLongSymbol : faSymbol;
        // The order of the tests decides ties. A blank wins over a comment opener, and an opener
        // over its own class; a quote lacking ccPunctuation counts as unknown. For example, in
        // SQL, '-' opens a comment and '~' is a plain symbol.
        if (cls & ccBlank)
            action = faBlank;
        else if (c == lineComment1_.unicode() || c == commentBegin0_.unicode())
            action = faComment;
        else if (cls & ccWord)
            action = faWord;
        else if (cls & ccDigit)
            action = faDigit;
        else if (!(cls & ccPunctuation))
            action = faUnknown;
        else if (cls & (ccLiteralQuote | ccNameQuote))
            action = faQuote;
        firstAction_[c] = action;
        // Comment openers are symbols too when no comment follows.
        int code = 0;
        // Codes are looked up only for one-character tables; a character missing from the table
        // gets TokenSymbol.
        if (symbolLexems_ && !longSymbols)
            code = symbolLexems_->find(reinterpret_cast<const QChar*>(&c), 1);
        symbolCode_[c] = code ? code : TokenSymbol;
    }
    // Characters from U+0080 up are word characters, unless one opens a comment.
    const bool opener = lineComment1_.unicode() >= 128 || (commentBegin0_.unicode() >= 128 && !commentBegin_.isEmpty());
    // The action for a non-ASCII character is a comment only when that character may open one.
    nonAsciiAction_ = opener ? faComment : faWord;
    UpdateRunActions();
}

bool TParser::SetRunStops(QStringView stops)
{
    // Returns whether runs can be used with these stops.
    runStops_ = stops.toString();
    runStopsSet_ = true;
    UpdateRunActions();
    return runsEnabled_;
}

void TParser::UpdateRunActions()
{
    runsEnabled_ = false;
    // Runs need stops, a class table, non-ASCII word characters and single-character symbols;
    // otherwise runs stay off.
    if (!runStopsSet_ || !classes_ || nonAsciiAction_ != faWord || (symbolLexems_ && symbolLexems_->maxLength() > 1))
        return;
    for (char16_t c = 0; c < 128; ++c) {
        std::uint8_t action = raStop;
        switch (firstAction_[c]) {
        case faSymbol: // "$" may continue a word in any dialect
            // The decimal separator and '$' can stand inside a number or a word, so they do not
            // end a run there.
            action = (c == decSeparator_.unicode() || c == u'$') ? raPlain : raSymbol;
            break;
        case faBlank:
            // Space and tab are part of a run, while CR and LF are counted as lines. Any other
            // blank class stops the run.
            action = (c == u'\r' || c == u'\n') ? raBreak : (c == u' ' || c == u'\t') ? raPlain : raStop;
            break;
        case faWord:
        case faDigit:
            action = raPlain;
            break;
        case faQuote:
            action = raQuote;
            break;
        default: // comments, unknown characters
            break;
        }
        runAction_[c] = action;
    }
    // Inside a word or number only word, digit and "$" characters and the
    // decimal separator follow; a stop among them could stand mid-token.
    for (QChar s : runStops_) {
        const char16_t c = s.unicode();
        // A stop must be ASCII and must already be a symbol or a stop. For example, ";" qualifies,
        // but "A" turns runs off, and the table may keep some stops marked.
        if (c >= 128 || (runAction_[c] != raSymbol && runAction_[c] != raStop))
            return;
        runAction_[c] = raStop;
    }
    runsEnabled_ = true;
}

// Tokens are not told apart here: words, numbers, blanks and symbols other
// than the stops only move Pos. A stop, a comment or an unknown character
// begins a token wherever it stands outside a quoted run; at the block's end
// the run ends after the last symbol or quoted run instead, where a token
// surely begins, and ScanToken takes the rest across the edge.
bool TParser::SkipRun(TRun& run)
{
    const qint64 k = pos_ - blockOffset_;
    // Works only when no blocks are stored and Pos lies in the current block. The unsigned cast
    // also rejects a negative offset.
    if (!runsEnabled_ || storedLength_ != 0 || static_cast<quint64>(k) >= static_cast<quint64>(blockSize_))
        return false;
    const char16_t* const base = reinterpret_cast<const char16_t*>(blockData_);
    const char16_t* const end = base + blockSize_;
    const char16_t* const start = base + k;
    const std::uint8_t* const actions = runAction_.data();
    // Literals are tracked line by line in stream mode or with advanced parsing, as in
    // ScanQuotedRun.
    const bool tracked = advancedStringParsing_ || stream_;
    const char16_t* p = start;
    qint64 line = currLine_;
    const char16_t* lineStart = nullptr;
    // The last place known to begin a token, and the line state there.
    const char16_t* safe = start;
    qint64 safeLine = line;
    const char16_t* safeLineStart = nullptr;
    for (;;) {
        if (p == end)
            break;
        const char16_t c = *p;
        const std::uint8_t action = c < 128 ? actions[c] : std::uint8_t(raPlain);
        if (action == raPlain) {
            ++p;
            continue;
        }
        if (action == raSymbol) {
            // Just after a symbol, a token is sure to begin, so the pointer named safe moves
            // there.
            safe = ++p;
            safeLine = line;
            safeLineStart = lineStart;
            continue;
        }
        if (action == raBreak) {
            if (c == u'\r') {
                // A CR that ends the block stops the run without moving safe, so the CR is scanned
                // again with the next block.
                if (p + 1 == end) // an LF may open the next block
                    break;
                if (p[1] == u'\n')
                    ++p;
            }
            ++p;
            ++line;
            lineStart = p;
            continue;
        }
        if (action == raQuote) {
            // Until the literal closes, the run may end only in front of its opening quote.
            safe = p;
            safeLine = line;
            safeLineStart = lineStart;
            const char16_t* q = p + 1;
            if (!tracked) {
                // Matches the untracked SkipQuoted path, which counts no lines inside the quotes.
                q = std::find(q, end, c);
                if (q == end)
                    break;
                ++q;
            } else {
                bool closed = false;
                while (!closed) {
                    q = findQuoteOrBreak(q, end, c);
                    if (q == end)
                        break;
                    const char16_t d = *q++;
                    if (d == c) {
                        closed = true;
                    } else {
                        if (d == u'\r') {
                            if (q == end)
                                break;
                            if (*q == u'\n')
                                ++q;
                        }
                        ++line;
                        lineStart = q;
                    }
                }
                if (!closed)
                    break;
            }
            // After a closed literal, the next character begins a token.
            p = safe = q;
            safeLine = line;
            safeLineStart = lineStart;
            continue;
        }
        // A stop: a token begins here.
        safe = p;
        safeLine = line;
        safeLineStart = lineStart;
        break;
    }
    // Nothing was skipped, so false is returned before BeginScan and no state changes.
    if (safe == start)
        return false;
    BeginScan();
    pos_ = blockOffset_ + (safe - base);
    // The line state is taken where safe was recorded, not where the scan stopped.
    currLine_ = safeLine;
    if (safeLineStart)
        currBegLine_ = blockOffset_ + (safeLineStart - base);
    // The run's whole text is returned. For example, with ';' as a stop, "x = 1;" gives the run "x
    // = 1" and leaves Pos on the ';'.
    lexem_ = QStringView(start, safe - start);
    // The blanks that close the run, and whether they cross a line.
    const char16_t* b = safe;
    bool lineBreak = false;
    while (b > start && (b[-1] == u' ' || b[-1] == u'\t' || b[-1] == u'\r' || b[-1] == u'\n')) {
        --b;
        lineBreak = lineBreak || *b == u'\r' || *b == u'\n';
    }
    // significant is false when the run holds only blanks.
    run.significant = b > start;
    run.lineBreak = lineBreak;
    return true;
}

// The runs of the common token kinds are scanned by the Scan*Run helpers
// over raw pointers inside the current block; whatever might reach the
// block's end (where the next block, or the end of the text, decides) is left
// to ScanAcrossBlocks, from where the last committed run ended: the state is
// only written once a run is known to end inside the block.
int TParser::ScanToken()
{
    BeginScan();
    const qint64 k = pos_ - blockOffset_;
    // The fast dispatch applies only when no blocks are stored; otherwise ScanOther drops the
    // blocks that are no longer needed.
    if (storedLength_ == 0 && static_cast<quint64>(k) < static_cast<quint64>(blockSize_)) {
        const char16_t c = blockData_[k].unicode();
        switch (c < 128 ? firstAction_[c] : nonAsciiAction_) {
        case faWord:
            return ScanWordRun();
        case faDigit:
            return ScanNumberRun();
        case faQuote:
            return ScanQuotedRun();
        case faBlank:
            // An omitted blank goes to ScanOther, which skips it and continues to the next token.
            if (!omitBlank_)
                return ScanBlankRun();
            break;
        default:
            break;
        }
    }
    return ScanOther();
}

// Omitted blanks, comments, unknown characters, longer symbols, and tokens at
// a block edge; BeginScan has run.
int TParser::ScanOther()
{
    // Dropping the blocks first keeps the window small before the next token is scanned.
    if (storedLength_ != 0)
        DropConsumedBlocks();
    lexem_ = {};
    for (;;) {
        const qint64 k = pos_ - blockOffset_;
        // Pos has left the current block, so the general path reads across the edge.
        if (static_cast<quint64>(k) >= static_cast<quint64>(blockSize_))
            return ScanAcrossBlocksToken();
        const char16_t* const base = reinterpret_cast<const char16_t*>(blockData_);
        const char16_t* const end = base + blockSize_;
        const char16_t* const start = base + k;
        const char16_t c = *start;
        std::uint8_t action = c < 128 ? firstAction_[c] : nonAsciiAction_;

        if (action == faComment) {
            if (c == lineComment1_.unicode() && !omitInlineComment_) {
                // The second opener character may lie in the next block.
                if (start + 1 == end)
                    return ScanAcrossBlocksToken();
                // A dialect may override the test; one that reads past the
                // block has loaded the next one, and the general path takes over.
                const bool opens = StartsLineComment(pos_);
                if (blockData_ != reinterpret_cast<const QChar*>(base))
                    return ScanAcrossBlocksToken();
                if (opens) {
                    const char16_t* p = start + 2;
                    while (p < end && *p != u'\r' && *p != u'\n')
                        ++p;
                    // A line comment that reaches the block's end may go on in the next block.
                    if (p == end)
                        return ScanAcrossBlocksToken();
                    pos_ = blockOffset_ + (p - base);
                    if (!omitComment_) {
                        lexem_ = QStringView(start, p - start);
                        return TokenComment;
                    }
                    continue;
                }
            }
            if (c == commentBegin0_.unicode()) {
                // Block comments are rare; only tell them from the symbol here.
                const qsizetype n = commentBegin_.size();
                // A block-comment opener that matches, or that could be cut by the block's end, is
                // scanned by the general path.
                if (n > end - start || QStringView(start, n) == commentBegin_)
                    return ScanAcrossBlocksToken();
            }
            // A comment character that opens no comment here takes the action of its own class.
            // For example, a lone '/' in the neutral dialect becomes symbol 15.
            const std::uint8_t cls = classOf(QChar(c));
            action = (cls & ccWord) ? faWord
                     : (cls & ccDigit) ? faDigit
                     : !(cls & ccPunctuation) ? faUnknown
                     : (cls & (ccLiteralQuote | ccNameQuote)) ? faQuote
                     : symbolLexems_->maxLength() > 1 ? faLongSymbol
                                                      : faSymbol;
        }

        switch (action) {
        case faBlank: {
            // Without a fallback, a run that ends in the block; omitted, the
            // next token follows. The fallback never returns an omitted blank.
            const int code = ScanBlankRun();
            // An omitted blank run is followed by another pass of the loop, which reads the next
            // token.
            if (code == TokenBlank && omitBlank_)
                continue;
            return code;
        }
        case faWord:
            return ScanWordRun();
        case faDigit:
            return ScanNumberRun();
        case faQuote:
            return ScanQuotedRun();
        case faSymbol:
            // A one-character table text is the character itself.
            pos_ += 1;
            lexem_ = QStringView(start, 1);
            return symbolCode_[c];
        default: // a longer symbol, or the unknown-character error, there
            return ScanAcrossBlocksToken();
        }
    }
}

// The Scan*Run helpers start at Pos, inside the current block, after the
// token's scan began (BeginScan).
int TParser::ScanBlankRun()
{
    const char16_t* const base = reinterpret_cast<const char16_t*>(blockData_);
    const char16_t* const end = base + blockSize_;
    const char16_t* const start = base + (pos_ - blockOffset_);
    const char16_t* p = start;
    qint64 line = currLine_;
    const char16_t* lineStart = nullptr;
    // Spaces and tabs continue the run; each line break is counted, and any other character ends
    // it.
    for (; p < end; ++p) {
        const char16_t b = *p;
        if (b == u' ' || b == u'\t')
            continue;
        if (b == u'\r') {
            // A CR at the block's end could be half of a CR LF split between blocks, which must
            // count as one line.
            if (p + 1 == end) // an LF may open the next block
                return ScanAcrossBlocksToken();
            if (p[1] == u'\n')
                ++p;
        } else if (b != u'\n') {
            break;
        }
        ++line;
        lineStart = p + 1;
    }
    // A run that reaches the block's end may go on in the next block. For example, "  \r\n\tx"
    // stops at x, with one line counted and currBegLine_ on the tab.
    if (p == end)
        return ScanAcrossBlocksToken();
    pos_ = blockOffset_ + (p - base);
    currLine_ = line;
    if (lineStart)
        currBegLine_ = blockOffset_ + (lineStart - base);
    lexem_ = QStringView(start, p - start);
    return TokenBlank;
}

int TParser::ScanWordRun()
{
    const TCharClassTable& classes = *classes_;
    const char16_t* const base = reinterpret_cast<const char16_t*>(blockData_);
    const char16_t* const end = base + blockSize_;
    const char16_t* const start = base + (pos_ - blockOffset_);
    const char16_t* p = start + 1;
    while (p < end) {
        const char16_t d = *p;
        // Non-ASCII characters always continue a word, as do word characters, digits and '$'.
        if (d < 128 && !(classes[d] & (ccWord | ccDigit)) && d != u'$')
            break;
        ++p;
    }
    // A word that reaches the block's end may continue in the next block, so it is left to the
    // general path.
    if (p == end)
        return ScanAcrossBlocksToken();
    pos_ = blockOffset_ + (p - base);
    lexem_ = QStringView(start, p - start);
    return IdentCode();
}

int TParser::ScanNumberRun()
{
    const TCharClassTable& classes = *classes_;
    const auto isDigit = [&classes](char16_t d) { return d < 128 && (classes[d] & ccDigit); };
    const char16_t* const base = reinterpret_cast<const char16_t*>(blockData_);
    const char16_t* const end = base + blockSize_;
    const char16_t* const start = base + (pos_ - blockOffset_);
    const char16_t* p = start + 1;
    while (p < end && isDigit(*p))
        ++p;
    // At least two characters must follow the integer digits within the block, so a number one
    // character from the end is left to the general path.
    if (end - p < 2) // the separator and its digit must both be seen
        return ScanAcrossBlocksToken();
    // A fraction needs a digit after the separator. With '.', "12.5)" gives "12.5", while "12.)"
    // gives "12" and leaves the '.' for the next token.
    if (*p == decSeparator_.unicode() && isDigit(p[1])) {
        p += 2;
        while (p < end && isDigit(*p))
            ++p;
        if (p == end)
            return ScanAcrossBlocksToken();
    }
    pos_ = blockOffset_ + (p - base);
    lexem_ = QStringView(start, p - start);
    return TokenNumber;
}

int TParser::ScanQuotedRun()
{
    const char16_t* const base = reinterpret_cast<const char16_t*>(blockData_);
    const char16_t* const end = base + blockSize_;
    const char16_t* const start = base + (pos_ - blockOffset_);
    const char16_t quote = *start;
    const char16_t* p = start + 1;
    if (!advancedStringParsing_ && !stream_) {
        // A doubled quote ends the literal at its second quote, and the next scan begins a new
        // literal there.
        p = std::find(p, end, quote);
        if (p == end)
            return ScanAcrossBlocksToken();
        ++p;
    } else {
        qint64 line = currLine_;
        const char16_t* lineStart = nullptr;
        for (;;) {
            p = findQuoteOrBreak(p, end, quote);
            if (p == end)
                return ScanAcrossBlocksToken();
            const char16_t d = *p++;
            if (d == quote)
                break;
            if (d == u'\r') {
                if (p == end)
                    return ScanAcrossBlocksToken();
                if (*p == u'\n')
                    ++p;
            }
            ++line;
            lineStart = p;
        }
        currLine_ = line;
        if (lineStart)
            currBegLine_ = blockOffset_ + (lineStart - base);
    }
    pos_ = blockOffset_ + (p - base);
    const std::uint8_t cls = (*classes_)[quote];
    // Quoted names, and all literals when quotedString_ is set, keep their quotes; other literals
    // lose both.
    if ((cls & ccNameQuote) || quotedString_)
        lexem_ = QStringView(start, p - start);
    else
        lexem_ = QStringView(start + 1, p - start - 2);
    // A literal quote gives a string, while a name quote gives an identifier that ScanToken does
    // not look up as a keyword.
    return (cls & ccLiteralQuote) ? TokenString : TokenIdent;
}

int TParser::ScanAcrossBlocks()
{
    // Blanks and comments may alternate any number of times before a token;
    // each run is a token of its own unless omitted.
    QChar c;
    for (;;) {
        if (PastEnd(pos_))
            return TokenEnd;
        const qint64 start = pos_;
        c = CharAt(pos_);
        if (c == u' ' || c == u'\t' || c == u'\r' || c == u'\n') {
            // Alternates spans of spaces and tabs with line breaks, so one blank token covers all
            // of them.
            do
                SkipWhile([](QChar b) { return b == u' ' || b == u'\t'; });
            while (SkipLineBreak());
            if (!omitBlank_) {
                SetLexemFromWindow(start, pos_);
                return TokenBlank;
            }
            continue;
        }
        bool comment = false;
        if (!omitInlineComment_ && c == lineComment1_ && StartsLineComment(pos_)) {
            pos_ += 2;
            // The break that ends the comment is left for the next blank run, where it is counted.
            SkipWhile([](QChar b) { return b != u'\r' && b != u'\n'; });
            comment = true;
        } else if (c == commentBegin0_ && !commentBegin_.isEmpty()) {
            bool opens = true;
            for (qsizetype k = 1; k < commentBegin_.size() && opens; ++k)
                opens = !PastEnd(pos_ + k) && CharAt(pos_ + k) == commentBegin_.at(k);
            if (opens) {
                // The closer is searched from the opener's first character, so
                // "/*/" is already a whole comment.
                comment = true;
                // An unclosed block comment runs to the end of the data. Line breaks inside it are
                // counted through SkipLineBreak.
                while (!PastEnd(pos_)) {
                    bool closes = !commentEnd_.isEmpty();
                    for (qsizetype k = 0; k < commentEnd_.size() && closes; ++k)
                        closes = !PastEnd(pos_ + k) && CharAt(pos_ + k) == commentEnd_.at(k);
                    if (closes) {
                        pos_ += commentEnd_.size();
                        break;
                    }
                    if (!SkipLineBreak())
                        ++pos_;
                }
            }
        }
        if (!comment)
            break;
        if (!omitComment_) {
            SetLexemFromWindow(start, pos_);
            return TokenComment;
        }
    }

    const qint64 start = pos_;
    const std::uint8_t cls = classOf(c);
    if (cls & ccWord) {
        ++pos_;
        // Words continue over word characters, digits and '$'. A keyword code is added afterwards,
        // by ScanAcrossBlocksToken.
        SkipWhile([this](QChar d) { return (classOf(d) & (ccWord | ccDigit)) || d == u'$'; });
        SetLexemFromWindow(start, pos_);
        return TokenIdent;
    }
    if (cls & ccDigit) {
        const auto digit = [this](QChar d) { return (classOf(d) & ccDigit) != 0; };
        ++pos_;
        SkipWhile(digit);
        // A separator counts only when a digit follows it, which also rules out the separator
        // being the last character.
        if (!PastEnd(pos_ + 1) && CharAt(pos_) == decSeparator_ && digit(CharAt(pos_ + 1))) {
            pos_ += 2;
            SkipWhile(digit);
        }
        SetLexemFromWindow(start, pos_);
        return TokenNumber;
    }
    if (!(cls & ccPunctuation))
        RaiseUnknownSymbol(c);
    if (cls & (ccLiteralQuote | ccNameQuote)) {
        ++pos_;
        SkipQuoted(c);
        if ((cls & ccNameQuote) || quotedString_) {
            SetLexemFromWindow(start, pos_);
        } else {
            // An unclosed literal takes everything up to the end. For example, 'abc at the end
            // gives "abc". The test pos_ - 1 > start keeps the lone opening quote of ' from being
            // taken as its own closer.
            const bool closed = pos_ - 1 > start && CharAt(pos_ - 1) == c;
            SetLexemFromWindow(start + 1, closed ? pos_ - 1 : pos_);
        }
        return (cls & ccLiteralQuote) ? TokenString : TokenIdent;
    }

    // Symbol: the longest text of the symbol table that matches here.
    const int maxLength = symbolLexems_->maxLength();
    QChar candidate[16];
    int length = 0;
    int bestCode = 0;
    const QString* bestText = nullptr;
    qint64 bestEnd = start + 1;
    qint64 i = start;
    // Extends the candidate while punctuation follows, keeping the longest text that matches. For
    // example, with both "<" and "<=" in the table, "<=5" gives "<=".
    while (length < maxLength && length < 16) {
        candidate[length++] = CharAt(i++);
        const QString* text = nullptr;
        if (const int code = symbolLexems_->find(candidate, length, &text)) {
            bestCode = code;
            bestText = text;
            bestEnd = i;
        }
        if (PastEnd(i) || !(classOf(CharAt(i)) & ccPunctuation))
            break;
    }
    // With no match, including when the table is empty, one character is taken as TokenSymbol.
    pos_ = bestEnd;
    if (bestCode) {
        // The lexeme is the table text, not the source characters.
        lexem_ = *bestText;
        return bestCode;
    }
    SetLexemFromWindow(start, pos_);
    return TokenSymbol;
}

int TParser::GetNext(QString& lexem)
{
    const int code = GetNextToken();
    // The lexeme is copied, so it stays valid after the next scan.
    lexem = Lexem();
    return code;
}

void TParser::Back()
{
    // Restores the start of the last token scanned. A second Back restores the same place again,
    // so only one step back is possible.
    pos_ = oldPos_;
    currLine_ = prevLine_;
    currBegLine_ = prevBegLine_;
}

int TParser::ToLexem(int code, bool skipSubQueries)
{
    // depth is the number of '(' minus ')' read since the call; with skipSubQueries, the code
    // matches only at depth zero.
    int depth = 0;
    for (;;) {
        const int t = GetNextToken();
        if (t == TokenEnd)
            return t;
        // The target is tested before the parentheses are counted, so asking for CodeOpenParen
        // returns the first one found at depth zero.
        if (t == code && (!skipSubQueries || depth == 0))
            return t;
        if (skipSubQueries) {
            if (t == CodeOpenParen)
                ++depth;
            else if (t == CodeCloseParen)
                --depth;
        }
    }
}

int TParser::ToLexem(const std::vector<int>& codes, bool isNestedQuery)
{
    int depth = 0;
    for (;;) {
        const int t = GetNextToken();
        if (t == TokenEnd)
            return t;
        if (depth == 0 && std::find(codes.begin(), codes.end(), t) != codes.end())
            return t;
        if (t == CodeOpenParen) {
            ++depth;
        } else if (t == CodeCloseParen) {
            // A ')' that closes a parenthesis opened before the call ends an enclosing subquery.
            // For example, in "a) WHERE", CodeCloseParen is returned before WHERE is reached.
            if (--depth < 0 && isNestedQuery)
                return CodeCloseParen;
        }
    }
}

QString TParser::GetSymbolByCode(int code) const
{
    // Returns an empty string when the symbol table has no such code.
    return symbolLexems_->textOfCode(code);
}

// ---------------------------------------------------------------- TSQLParser

TSQLParser::TSQLParser(const QString& text)
    : TParser(text)
{
    // The base constructor has already set the neutral vocabulary; this sets it again and then
    // applies the SQL settings.
    TSQLParser::InitVocabulary();
}

TSQLParser::TSQLParser(QIODevice* stream, qint64 size, StreamEncoding encoding)
    : TParser(stream, size, encoding)
{
    TSQLParser::InitVocabulary();
}

void TSQLParser::InitVocabulary()
{
    TParser::InitVocabulary();
    SetCharClasses(&sqlClasses());
    // SQL line comments open with "--". The decimal separator is '.' whatever the locale.
    SetLineCommentOpener(u'-', u'-');
    SetKeywordLexems(&sqlKeywordLexems());
    SetSymbolLexems(&sqlSymbolLexems());
    clauses_ = &sqlClauses();
    SetDecSeparator(u'.');
}

bool TSQLParser::IsClauseLexem(int code) const
{
    // Linear search in the short clause list.
    return std::find(clauses_->begin(), clauses_->end(), code) != clauses_->end();
}

int TSQLParser::CompareClauseLexems(int code1, int code2) const
{
    const auto i1 = std::find(clauses_->begin(), clauses_->end(), code1);
    const auto i2 = std::find(clauses_->begin(), clauses_->end(), code2);
    // -2 means that at least one of the codes is not a clause.
    if (i1 == clauses_->end() || i2 == clauses_->end())
        return -2;
    if (i1 == i2)
        return 0;
    // The earlier clause in the list ranks first. For example, WHERE (position 0) against ORDER
    // (position 6) gives -1.
    return i2 < i1 ? 1 : -1;
}

} // namespace recodex
