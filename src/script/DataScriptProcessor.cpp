// The statement splitter's state machine; see DataScriptProcessor.h.
#include "script/DataScriptProcessor.h"

#include "common/ByteOrderMark.h"
#include "common/Error.h"
#include "common/TextLines.h"
#include "script/DataScript.h"

#include <QIODevice>
#include <QMutexLocker>

namespace recodex {

namespace {

bool isBlankOrControl(QChar c) { return c.unicode() <= 0x20; }

bool isBlankText(QStringView text)
{
    for (QChar c : text)
        if (!isBlankOrControl(c))
            return false;
    return true;
}

bool hasLineBreak(QStringView text) { return text.contains(u'\r') || text.contains(u'\n'); }

// Whether a quoted token's lexeme (quotes included) ends with its closing
// quote: an unclosed one runs to the end of the text.
bool quoteClosed(QStringView lexem)
{
    if (lexem.size() >= 2 && (lexem[0] == u'q' || lexem[0] == u'Q') && lexem[1] == u'\'') {
        // q'<d>...<d>'; brackets close with their partners.
        if (lexem.size() < 5 || lexem.back() != u'\'')
            return false;
        QChar close = lexem[2];
        switch (close.unicode()) {
        case u'(': close = u')'; break;
        case u'[': close = u']'; break;
        case u'{': close = u'}'; break;
        case u'<': close = u'>'; break;
        default: break;
        }
        return lexem[lexem.size() - 2] == close;
    }
    return lexem.size() >= 2 && lexem.back() == lexem.front();
}

} // namespace

EScriptCutShort::EScriptCutShort(const QString& message, QString statement)
    : Error(message), statement_(std::move(statement))
{
}

TDataScriptProcessor::TDataScriptProcessor(TDataScript& owner) : FOwner(owner)
{
    SetCurrentDelimiter(owner.Delimiter());
}

TDataScriptProcessor::~TDataScriptProcessor() = default;

const TParserClass& TDataScriptProcessor::LexerClass() { throw Error(QStringLiteral("Should be overriden")); }

void TDataScriptProcessor::SetCurrentDelimiter(const QString& delimiter)
{
    FCurrDelimiter = delimiter;
    FCurrDelimiterLength = int(delimiter.size());
}

void TDataScriptProcessor::SetProp(int prop, const QVariant&) { throw Error(QString::number(prop)); }

QVariant TDataScriptProcessor::GetProp(int prop) { throw Error(QString::number(prop)); }

void TDataScriptProcessor::ResetReader()
{
    FParser.reset();
    FSt = {};
}

void TDataScriptProcessor::ClassifyToken(int code, int& kind, bool&)
{
    if (code == TokenComment) {
        if (kind == StmtUnclassified)
            kind = StmtCommentOnly;
    } else if (code != TokenBlank && kind == StmtCommentOnly) {
        kind = StmtUnclassified;
    }
}

void TDataScriptProcessor::PrepareStatement(QString&, int kind, bool& omit)
{
    if (kind == StmtCommentOnly)
        omit = true;
}

void TDataScriptProcessor::AddStatementRecord(int kind, bool omit, qint64 startPos, qint64 endPos, qint64 startLine,
                                              qint64 endLine, qint64 startOffset, qint64 endOffset)
{
    FOwner.Statements().Add(std::make_unique<TDataStatement>(FOwner, kind, omit, startPos, endPos, startLine, endLine,
                                                             startOffset, endOffset));
}

void TDataScriptProcessor::DispatchStatement(const QString& sql, int kind, TParams* params, bool& breakFlag, bool& omit)
{
    breakFlag = false;
    if (FStatementsPopulating) {
        AddStatementRecord(kind, omit, FOwner.FStartPos, FOwner.FEndPos, FOwner.FStartLine, FOwner.FEndLine,
                           FOwner.FStartOffset, FOwner.FEndOffset);
        return;
    }
    if (sql.isEmpty())
        return;
    QString text = FOwner.FMacros.Expand(sql);
    if (FOwner.BeforeExecute)
        FOwner.BeforeExecute(FOwner, text, omit);
    PrepareStatement(text, kind, omit);
    if (omit)
        return;
    try {
        if (FOwner.OptimizationActive())
            FOwner.JoinStatement(text);
        else
            FOwner.ExecuteText(text, params, breakFlag);
    } catch (...) {
        FinishStatement(text, kind);
        throw;
    }
    FinishStatement(text, kind);
    if (FOwner.AfterExecute)
        FOwner.AfterExecute(FOwner, text);
}

void TDataScriptProcessor::ConfigureReader(TParser& reader)
{
    reader.SetOmitBlank(false);
    reader.SetUppered(false);
    reader.SetQuotedString(true);
    reader.SetAdvancedStringParsing(true);
}

std::unique_ptr<TParser> TDataScriptProcessor::CreateStreamReader(QIODevice* stream)
{
    // The byte-order mark chooses the encoding (common/ByteOrderMark.h);
    // without one the ANSI code page. Reading starts after the mark.
    const auto fail = [stream] {
        throw Error(QStringLiteral("Cannot read the script: %1").arg(stream->errorString()));
    };
    if (!stream->seek(0))
        fail();
    char head[kLongestByteOrderMark] = {};
    const qint64 got = stream->read(head, sizeof head);
    if (got < 0)
        fail();
    const TMarkFound found = sniffByteOrderMark(QByteArrayView(head, got));
    if (!stream->seek(found.length))
        fail();
    StreamEncoding encoding = StreamEncoding::Ansi;
    switch (found.mark) {
    case TByteOrderMark::Utf8: encoding = StreamEncoding::Utf8; break;
    case TByteOrderMark::Utf16LE: encoding = StreamEncoding::Utf16LE; break;
    case TByteOrderMark::Utf16BE: encoding = StreamEncoding::Utf16BE; break;
    case TByteOrderMark::None: break;
    }
    auto reader = LexerClass().createStream(stream, -1, encoding);
    ConfigureReader(*reader);
    return reader;
}

void TDataScriptProcessor::CreateReader()
{
    if (QIODevice* stream = FOwner.Stream()) {
        FParser = CreateStreamReader(stream);
        return;
    }
    QString text = FOwner.SQLText();
    qsizetype end = text.size();
    while (end > 0 && isBlankOrControl(text[end - 1]))
        --end;
    text.truncate(end);
    FParser = LexerClass().createText(text);
    ConfigureReader(*FParser);
}

void TDataScriptProcessor::Init(QIODevice* stream) { FParser = CreateStreamReader(stream); }

std::optional<StreamEncoding> TDataScriptProcessor::GetEncoding() const
{
    if (!FParser)
        return std::nullopt;
    return FParser->Encoding();
}

bool TDataScriptProcessor::IsDelimiter()
{
    FSplitMatch = false;
    // Called for every token: most differ from the delimiter in length, and a
    // one-character delimiter is one comparison.
    const qsizetype length = FSt.size();
    if (length == FCurrDelimiterLength) {
        if (length == 1)
            return FSt[0] == FCurrDelimiter.at(0);
        if (FSt == FCurrDelimiter)
            return true;
    }
    if (FCurrDelimiterLength != 2 || length != 1)
        return false;
    if (FSt[0] == FCurrDelimiter.at(1) && FPrevTokenChar == FCurrDelimiter.at(0).unicode()) {
        FSplitMatch = true;
        return true;
    }
    return false;
}

void TDataScriptProcessor::ReadDelimiterChange(int code)
{
    switch (FDelimiterState) {
    case dsNone:
    case dsSet: return;
    case dsDelimiter:
    case dsBlank:
        if (code == TokenBlank) {
            FDelimiterState = dsBlank;
            return;
        }
        FDelimiterState = dsValue;
        [[fallthrough]];
    case dsValue:
        if (IsDelimiter()) {
            FDelimiterState = dsSet;
            if (FNewDelimiter.isEmpty())
                FNewDelimiter = FCurrDelimiter;
            else if (FCurrDelimiterLength > 1 && FNewDelimiter.endsWith(FCurrDelimiter.at(0)))
                FNewDelimiter.chop(1);
        } else if (code != TokenBlank && code != TokenEnd) {
            FNewDelimiter += FSt;
        } else if (BlankEndsDelimiter()) {
            FDelimiterState = dsSet;
            if (FNewDelimiter.isEmpty())
                FNewDelimiter = FCurrDelimiter;
        }
        return;
    }
}

void TDataScriptProcessor::StartStatement(int& kind, bool& omit)
{
    FSQLStart = FSQLEnd = -1;
    FParser->KeepFrom(-1);
    kind = StmtUnclassified;
    omit = false;
    FDelimiterState = dsNone;
    if (!FNewDelimiter.isEmpty())
        FNewDelimiter.resize(0);
    FPrevTokenChar = -1;
    FSplitMatch = false;
    FSignificant = 0;
    FWantsPlainTokens = false;
    FQuoteEnd = -1;
    if (FRunsReader != FParser.get() || FRunsDelimiter != FCurrDelimiter) {
        // The run stops at each character of the delimiter, and at "/" for
        // the slash rule; a delimiter the reader cannot stop at turns runs off.
        FRunsReader = FParser.get();
        FRunsDelimiter = FCurrDelimiter;
        FRuns = !FCurrDelimiter.isEmpty() && FParser->SetRunStops(FCurrDelimiter + u'/');
    }
    // The statement offset is set here as well, so that the first statement
    // of a run does not keep the offset left by the previous run.
    FOwner.FStmtOffset = FParser->CurrPos();
    FOwner.FStartPos = FParser->CurrPos();
    FOwner.FStartLine = FParser->CurrLine();
    FOwner.FStartOffset = FParser->CurrCol();
    BeginStatement();
}

void TDataScriptProcessor::RefuseCutShort(const QString& text)
{
    QString message = QStringLiteral("Expected end of statement, encountered EOF");
    // An unclosed quote swallows the rest of the script: where it opened is
    // what the user must look at.
    if (FQuoteEnd >= 0 && FQuoteEnd == FParser->CurrPos() && !FQuoteClosed)
        message += QStringLiteral(": the %1 that begins at line %2, column %3 is not closed")
                       .arg(FQuoteIsName ? QStringLiteral("quoted name") : QStringLiteral("string"))
                       .arg(FQuoteLine + 1)
                       .arg(FQuoteCol + 1);
    throw EScriptCutShort(message, text);
}

bool TDataScriptProcessor::RunListedStatement()
{
    TDataStatements& list = *FOwner.FStatements;
    if (list.Count() == 0)
        return false;
    if (FCurrentStatementIdx == -1)
        FCurrentStatementIdx = 0;
    if (FCurrentStatementIdx >= list.Count()) {
        FCurrentStatementIdx = -1;
        return false;
    }
    // The index advances even when the statement fails.
    TDataStatement& record = list[FCurrentStatementIdx++];
    bool breakFlag = false;
    // A record whose parameters were never asked for has no values to copy.
    TParams* params = record.HasParams() ? &record.Params() : nullptr;
    DispatchStatement(record.SQL(), record.StatementType(), params, breakFlag, record.OmitRef());
    return !breakFlag;
}

bool TDataScriptProcessor::RunNextStatement()
{
    QMutexLocker lock(&FOwner.BreakLock());
    if (FOwner.FStatements && !FStatementsPopulating && !FOwner.Stream())
        return RunListedStatement();
    std::optional<TStatementSpan> span = NextStatement();
    return span && ExecuteStatement(*span) == TStatementOutcome::Continue;
}

TStatementOutcome TDataScriptProcessor::ExecuteStatement(TStatementSpan& span)
{
    if (!span.terminated && span.kind != StmtCommentOnly)
        RefuseCutShort(span.text);
    bool breakFlag = false;
    DispatchStatement(span.text, span.kind, nullptr, breakFlag, span.omit);
    // The text's buffer serves the next statement.
    FText.swap(span.text);
    // A statement that ends the run (an abort, a dialect's own end of script)
    // may itself have been omitted.
    if (breakFlag) {
        FParser.reset();
        return TStatementOutcome::Stop;
    }
    if (FParser) {
        FOwner.FStmtOffset = FOwner.FStartPos = FParser->CurrPos();
        FOwner.FStartLine = FParser->CurrLine();
        FOwner.FStartOffset = FParser->CurrCol();
    }
    return TStatementOutcome::Continue;
}

std::optional<TStatementSpan> TDataScriptProcessor::NextStatement()
{
    if (!FParser)
        CreateReader();
    int kind = StmtUnclassified;
    bool omit = false;
    FOwner.FErrorOffset = 0;
    StartStatement(kind, omit);

    // The slash rule looks at whether a "/" starts a line; blank and comment
    // tokens that cross a line put us at a line start again.
    bool atLineStart = true;
    int code = TokenBlank;
    TParser* reader = FParser.get();
    while (code != TokenEnd) {
        // Inside a statement the plain tokens the dialect does not want change
        // only where the statement ends; they are passed over in one scan.
        TParser::TRun run;
        if (FRuns && FSQLStart >= 0 && FDelimiterState == dsNone && kind != StmtCommentOnly && FSignificant >= 2 &&
            !(kind & BlockFlag) && !FWantsPlainTokens && reader->SkipRun(run)) {
            const qint64 currPos = reader->CurrPos();
            FSQLEnd = currPos;
            FOwner.FEndPos = currPos - 1;
            FOwner.FEndLine = reader->CurrLine();
            FOwner.FEndOffset = reader->CurrCol() - 1;
            if (run.significant) {
                // No token of the run starts with the delimiter's character.
                FPrevTokenChar = -1;
                atLineStart = run.lineBreak;
            } else if (run.lineBreak) {
                atLineStart = true;
            }
        }
        code = reader->GetNextToken();
        FSt = reader->LexemView();
        if (code == TokenString || (code == TokenIdent && !FSt.isEmpty() && FSt[0] == u'"')) {
            FQuoteLine = reader->PrevLine();
            FQuoteCol = reader->PrevCol();
            FQuoteEnd = reader->CurrPos();
            FQuoteClosed = quoteClosed(FSt);
            FQuoteIsName = code == TokenIdent;
        }

        if (FDelimiterState != dsNone)
            ReadDelimiterChange(code);

        bool ends = FDelimiterState == dsSet || code == TokenEnd || EndsWithoutDelimiter(code);
        bool byDelimiter = FDelimiterState == dsSet && FSplitMatch;
        bool peekedBlank = false;
        bool slashAtEnd = false;
        if (!ends && code != TokenString) {
            // Every token is tested: a one-character delimiter, the usual
            // case, takes one comparison here.
            bool delimiter;
            if (FCurrDelimiterLength == 1) {
                FSplitMatch = false;
                delimiter = FSt.size() == 1 && FSt[0] == FCurrDelimiter.at(0);
            } else {
                delimiter = IsDelimiter();
            }
            ends = delimiter && !DelimiterInsideBlock(kind);
            byDelimiter = ends && FSplitMatch;
            if (!ends && code == symSlash && FCurrDelimiter == FOwner.Delimiter()) {
                if (!AllowIndentedSlash())
                    atLineStart = reader->PrevCol() == 0;
                if (atLineStart) {
                    const int next = reader->GetNextToken();
                    if (next == TokenEnd) {
                        ends = true;
                        code = TokenEnd;
                        slashAtEnd = true;
                    } else if (next == TokenBlank && hasLineBreak(reader->LexemView())) {
                        ends = true;
                        peekedBlank = true;
                    } else {
                        reader->Back();
                    }
                }
            }
        }

        if (ends) {
            QString& text = FText;
            text.resize(0);
            if (FSQLStart >= 0)
                reader->AppendBetween(text, FSQLStart, FSQLEnd);
            // A two-character delimiter matched as two tokens left its first
            // half at the end of the text.
            if (byDelimiter && code != TokenEnd && FCurrDelimiterLength > 1 && !text.isEmpty() &&
                text.back() == FCurrDelimiter.at(0)) {
                const int cut = FCurrDelimiterLength - 1;
                text.chop(cut);
                FOwner.FEndPos -= cut;
                FOwner.FEndOffset -= cut;
            }
            // The text begins with its first non-blank token, so the first
            // character nearly always answers.
            const bool blank = text.isEmpty() || (isBlankOrControl(text.front()) && isBlankText(text));
            const bool dialectEnd = EndsWithoutDelimiter(code);
            if (!blank || dialectEnd) {
                TStatementSpan span;
                span.kind = kind;
                span.omit = omit || FDelimiterState == dsSet;
                span.terminated = code != TokenEnd || slashAtEnd || FDelimiterState == dsSet || dialectEnd;
                span.startPos = FOwner.FStartPos;
                span.endPos = FOwner.FEndPos;
                span.startLine = FOwner.FStartLine;
                span.endLine = FOwner.FEndLine;
                span.startOffset = FOwner.FStartOffset;
                span.endOffset = FOwner.FEndOffset;
                if (FDelimiterState == dsSet)
                    SetCurrentDelimiter(FNewDelimiter);
                span.text.swap(text);
                return span;
            }
            // An empty statement: nothing of it carries over into the next one,
            // not even a delimiter's first half that was cut from its text.
            StartStatement(kind, omit);
            atLineStart = peekedBlank || code == TokenBlank || code == TokenComment;
            continue;
        }

        ClassifyToken(code, kind, omit);
        if (code != TokenBlank || FSQLStart >= 0) {
            const qint64 currPos = reader->CurrPos();
            if (FSQLStart < 0) {
                FSQLStart = currPos - FSt.size();
                reader->KeepFrom(FSQLStart);
            }
            FSQLEnd = currPos;
            FOwner.FEndPos = currPos - 1;
            FOwner.FEndLine = reader->CurrLine();
            FOwner.FEndOffset = reader->CurrCol() - 1;
        } else {
            FOwner.FStmtOffset += FSt.size();
            FOwner.FStartPos = reader->CurrPos();
            FOwner.FStartLine = reader->CurrLine();
            FOwner.FStartOffset = reader->CurrCol();
        }
        if (code != TokenBlank && code != TokenComment) {
            ++FSignificant;
            FPrevTokenChar = FSt.size() == 1 ? FSt[0].unicode() : -1;
            atLineStart = false;
        } else if (reader->CurrLine() > reader->PrevLine()) {
            atLineStart = true;
        }
    }
    // The end of the script: the next call starts from its beginning.
    FParser.reset();
    return std::nullopt;
}

} // namespace recodex
