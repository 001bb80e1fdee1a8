// A script and processor that record what the splitter hands on, with a
// small stand-in dialect: it counts a statement's significant tokens (its
// per-statement state), recognises SET TERM and EXECUTE BLOCK, and remembers
// each statement's first token.
#pragma once

#include "common/Error.h"
#include "script/DataScript.h"
#include "sql/SqlParser.h"

#include <QString>
#include <QStringList>

#include <ostream>
#include <vector>

namespace recodex::testing {

// One record per statement handed to DispatchStatement: the kind and omit flag after the base
// processor's verdict, the script's coordinates at that moment, and the statement's first
// significant token; the defaulted equality lets tests compare whole vectors of records.
struct Dispatched {
    QString sql;
    int kind;
    bool omit;
    qint64 startPos, endPos, startLine, endLine, startOffset, endOffset, stmtOffset;
    QString firstToken;
    bool operator==(const Dispatched&) const = default;
};

// Printer for gtest, so a mismatched record shows its text, kind and every coordinate instead of
// raw bytes.
inline std::ostream& operator<<(std::ostream& os, const Dispatched& d)
{
    return os << "{'" << d.sql.toStdString() << "' kind " << d.kind << " omit " << d.omit << " pos " << d.startPos
              << ".." << d.endPos << " line " << d.startLine << ".." << d.endLine << " col " << d.startOffset << ".."
              << d.endOffset << " stmt " << d.stmtOffset << " first '" << d.firstToken.toStdString() << "'}";
}

class RecordingScript;

// The dialect's kind for a statement it knows nothing special about.
inline constexpr int kStmtOther = 100;

class RecordingProcessor : public TDataScriptProcessor {
public:
    using TDataScriptProcessor::TDataScriptProcessor;
    const TParserClass& LexerClass() override { return TParserClass::of<TFbParser>(); }
    // Called before each statement; without the reset a statement would inherit the previous one's
    // token count and first token, so a second "set" or "execute" could be missed and firstToken
    // would be stale.
    void BeginStatement() override
    {
        lexemNo_ = 0;
        firstCode_ = 0;
        firstToken_.clear();
    }
    // The base classification runs first; blanks and comments return before counting, so they keep
    // whatever kind the base gave. That is how a statement made only of comments stays
    // StmtCommentOnly while any significant token turns it into kStmtOther.
    void ClassifyToken(int code, int& kind, bool& omit) override
    {
        TDataScriptProcessor::ClassifyToken(code, kind, omit);
        if (code == TokenBlank || code == TokenComment)
            return;
        // For "set term ^ ;", "set" is token 1 (kind kStmtOther, firstCode_ kwSet) and "term" is
        // token 2, which makes the kind StmtSetTerminator.
        if (++lexemNo_ == 1) {
            kind = kStmtOther;
            firstCode_ = code;
            firstToken_ = CurrentLexem().toString();
        } else if (lexemNo_ == 2) {
            if (firstCode_ == kwSet && code == kwTerm) {
                kind = StmtSetTerminator;
                // In the tests, the token after "set term" then becomes the delimiter and the span
                // is omitted.
                SetDelimiterState(dsDelimiter);
            } else if (firstCode_ == kwExecute && code == kwBlock) {
                // The splitter tests show an "execute block" statement keeping its trailing ";"
                // under this kind.
                kind = BlockFlag;
            }
        }
    }
    // Defined after RecordingScript, because the body casts to that class and needs it complete.
    void DispatchStatement(const QString& sql, int kind, TParams* params, bool& breakFlag, bool& omit) override;

private:
    // Significant tokens seen so far in the current statement; 0 means none yet.
    int lexemNo_ = 0;
    int firstCode_ = 0;
    QString firstToken_;
};

class RecordingScript : public TDataScript {
public:
    explicit RecordingScript(const QStringList& lines = {}) { SetSQL(lines); }
    const TDataScriptProcessorClass& ProcessorClass() override
    {
        return TDataScriptProcessorClass::of<RecordingProcessor>();
    }
    // The text is recorded before any check, so a failing or breaking statement still appears in
    // executed. failOn throws an Error, and breakOn sets breakFlag instead.
    void ExecuteText(const QString& sql, TParams*, bool& breakFlag) override
    {
        executed.push_back(sql);
        if (sql == failOn)
            throw Error(QStringLiteral("statement fails"));
        if (sql == breakOn)
            breakFlag = true;
    }
    // The text of every dispatched record whose omit flag is set, in dispatch order.
    QStringList omitted() const
    {
        QStringList out;
        for (const Dispatched& d : dispatched)
            if (d.omit)
                out << d.sql;
        return out;
    }

    // Filled by RecordingProcessor::DispatchStatement for every statement, including omitted ones,
    // whereas executed holds only what reached ExecuteText.
    std::vector<Dispatched> dispatched;
    QStringList executed;
    QString failOn;
    QString breakOn;
};

inline void RecordingProcessor::DispatchStatement(const QString& sql, int kind, TParams* params, bool& breakFlag,
                                                  bool& omit)
{
    TDataScriptProcessor::DispatchStatement(sql, kind, params, breakFlag, omit);
    // The cast assumes the owner is the RecordingScript whose ProcessorClass created this
    // processor. The base call runs first, so omit already holds its verdict when it is recorded.
    auto& script = static_cast<RecordingScript&>(FOwner);
    script.dispatched.push_back({sql, kind, omit, script.StartPos(), script.EndPos(), script.StartLine(),
                                 script.EndLine(), script.StartOffset(), script.EndOffset(), script.StmtOffset(),
                                 firstToken_});
}

} // namespace recodex::testing
