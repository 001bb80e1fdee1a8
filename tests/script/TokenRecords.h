// Token records for comparing lexer runs: code, lexeme and every position the
// lexer reports for the token.
#pragma once

#include "sql/SqlParser.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace recodex::testing {

struct TokenRecord {
    int code;
    QString lexem;
    qint64 prevPos, currPos, prevPrevPos, prevLine, currLine, prevCol, currCol;
    bool operator==(const TokenRecord&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const TokenRecord& t)
{
    return os << "{" << t.code << " '" << t.lexem.toStdString() << "' pos " << t.prevPos << ".." << t.currPos << " pp "
              << t.prevPrevPos << " line " << t.prevLine << ".." << t.currLine << " col " << t.prevCol << ".."
              << t.currCol << "}";
}

inline TokenRecord nextRecord(TParser& p)
{
    const int code = p.GetNextToken();
    return {code,         p.Lexem(),    p.PrevPos(), p.CurrPos(), p.PrevPrevPos(),
            p.PrevLine(), p.CurrLine(), p.PrevCol(), p.CurrCol()};
}

// The reader's settings of the statement splitter.
inline void readerOptions(TParser& p)
{
    p.SetOmitBlank(false);
    p.SetUppered(false);
    p.SetQuotedString(true);
    p.SetAdvancedStringParsing(true);
}

// Names TEST_P rows after their case.
struct CaseName {
    template <class T>
    std::string operator()(const ::testing::TestParamInfo<T>& row) const
    {
        return row.param.name;
    }
};

} // namespace recodex::testing
