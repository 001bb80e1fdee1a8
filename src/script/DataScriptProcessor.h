// The script statement splitter and the loop that executes what it finds.
// NextStatement reads a script through the lexer and yields one statement span
// per call (text, kind, coordinates, terminated or not), so that the script
// component can report progress and stop between statements. It decides which
// token ends a statement (the current delimiter, a lone "/" line, the end of
// the text), reads a delimiter change announced in the script and keeps the
// statement's coordinates on the owner. ExecuteStatement hands a span's
// untrimmed text to DispatchStatement and says whether the run goes on;
// RunNextStatement is the two in turn. The splitter never interprets a
// statement: statement kinds and the verdict whether a delimiter inside a
// body ends it come from the dialect's overrides.
//
// The splitter as a state machine, per NextStatement call:
//   collecting    tokens are appended to the statement text; a blank before
//                 the first token is skipped and moves the statement's start.
//                 Plain tokens the dialect does not want (FWantsPlainTokens)
//                 are passed over in one scan up to the next that matters.
//   delimiter     the current delimiter, matched whole, or as two one-character
//                 tokens for a two-character delimiter ("^" "^"), ends the
//                 statement unless the dialect says it stands inside a body.
//   slash         "/" in column 0 followed by a line break or the end ends the
//                 statement (only while no delimiter change is in force).
//   change        dsDelimiter -> dsBlank -> dsValue -> dsSet: after the words
//                 that announce a new delimiter (the dialect sets dsDelimiter),
//                 the non-blank tokens up to the delimiter in force form the new
//                 one; dsSet ends the statement, omitted, and the new delimiter
//                 rules from the next token on.
//   empty         a statement of nothing but blanks is skipped and collecting
//                 starts afresh: text, kind, omit flag, change state, previous
//                 token and the dialect's per-statement state.
// The end of the text ends no statement: a statement that has begun and
// meets it without its terminator (a script cut short) comes as a span that
// is not terminated, which the executor refuses as isql refuses it, with
// EScriptCutShort, and never hands on; what follows the last terminator may
// only be blanks and comments.
//
// Thread use: RunNextStatement holds the owner's break lock for its whole run;
// BreakExec on another thread waits for it and then frees the reader.
#pragma once

#include "common/Error.h"
#include "sql/SqlParser.h"

#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

class QIODevice;

namespace recodex {

class TDataScript;
class TParams;

// The script ends inside a statement: its last statement has no terminator
// ("Expected end of statement, encountered EOF", as isql says), or a string
// or quoted name that is never closed swallowed the rest of the script. The
// statement is not run. Raised by RunNextStatement, after which the reader
// stands at the end, so the next call returns false.
class EScriptCutShort : public Error {
public:
    EScriptCutShort(const QString& message, QString statement);
    // The unterminated statement's text.
    const QString& Statement() const noexcept { return statement_; }

private:
    QString statement_;
};

enum TDelimiterState { dsNone, dsDelimiter, dsBlank, dsValue, dsSet };

inline constexpr int StmtUnclassified = 0;
inline constexpr int StmtSetTerminator = 1;
inline constexpr int StmtCommentOnly = 2;
inline constexpr int BlockFlag = 0x8000;

// One statement as the splitter found it.
struct TStatementSpan {
    // From the statement's first non-blank token to its terminator, which is
    // left out; trailing blanks are kept.
    QString text;
    int kind = StmtUnclassified;
    // The dialect's (or a delimiter change's) verdict that it is not run.
    bool omit = false;
    // Closed by the delimiter, a "/" line, a delimiter change or the dialect's
    // own end; false when the script ran out inside it.
    bool terminated = true;
    // The first and last character: absolute position, 0-based line and
    // column (the owner holds the same while the statement runs).
    qint64 startPos = 0, endPos = 0, startLine = 0, endLine = 0, startOffset = 0, endOffset = 0;
};

// What the executor says after one statement.
enum class TStatementOutcome { Continue, Stop };

class TDataScriptProcessor {
public:
    explicit TDataScriptProcessor(TDataScript& owner);
    TDataScriptProcessor(const TDataScriptProcessor&) = delete;
    TDataScriptProcessor& operator=(const TDataScriptProcessor&) = delete;
    virtual ~TDataScriptProcessor();

