// The Firebird lexer: the SQL lexer with the Firebird keywords and clause
// list. It adds no scanning rules of its own; the Firebird script commands
// (SET TERM and the others) are read by the script dialect, not here.
#pragma once

#include "script/Parser.h"

namespace recodex {

class TFbParser : public TSQLParser {
public:
    explicit TFbParser(const QString& text);
    TFbParser(QIODevice* stream, qint64 size = -1, StreamEncoding encoding = StreamEncoding::Ansi);

protected:
    void InitVocabulary();
};

// Keyword codes of the Firebird table that the script dialect compares against.
namespace fbcode {
inline constexpr int Alter = 1000, AutoDDL = 1001, Batch = 1002, Block = 1003, Connect = 1004,
                     Create = 1005, Database = 1006, Dialect = 1007, Drop = 1008, Function = 1009,
                     Generator = 1010, Grant = 1011, Names = 1012, Plan = 1013, Procedure = 1014,
                     Reconnect = 1015, Retain = 1016, Revoke = 1017, Rows = 1018, Schema = 1019,
                     Sql = 1020, Start = 1021, Term = 1022, Trigger = 1023, Type = 1024, First = 1025,
                     Declare = 107;
} // namespace fbcode

const TLexemList& fbKeywordLexems();
const TClauseList& fbClauses();

} // namespace recodex
