// The SQL and Firebird vocabularies of the lexer. TSQLParser: "#" and "$"
// start words, only the single quote opens a literal, the double quote opens
// a quoted name, "--" opens a line comment, "." separates decimals; the SQL
// symbol and keyword tables and clause list. TFbParser: the same with the
// Firebird keywords and clause list and the q'x...x' literal. Neither adds a
// scanning rule of its own: the rules are data (TokenRules.h), and the
// Firebird script commands (SET TERM and the others) are read by the script
// dialect, not here.
#pragma once

#include "sql/Scanner.h"

namespace recodex {

class TSQLParser : public TParser {
public:
    explicit TSQLParser(const QString& text);
    TSQLParser(QIODevice* stream, qint64 size = -1, StreamEncoding encoding = StreamEncoding::Ansi);

    bool IsClauseLexem(int code) const;
    // -2 when either code is no clause; 1 when code2 stands before code1 in
    // the clause list, -1 when after, 0 when equal.
    int CompareClauseLexems(int code1, int code2) const;
    virtual bool IsMacroAllowed(int code) const { return code != TokenString; }
    virtual bool IsSelectModifier(int code) const { return code == kwAll || code == kwDistinct; }
    virtual bool IsNumericMacroNameAllowed() const { return false; }
    virtual bool IsFunctionOrConst(const QString& upperedName) const { return upperedName == u"NULL"; }
    virtual bool IsQuasiColumn(const QString&) const { return false; }

    const TClauseList* Clauses() const { return clauses_; }

protected:
    void InitVocabulary();
    void SetClauses(const TClauseList* clauses) { clauses_ = clauses; }

private:
    const TClauseList* clauses_ = nullptr;
};

class TFbParser : public TSQLParser {
public:
    explicit TFbParser(const QString& text);
    TFbParser(QIODevice* stream, qint64 size = -1, StreamEncoding encoding = StreamEncoding::Ansi);

protected:
    void InitVocabulary();
};

} // namespace recodex
