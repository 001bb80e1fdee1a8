// The one list of the lexer's vocabulary: every symbol and keyword with its
// name, its text, its code and the lexeme tables that hold it. The token code
// enumeration (TokenCodes.h) and the lexeme tables (Lexicon.cpp) are both
// generated from this list, so a code has one name and one number, and a
// table cannot hold a code that the enumeration does not name.
//
// X(name, text, code, tables). tables combines the bits below:
//   tbNeutral  the neutral tables of TParser;
//   tbSql      the SQL tables of TSQLParser (the Firebird keyword table is a
//              copy of the SQL one plus the tbFirebird entries);
//   tbFirebird only the Firebird keyword table of TFbParser;
//   0          a code that a clause list names but no table holds, so that no
//              token ever carries it.
// Codes are part of the interface: callers and stored statement lists compare
// them, so an entry never changes its code.
#pragma once

#define RECODEX_SYMBOLS(X)                      \
    X(symBang, "!", 1, tbNeutral)               \
    X(symDoubleQuote, "\"", 2, tbNeutral)       \
    X(symHash, "#", 3, tbNeutral)               \
    X(symDollar, "$", 4, tbNeutral)             \
    X(symPercent, "%", 5, tbNeutral)            \
    X(symAmpersand, "&", 6, tbNeutral)          \
    X(symQuote, "'", 7, tbNeutral)              \
    X(symOpenParen, "(", 8, tbNeutral | tbSql)  \
    X(symCloseParen, ")", 9, tbNeutral | tbSql) \
    X(symStar, "*", 10, tbNeutral | tbSql)      \
    X(symPlus, "+", 11, tbNeutral)              \
    X(symComma, ",", 12, tbNeutral | tbSql)     \
    X(symMinus, "-", 13, tbNeutral)             \
    X(symPoint, ".", 14, tbNeutral | tbSql)     \
    X(symSlash, "/", 15, tbNeutral | tbSql)     \
    X(symColon, ":", 16, tbNeutral | tbSql)     \
    X(symSemicolon, ";", 17, tbNeutral | tbSql) \
    X(symLess, "<", 18, tbNeutral)              \
    X(symEqual, "=", 19, tbNeutral | tbSql)     \
    X(symGreater, ">", 20, tbNeutral)           \
    X(symQuestion, "?", 21, tbNeutral | tbSql)  \
    X(symAt, "@", 22, tbNeutral | tbSql)        \
    X(symOpenBracket, "[", 23, tbNeutral)       \
    X(symBackslash, "\\", 24, tbNeutral)        \
    X(symCloseBracket, "]", 25, tbNeutral)      \
    X(symCaret, "^", 26, tbNeutral)             \
    X(symUnderscore, "_", 27, tbNeutral)        \
    X(symBackquote, "`", 28, tbNeutral)

