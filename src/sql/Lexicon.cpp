// The lexeme tables and clause lists; see Lexicon.h.
#include "sql/Lexicon.h"

#include <algorithm>

namespace recodex {

namespace {

// Only a to z are shifted, so a non-ASCII letter keeps its code and can never match an ASCII table
// text.
char16_t asciiUpper(char16_t c) { return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c; }

int compareUpper(const QString& a, const QString& b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = asciiUpper(a[i].unicode());
        const char16_t y = asciiUpper(b[i].unicode());
        if (x != y)
            return x < y ? -1 : 1;
    }
    // With equal prefixes the shorter text sorts first, so "AS" comes before "ASC".
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

} // namespace

// ---------------------------------------------------------------- TLexemList

TLexemList::TLexemList(std::initializer_list<std::pair<const char*, int>> entries)
{
    for (const auto& [text, code] : entries)
        add(text, code);
    build();
}

TLexemList::TLexemList(const TLexemList& base, std::initializer_list<std::pair<const char*, int>> more)
    : entries_(base.entries_)
{
    for (const auto& [text, code] : more)
        add(text, code);
    build();
}

TLexemList::TLexemList(std::uint8_t tableBits, bool keywords)
{
#define RECODEX_ADD_ENTRY(name, text, code, tables) \
    if ((tables)&tableBits)                         \
        add(text, name);
    if (keywords) {
        // The macro adds each vocabulary entry whose table bits overlap tableBits; the flag picks
        // either the keyword list or the symbol list.
        RECODEX_KEYWORDS(RECODEX_ADD_ENTRY)
    } else {
        RECODEX_SYMBOLS(RECODEX_ADD_ENTRY)
    }
#undef RECODEX_ADD_ENTRY
    build();
}

void TLexemList::add(const char* text, int code) { entries_.push_back({QString::fromLatin1(text), code}); }

void TLexemList::build()
{
    // The stable sort keeps entries with the same text in any case in the order they were added,
    // which the "first entry wins" rules of singleChar_ and textOfCode rely on.
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const Entry& a, const Entry& b) { return compareUpper(a.text, b.text) < 0; });
    maxLength_ = 0;
    for (const Entry& e : entries_)
        maxLength_ = std::max(maxLength_, int(e.text.size()));
    byLength_.assign(size_t(maxLength_) + 1, {});
    // Positions are pushed in ascending order, so each length list stays in the case-insensitive
    // sorted order.
    for (size_t i = 0; i < entries_.size(); ++i)
        byLength_[size_t(entries_[i].text.size())].push_back(int(i));
    singleChar_.fill(0);
    // Walking backwards lets an earlier entry overwrite a later one with the same character; the
    // index is stored plus one so that 0 means no entry.
    for (size_t i = entries_.size(); i-- > 0;) // the first entry of a text wins
        if (entries_[i].text.size() == 1 && entries_[i].text[0].unicode() < 128)
            singleChar_[entries_[i].text[0].unicode()] = std::uint16_t(i + 1);
    firstCharStart_.assign(byLength_.size(), {});
    for (size_t len = 1; len < byLength_.size(); ++len) {
        const std::vector<int>& list = byLength_[len];
        auto& starts = firstCharStart_[len];
        size_t at = 0;
        // The loop runs to 128, so starts[128] ends the last ASCII group and findLong has an upper
        // bound for c = 127. For example, with the length-3 entries "AND", "ASC" and "FOR",
        // starts['A'] is 0, starts['B'] through starts['F'] are 2, and starts['G'] onward are 3.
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
    // Lengths 0 and 1 keep empty arrays, because find sends length 1 to singleChar_. A length
    // above 16, or above maxLength_, has no group table and goes to findLong.
    groupStart_.assign(size_t(std::min(maxLength_, 16)) + 1, {});
    for (size_t len = 2; len < groupStart_.size(); ++len) {
        auto& starts = groupStart_[len];
        for (int c = 0; c < 128; ++c) {
            starts[size_t(c)] = std::uint32_t(grouped_.size());
            for (const int at : byLength_[len])
                if (entries_[size_t(at)].text[0].unicode() == c)
                    grouped_.push_back(at);
        }
        starts[128] = std::uint32_t(grouped_.size());
    }
}

int TLexemList::findGrouped(const QChar* text, qsizetype length, const QString** found) const
{
    const char16_t first = upper(text[0].unicode());
    if (first >= 128)
        return 0;
    const auto& starts = groupStart_[size_t(length)];
    // The group already shares the candidate's upper-cased first character, so comparison starts
    // at index 1. The table text is compared as stored, so a stored lower-case letter never
    // matches.
    for (std::uint32_t k = starts[first], hi = starts[first + 1u]; k < hi; ++k) {
        const Entry& e = entries_[size_t(grouped_[k])];
        const QChar* const t = e.text.constData();
        qsizetype i = 1;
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

int TLexemList::findLong(const QChar* text, qsizetype length, const QString** found) const
{
    const std::vector<int>& candidates = byLength_[size_t(length)];
    if (candidates.empty())
        return 0;
    // The one short upper-cased copy a lookup costs; kept on the stack.
    char16_t upper[64];
    // A candidate longer than 64 characters reports no match, even when the table holds such a
    // text.
    if (length > qsizetype(sizeof upper / sizeof upper[0]))
        return 0;
    upper[0] = asciiUpper(text[0].unicode());
    if (upper[0] >= 128)
        return 0;
    // The binary search is limited to the entries that share this length and this first character.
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
        // cmp orders the entry against the candidate: -1 means the entry sorts before it, so the
        // lower bound moves up.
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
        if (cmp < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return 0;
}

QString TLexemList::textOfCode(int code) const
{
    // This is a linear scan, so it returns the first match in sorted order, not in insertion
    // order.
    for (const Entry& e : entries_)
        if (e.code == code)
            return e.text;
    return {};
}

// ---------------------------------------------------------------- tables

const TLexemList& neutralSymbolLexems()
{
    // Each table is a function-local static, built on first use with the initialisation made
    // thread-safe by the language, then shared read-only.
    static const TLexemList table(tbNeutral, false);
    return table;
}

const TLexemList& neutralKeywordLexems()
{
    static const TLexemList table(tbNeutral, true);
    return table;
}

const TLexemList& sqlSymbolLexems()
{
    static const TLexemList table(tbSql, false);
    return table;
}

const TLexemList& sqlKeywordLexems()
{
    static const TLexemList table(tbSql, true);
    return table;
}

// The SQL keyword table and the Firebird entries.
const TLexemList& fbKeywordLexems()
{
    static const TLexemList table(tbSql | tbFirebird, true);
    return table;
}

const TClauseList& sqlClauses()
{
    // The order of codes is kept, and ToLexem stops at whichever of them comes first at depth 0.
    static const TClauseList list{kwWhere, kwGroup, kwHaving, kwUnion, kwIntersect, kwMinus, kwOrder};
    return list;
}

const TClauseList& fbClauses()
{
    static const TClauseList list{kwWhere, kwGroup, kwHaving, kwUnion, kwPlan, kwOrder, kwRows, kwFor};
    return list;
}

} // namespace recodex
