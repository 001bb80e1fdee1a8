// The SQL and Firebird vocabularies; see SqlParser.h.
#include "sql/SqlParser.h"

#include <algorithm>

namespace recodex {

// Each constructor level runs its own InitVocabulary after its base constructor has run, so a
// TSQLParser ends with the SQL rules and clause list in place.
TSQLParser::TSQLParser(const QString& text) : TParser(text) { TSQLParser::InitVocabulary(); }

TSQLParser::TSQLParser(QIODevice* stream, qint64 size, StreamEncoding encoding) : TParser(stream, size, encoding)
{
    TSQLParser::InitVocabulary();
}

void TSQLParser::InitVocabulary()
{
    TParser::InitVocabulary();
    InstallRules(sqlTokenRules());
    clauses_ = &sqlClauses();
}

// A linear search of the clause list that InitVocabulary set, so clauses_ is not null once
// construction is done.
bool TSQLParser::IsClauseLexem(int code) const
{
    return std::find(clauses_->begin(), clauses_->end(), code) != clauses_->end();
}

// Codes are ranked by where they sit in the clause list. If a list held SELECT, FROM and WHERE in
// that order, CompareClauseLexems(kwWhere, kwFrom) would find i1 at index 2 and i2 at index 1, and
// return 1.
int TSQLParser::CompareClauseLexems(int code1, int code2) const
{
    const auto i1 = std::find(clauses_->begin(), clauses_->end(), code1);
    const auto i2 = std::find(clauses_->begin(), clauses_->end(), code2);
    if (i1 == clauses_->end() || i2 == clauses_->end())
        return -2;
    if (i1 == i2)
        return 0;
    return i2 < i1 ? 1 : -1;
}

TFbParser::TFbParser(const QString& text) : TSQLParser(text) { TFbParser::InitVocabulary(); }

TFbParser::TFbParser(QIODevice* stream, qint64 size, StreamEncoding encoding) : TSQLParser(stream, size, encoding)
{
    TFbParser::InitVocabulary();
}

void TFbParser::InitVocabulary()
{
    TSQLParser::InitVocabulary();
    InstallRules(fbTokenRules());
    // This replaces the SQL clause list that TSQLParser::InitVocabulary has just set with the
    // Firebird one.
    SetClauses(&fbClauses());
}

} // namespace recodex