#define RECODEX_KEYWORDS(X)                       \
    X(nkwAnd, "AND", 29, tbNeutral)               \
    X(nkwNot, "NOT", 30, tbNeutral)               \
    X(nkwOr, "OR", 31, tbNeutral)                 \
    X(kwAll, "ALL", 100, tbSql)                   \
    X(kwAnd, "AND", 101, tbSql)                   \
    X(kwAs, "AS", 102, tbSql)                     \
    X(kwBegin, "BEGIN", 103, tbSql)               \
    X(kwBy, "BY", 104, tbSql)                     \
    X(kwCase, "CASE", 105, tbSql)                 \
    X(kwCommit, "COMMIT", 106, tbSql)             \
    X(kwDeclare, "DECLARE", 107, tbFirebird)      \
    X(kwDelete, "DELETE", 108, tbSql)             \
    X(kwDesc, "DESC", 109, tbSql)                 \
    X(kwDistinct, "DISTINCT", 110, tbSql)         \
    X(kwElse, "ELSE", 111, tbSql)                 \
    X(kwEnd, "END", 112, tbSql)                   \
    X(kwExecute, "EXECUTE", 113, tbSql)           \
    X(kwFetch, "FETCH", 114, tbSql)               \
    X(kwFor, "FOR", 115, tbSql)                   \
    X(kwFrom, "FROM", 116, tbSql)                 \
    X(kwFull, "FULL", 117, tbSql)                 \
    X(kwGroup, "GROUP", 118, tbSql)               \
    X(kwHaving, "HAVING", 119, tbSql)             \
    X(kwInner, "INNER", 120, tbSql)               \
    X(kwInsert, "INSERT", 121, tbSql)             \
    X(kwIntersect, "INTERSECT", 122, 0)           \
    X(kwInto, "INTO", 123, tbSql)                 \
    X(kwIs, "IS", 124, tbSql)                     \
    X(kwJoin, "JOIN", 125, tbSql)                 \
    X(kwLeft, "LEFT", 126, tbSql)                 \
    X(kwLimit, "LIMIT", 127, tbSql)               \
    X(kwLock, "LOCK", 128, tbSql)                 \
    X(kwMinus, "MINUS", 129, tbSql)               \
    X(kwNot, "NOT", 130, tbSql)                   \
    X(kwOffset, "OFFSET", 131, tbSql)             \
    X(kwOn, "ON", 132, tbSql)                     \
    X(kwOr, "OR", 134, tbSql)                     \
    X(kwOrder, "ORDER", 135, tbSql)               \
    X(kwOuter, "OUTER", 137, tbSql)               \
    X(kwRelease, "RELEASE", 142, tbSql)           \
    X(kwReturning, "RETURNING", 143, tbSql)       \
    X(kwRight, "RIGHT", 144, tbSql)               \
    X(kwRollback, "ROLLBACK", 145, tbSql)         \
    X(kwSavepoint, "SAVEPOINT", 146, tbSql)       \
    X(kwSelect, "SELECT", 147, tbSql)             \
    X(kwSet, "SET", 148, tbSql)                   \
    X(kwThen, "THEN", 149, tbSql)                 \
    X(kwTo, "TO", 150, tbSql)                     \
    X(kwTransaction, "TRANSACTION", 151, tbSql)   \
    X(kwUnion, "UNION", 152, tbSql)               \
    X(kwUpdate, "UPDATE", 153, tbSql)             \
    X(kwWhen, "WHEN", 154, tbSql)                 \
    X(kwWhere, "WHERE", 155, tbSql)               \
    X(kwWith, "WITH", 156, tbSql)                 \
    X(kwValues, "VALUES", 157, tbSql)             \
    X(kwAlter, "ALTER", 1000, tbFirebird)         \
    X(kwAutoDDL, "AUTODDL", 1001, tbFirebird)     \
    X(kwBatch, "BATCH", 1002, tbFirebird)         \
    X(kwBlock, "BLOCK", 1003, tbFirebird)         \
    X(kwConnect, "CONNECT", 1004, tbFirebird)     \
    X(kwCreate, "CREATE", 1005, tbFirebird)       \
    X(kwDatabase, "DATABASE", 1006, tbFirebird)   \
    X(kwDialect, "DIALECT", 1007, tbFirebird)     \
    X(kwDrop, "DROP", 1008, tbFirebird)           \
    X(kwFunction, "FUNCTION", 1009, tbFirebird)   \
    X(kwGenerator, "GENERATOR", 1010, tbFirebird) \
    X(kwGrant, "GRANT", 1011, tbFirebird)         \
    X(kwNames, "NAMES", 1012, tbFirebird)         \
    X(kwPlan, "PLAN", 1013, tbFirebird)           \
    X(kwProcedure, "PROCEDURE", 1014, tbFirebird) \
    X(kwReconnect, "RECONNECT", 1015, tbFirebird) \
    X(kwRetain, "RETAIN", 1016, tbFirebird)       \
    X(kwRevoke, "REVOKE", 1017, tbFirebird)       \
    X(kwRows, "ROWS", 1018, tbFirebird)           \
    X(kwSchema, "SCHEMA", 1019, tbFirebird)       \
    X(kwSql, "SQL", 1020, tbFirebird)             \
    X(kwStart, "START", 1021, tbFirebird)         \
    X(kwTerm, "TERM", 1022, tbFirebird)           \
    X(kwTrigger, "TRIGGER", 1023, tbFirebird)     \
    X(kwType, "TYPE", 1024, tbFirebird)           \
    X(kwFirst, "FIRST", 1025, tbFirebird)
