// The lexeme tables: (text, code) lists built once per process from the
// vocabulary list (TokenList.h), sorted case-insensitively and indexed by text
// length and first character, then only read and shared by every lexer; and
// the clause lists of the SQL and Firebird vocabularies. Lookups take an
// ASCII-upper-cased candidate, so a keyword matches in any mix of ASCII case
// and never with other letters.
#pragma once

#include "sql/TokenCodes.h"

#include <QChar>
#include <QString>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

namespace recodex {

// A table of (text, code) pairs, sorted case-insensitively, with an index per
// text length. Lookups compare an ASCII-upper-cased candidate by character code,
// so a keyword matches in any mix of ASCII case and never with other letters.
class TLexemList {
public:
    TLexemList(std::initializer_list<std::pair<const char*, int>> entries);
    TLexemList(const TLexemList& base, std::initializer_list<std::pair<const char*, int>> more);
    // The entries of the vocabulary list that a table bit selects.
    explicit TLexemList(std::uint8_t tableBits, bool keywords);

    // Code of the entry equal to text[0..length), 0 when none; *found receives
    // the table's own text on a hit.
    int find(const QChar* text, qsizetype length, const QString** found = nullptr) const
    {
        if (length <= 0 || length > maxLength_)
            return 0;
        if (length == 1)
            return findSingle(text[0].unicode(), found);
        return length < qsizetype(groupStart_.size()) ? findGrouped(text, length, found)
                                                      : findLong(text, length, found);
    }
    int maxLength() const noexcept { return maxLength_; }
    // Text of the first entry (in sorted order) with the code, or empty.
    QString textOfCode(int code) const;
    qsizetype count() const noexcept { return entries_.size(); }

private:
    void add(const char* text, int code);
    void build();
    static char16_t upper(char16_t c) { return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c; }
    int findSingle(char16_t c, const QString** found) const
    {
        c = upper(c);
        const int at = c < 128 ? singleChar_[c] : 0;
        if (!at)
            return 0;
        if (found)
            *found = &entries_[size_t(at - 1)].text;
        return entries_[size_t(at - 1)].code;
    }
    int findGrouped(const QChar* text, qsizetype length, const QString** found) const;
    int findLong(const QChar* text, qsizetype length, const QString** found) const;

    struct Entry {
        QString text;
        int code;
    };
    std::vector<Entry> entries_;
    std::vector<std::vector<int>> byLength_; // entry positions per text length
    // Per length, where the entries of each first character (ASCII) begin in
    // byLength_: a lookup compares only the few entries sharing both.
    std::vector<std::array<std::uint16_t, 129>> firstCharStart_;
    // The same grouping for the usual lengths (up to 16), flattened: the
    // entries of length L and first character c are grouped_[k] for k from
    // groupStart_[L][c] to groupStart_[L][c + 1]. A group holds a handful of
    // entries at most, so a lookup compares them in turn.
    std::vector<int> grouped_;
    std::vector<std::array<std::uint32_t, 129>> groupStart_;
    // One-character ASCII entries, the common case of symbols: entry + 1, or 0.
    std::array<std::uint16_t, 128> singleChar_{};
    int maxLength_ = 0;
};

// An ordered list of keyword codes that open a clause of a query.
using TClauseList = std::vector<int>;

// The shared tables, for dialects that build on them.
const TLexemList& neutralSymbolLexems();
const TLexemList& neutralKeywordLexems();
const TLexemList& sqlSymbolLexems();
const TLexemList& sqlKeywordLexems();
const TLexemList& fbKeywordLexems();
const TClauseList& sqlClauses();
const TClauseList& fbClauses();

} // namespace recodex
