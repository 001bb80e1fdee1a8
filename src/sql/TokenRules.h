// The token rules of a vocabulary in one table: the character class of every
// ASCII code (everything from U+0080 up is a word character), which
// characters continue an identifier ("$" among them), which letters open a
// Firebird q'x...x' literal, the comment openers and closer, the decimal
// separator and the symbol and keyword tables; and, derived from those, what
// the first character of a token starts. The scanner's fast paths and its
// general path read the same table, so a rule is written once.
//
// The rules of the three vocabularies are built once per process; a lexer
// copies its vocabulary's rules and changes its copy when an option (the
// decimal separator, the comment forms, a table) is set.
#pragma once

#include "sql/Lexicon.h"

#include <QChar>
#include <QString>

#include <array>
#include <cstdint>

namespace recodex {

enum CharClassBit : std::uint8_t {
    ccBlank = 1,
    ccWord = 2, // may start an identifier
    ccDigit = 4,
    ccPunctuation = 8,
    ccLiteralQuote = 16,
    ccNameQuote = 32,
    ccWordPart = 64,  // may continue an identifier: word characters, digits, "$"
    ccAltQuote = 128, // before a single quote, opens a q'x...x' literal
};
using TCharClassTable = std::array<std::uint8_t, 128>;

// What the first character of a token starts. faSymbol: a token of its own,
// its code in symbolCode; faLongSymbol: the symbol table has longer texts, so
// the longest match is looked for; faAltQuote: a word, or a q-literal when a
// single quote follows; faComment: a comment when the opener follows.
enum TFirstAction : std::uint8_t {
    faSymbol,
    faLongSymbol,
    faBlank,
    faWord,
    faDigit,
    faQuote,
    faAltQuote,
    faComment,
    faUnknown
};

struct TTokenRules {
    TCharClassTable classes{};
    const TLexemList* symbols = nullptr;
    const TLexemList* keywords = nullptr;
    QString commentBegin;
    QString commentEnd;
    QChar lineComment1 = u'/';
    QChar lineComment2 = u'/';
    QChar decSeparator = u'.';

    // Derived by Derive() from the fields above.
    std::array<std::uint8_t, 128> firstAction{};
    std::array<int, 128> symbolCode{};
    std::uint8_t nonAsciiAction = faWord;
    QChar commentBegin0 = QChar(0xFFFF); // U+FFFF: no block comment opens
    bool longSymbols = false;

    void Derive();

    std::uint8_t ClassOf(QChar c) const
    {
        const char16_t u = c.unicode();
        return u < 128 ? classes[u] : std::uint8_t(ccWord | ccWordPart);
    }
    bool HasAltQuotes() const { return (classes[u'q'] & ccAltQuote) != 0; }
};

// The rules of TParser (neutral), TSQLParser and TFbParser.
const TTokenRules& neutralTokenRules();
const TTokenRules& sqlTokenRules();
const TTokenRules& fbTokenRules();

// The closing delimiter of a q-literal opened by open: the matching bracket
// for ( [ { <, the same character otherwise.
QChar altQuoteClosing(QChar open);

} // namespace recodex
