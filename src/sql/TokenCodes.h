// Token codes as one named enumeration: the token classes (below 0), the end
// of the text (0) and every symbol and keyword of the vocabulary list
// (TokenList.h), whose names and numbers are generated from that list.
// Callers compare codes by these names, never by number.
#pragma once

#include "sql/TokenList.h"

#include <cstdint>

namespace recodex {

// Which lexeme tables hold an entry of the vocabulary list.
enum TTableBits : std::uint8_t { tbNeutral = 1, tbSql = 2, tbFirebird = 4 };

enum TTokenCode : int {
    TokenEnd = 0,
    TokenSymbol = -102,  // one punctuation character the symbol table does not hold
    TokenIdent = -103,   // identifier, plain or in double quotes
    TokenNumber = -105,  // unsigned decimal number
    TokenString = -106,  // string literal (a Firebird q'x...x' literal too)
    TokenBlank = -107,   // one run of blank characters
    TokenComment = -108, // one comment
#define RECODEX_TOKEN_CODE(name, text, code, tables) name = code,
    RECODEX_SYMBOLS(RECODEX_TOKEN_CODE) RECODEX_KEYWORDS(RECODEX_TOKEN_CODE)
#undef RECODEX_TOKEN_CODE
};

// Earlier names of three symbol codes.
inline constexpr int CodeOpenParen = symOpenParen;
inline constexpr int CodeCloseParen = symCloseParen;
inline constexpr int CodeSlash = symSlash;

// Every symbol code lies below every keyword code.
constexpr bool IsSymbolTokenCode(int code) { return code >= symBang && code <= symBackquote; }
constexpr bool IsKeywordCode(int code) { return code >= nkwAnd; }

} // namespace recodex
