// The Firebird keyword table and clause list; see FbParser.h.
#include "script/FbParser.h"

namespace recodex {

// Builds the keyword table once, on the first call, from the generic SQL keywords followed by the
// Firebird entries. Every later call returns that same static table.
const TLexemList& fbKeywordLexems()
{
    static const TLexemList table{
        sqlKeywordLexems(),
        {{"ALTER", 1000},     {"AUTODDL", 1001},  {"BATCH", 1002},     {"BLOCK", 1003},
         {"CONNECT", 1004},   {"CREATE", 1005},   {"DATABASE", 1006},  {"DECLARE", 107},
         {"DIALECT", 1007},   {"DROP", 1008},     {"FUNCTION", 1009},  {"GENERATOR", 1010},
         {"GRANT", 1011},     {"NAMES", 1012},    {"PLAN", 1013},      {"PROCEDURE", 1014},
         {"RECONNECT", 1015}, {"RETAIN", 1016},   {"REVOKE", 1017},    {"ROWS", 1018},
         {"SCHEMA", 1019},    {"SQL", 1020},      {"START", 1021},     {"TERM", 1022},
         {"TRIGGER", 1023},   {"TYPE", 1024},     {"FIRST", 1025}}};
    return table;
}

// Like the keyword table, the clause list is a function-local static, so all Firebird parsers
// share one list made on first use.
const TClauseList& fbClauses()
{
    static const TClauseList list{155, 118, 119, 152, 1013, 135, 1018, 115};
    return list;
}

TFbParser::TFbParser(const QString& text)
    : TSQLParser(text)
{
    // The qualified call runs this class's vocabulary setup directly rather than through virtual
    // dispatch.
    TFbParser::InitVocabulary();
}

TFbParser::TFbParser(QIODevice* stream, qint64 size, StreamEncoding encoding)
    : TSQLParser(stream, size, encoding)
{
    TFbParser::InitVocabulary();
}

void TFbParser::InitVocabulary()
{
    TSQLParser::InitVocabulary();
    SetKeywordLexems(&fbKeywordLexems());
    SetClauses(&fbClauses());
    SetCommentBegin(QStringLiteral("/*"));
    SetCommentEnd(QStringLiteral("*/"));
}

} // namespace recodex