    // The lexer class of the dialect; the base has none.
    virtual const TParserClass& LexerClass();
    // Hands on the next statement: true when one was handed on, false at the
    // end of the script or after a break.
    virtual bool RunNextStatement();
    // The splitter: reads on to the next statement to hand on; nothing at the
    // end of the script, after which the next call starts from its beginning.
    std::optional<TStatementSpan> NextStatement();
    // The executor: refuses a span the script cut short (EScriptCutShort),
    // dispatches it, and says whether the run goes on (Stop after a break).
    TStatementOutcome ExecuteStatement(TStatementSpan& span);
    // One statement handed on: recorded while the statement list is built;
    // otherwise macros are expanded, BeforeExecute may rewrite or omit it,
    // PrepareStatement lets the dialect act on it, and unless omitted it runs
    // on the owner (or joins the optimisation buffer); FinishStatement follows
    // also when it raised, AfterExecute only when no error propagates.
    virtual void DispatchStatement(const QString& sql, int kind, TParams* params, bool& breakFlag, bool& omit);
    virtual void AddStatementRecord(int kind, bool omit, qint64 startPos, qint64 endPos, qint64 startLine,
                                    qint64 endLine, qint64 startOffset, qint64 endOffset);
    virtual void ResetReader();
    // Start of every statement; the dialect resets its per-statement state.
    virtual void BeginStatement() {}
    virtual void ClassifyToken(int code, int& kind, bool& omit);
    virtual bool EndsWithoutDelimiter(int) { return false; }
    virtual bool DelimiterInsideBlock(int kind) { return kind == BlockFlag; }
    virtual bool BlankEndsDelimiter() { return false; }
    virtual bool AllowIndentedSlash() { return false; }
    virtual void PrepareStatement(QString& sql, int kind, bool& omit);
    virtual void FinishStatement(const QString&, int) {}
    // The statement as messages and logs may show it: the dialect hides what
    // must not be shown (passwords); the base shows it whole.
    virtual QString ShownStatement(const QString& sql) const { return sql; }
    // Provider-specific options; the base knows none.
    virtual void SetProp(int prop, const QVariant& value);
    virtual QVariant GetProp(int prop);

    // Creates the reader over a stream (the dump's restore drives the splitter
    // this way) and returns nothing; GetEncoding tells what the mark chose.
    void Init(QIODevice* stream);
    std::optional<StreamEncoding> GetEncoding() const;

    const QString& CurrentDelimiter() const { return FCurrDelimiter; }
    void SetCurrentDelimiter(const QString& delimiter);
    int CurrentStatementIdx() const { return FCurrentStatementIdx; }
    void SetCurrentStatementIdx(int idx) { FCurrentStatementIdx = idx; }
    bool StatementsPopulating() const { return FStatementsPopulating; }
    void SetStatementsPopulating(bool v) { FStatementsPopulating = v; }
    TParser* Reader() const { return FParser.get(); }
    TDataScript& Owner() const { return FOwner; }

protected:
    // The dialect announces a delimiter change by setting dsDelimiter.
    TDelimiterState DelimiterState() const { return FDelimiterState; }
    void SetDelimiterState(TDelimiterState state) { FDelimiterState = state; }
    // The lexeme of the token just read (valid until the next token).
    QStringView CurrentLexem() const { return FSt; }
    // The splitter shows ClassifyToken every comment, every token that may
    // end the statement or change the delimiter (the delimiter's characters,
    // "/"), the statement's first two significant (non-blank, non-comment)
    // tokens, enough for two-word commands, and every token of a block
    // statement (kind with BlockFlag). The other plain tokens (blanks, words,
    // numbers, strings, quoted names, symbols) are passed over in one scan:
    // for them ClassifyToken must leave kind, omit and its own state as they
    // are, and EndsWithoutDelimiter say false. A dialect that needs them
    // sets this from ClassifyToken (or BeginStatement); each statement starts
    // with it false.
    bool FWantsPlainTokens = false;

    TDataScript& FOwner;
    std::unique_ptr<TParser> FParser;
    // The dialect's statement analyser, reused from statement to statement.
    std::unique_ptr<TParser> FSQLParser;

private:
    bool RunListedStatement();
    void CreateReader();
    std::unique_ptr<TParser> CreateStreamReader(QIODevice* stream);
    void ConfigureReader(TParser& reader);
    // Resets what a statement collects and marks its start on the owner.
    void StartStatement(int& kind, bool& omit);
    void ReadDelimiterChange(int code);
    [[noreturn]] void RefuseCutShort(const QString& text);
    bool IsDelimiter();

    QString FCurrDelimiter;
    int FCurrDelimiterLength = 0;
    TDelimiterState FDelimiterState = dsNone;
    QStringView FSt;
    int FCurrentStatementIdx = -1;
    bool FStatementsPopulating = false;
    // The statement text collected so far: the reader's source between these
    // absolute offsets (the reader keeps it); FSQLStart < 0 while empty.
    qint64 FSQLStart = -1;
    qint64 FSQLEnd = -1;
    // The finished statement's text, reused from statement to statement.
    QString FText;
    QString FNewDelimiter;
    // The previous significant token when it is one character, else -1.
    int FPrevTokenChar = -1;
    // The last IsDelimiter match paired the previous token with this one.
    bool FSplitMatch = false;
    // The statement's significant tokens so far (see FWantsPlainTokens).
    int FSignificant = 0;
    // Whether the reader passes over plain tokens for the delimiter in force;
    // set up for the reader and delimiter named here.
    bool FRuns = false;
    const TParser* FRunsReader = nullptr;
    QString FRunsDelimiter;
    // The last quoted token (string or quoted name) read token by token:
    // where it began (0-based), where it ended, and whether it was closed.
    qint64 FQuoteLine = 0, FQuoteCol = 0, FQuoteEnd = -1;
    bool FQuoteClosed = true;
    bool FQuoteIsName = false;
};

} // namespace recodex
