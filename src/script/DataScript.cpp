// The script component's base; see DataScript.h.
#include "script/DataScript.h"

#include "common/Error.h"
#include "common/TextLines.h"
#include "sql/SqlParser.h"

#include <QFile>
#include <QMutexLocker>

#include <algorithm>

namespace recodex {

namespace {

// Empty until SetDefaultErrorDisplay assigns one; ExecuteText rethrows an eaException failure
// while it is empty.
TErrorDisplay& defaultErrorDisplay()
{
    static TErrorDisplay display;
    return display;
}

// Drops characters with code 0x20 or less at both ends: "\r\n  select 1;\t" gives "select 1;", and
// an all-blank text gives an empty string.
QString trimmedStatement(const QString& sql)
{
    qsizetype begin = 0, end = sql.size();
    while (begin < end && sql[begin].unicode() <= 0x20)
        ++begin;
    while (end > begin && sql[end - 1].unicode() <= 0x20)
        --end;
    return sql.mid(begin, end - begin);
}

// A lexer for macro references: comments and literals come whole, so a "&"
// inside them is never taken for a reference. Until a dialect names its
// lexer, the SQL one reads them.
std::unique_ptr<TParser> macroLexer(const TParserClass* lexer, const QString& text)
{
    // Blanks are not omitted, so in Scan a blank between "&" and a name is a token of its own that
    // clears afterAmpersand.
    auto parser = (lexer ? *lexer : TParserClass::of<TSQLParser>()).createText(text);
    parser->SetOmitBlank(false);
    parser->SetUppered(false);
    parser->SetQuotedString(true);
    parser->SetAdvancedStringParsing(true);
    return parser;
}

// "&Select" counts, since keywords are accepted, but "&"x"" does not.
bool isMacroName(int code, QStringView lexem)
{
    // A name: an identifier or a keyword, not a quoted name.
    return (code == TokenIdent || IsKeywordCode(code)) && !lexem.isEmpty() && lexem[0] != u'"';
}

} // namespace

// --- TMacros ----------------------------------------------------------------

TMacro* TMacros::FindMacro(const QString& name)
{
    // Linear search; the first name that matches wins, so a duplicate added later through Add is
    // never found.
    for (TMacro& macro : items_)
        if (macro.Name.compare(name, Qt::CaseInsensitive) == 0)
            return &macro;
    return nullptr;
}

TMacro& TMacros::MacroByName(const QString& name)
{
    if (TMacro* macro = FindMacro(name))
        return *macro;
    throw EDatabaseError(QStringLiteral("Macro %1 not found").arg(name));
}

TMacro& TMacros::Add(const QString& name)
{
    // No check for an existing name; the returned reference lasts only until the next Add or Scan,
    // since push_back may reallocate.
    items_.push_back(TMacro{name, QString(), false});
    return items_.back();
}

bool TMacros::AnyAssigned() const
{
    for (const TMacro& macro : items_)
        if (macro.Assigned)
            return true;
    return false;
}

// The list is rebuilt in the order of first reference, one entry per name ignoring case. A name
// already listed keeps its old entry with its Value and Assigned; a name no longer referenced is
// dropped. With "A" assigned "x" and text "&a + &b", the result is A = "x" and an unassigned b.
void TMacros::Scan(const QString& text)
{
    std::vector<TMacro> found;
    // Without a "&" the text can hold no reference, and the list ends up empty.
    if (text.contains(u'&')) {
        try {
            auto parser = macroLexer(lexer_, text);
            bool afterAmpersand = false;
            for (int code = parser->GetNextToken(); code != TokenEnd; code = parser->GetNextToken()) {
                const QStringView lexem = parser->LexemView();
                if (afterAmpersand && isMacroName(code, lexem)) {
                    const QString name = lexem.toString();
                    const bool known = std::any_of(found.begin(), found.end(), [&](const TMacro& m) {
                        return m.Name.compare(name, Qt::CaseInsensitive) == 0;
                    });
                    if (!known) {
                        TMacro macro{name, QString(), false};
                        if (const TMacro* old = FindMacro(name))
                            macro = *old;
                        found.push_back(macro);
                    }
                }
                // True only for the token right after a "&" symbol; any other token, a blank
                // included, clears it.
                afterAmpersand = code == TokenSymbol && lexem == u"&";
            }
        } catch (const Error&) {
            // Text the lexer rejects is reported when it runs; the list keeps
            // what was found before the fault.
        }
    }
    items_ = std::move(found);
}

QString TMacros::Expand(const QString& text) const
{
    // With nothing assigned no reference can change, so the text is returned as it is, without
    // lexing.
    if (!AnyAssigned() || !text.contains(u'&'))
        return text;
    auto parser = macroLexer(lexer_, text);
    QString out;
    out.reserve(text.size());
    qint64 copied = 0;     // text before this offset is in out
    qint64 ampersand = -1; // offset of a "&" just read
    for (int code = parser->GetNextToken(); code != TokenEnd; code = parser->GetNextToken()) {
        const QStringView lexem = parser->LexemView();
        const qint64 end = parser->CurrPos();
        // Offsets come from the lexer's position after the lexeme. For "select &T", "&" starts at
        // 7 and "T" at 8.
        const qint64 start = end - lexem.size();
        // The name must follow the "&" directly; "& T" stays as written.
        if (ampersand >= 0 && start == ampersand + 1 && isMacroName(code, lexem)) {
            const auto it = std::find_if(items_.begin(), items_.end(), [&](const TMacro& m) {
                return m.Assigned && QStringView(m.Name).compare(lexem, Qt::CaseInsensitive) == 0;
            });
            if (it != items_.end()) {
                // For "select &T" with T = "t1", "select " is copied, then "t1", and copied moves
                // to 9, past the name; an unassigned name is left in place.
                out += QStringView(text).mid(copied, ampersand - copied);
                out += it->Value;
                copied = end;
            }
        }
        ampersand = (code == TokenSymbol && lexem == u"&") ? start : -1;
    }
    out += QStringView(text).mid(copied);
    return out;
}

// --- TDataScript ------------------------------------------------------------

TDataScript::TDataScript() = default;

TDataScript::~TDataScript() = default;

// Order matters: the cached text is invalidated before Scan reads SQLText, and the run is broken
// before the statement list it may be filling is freed.
void TDataScript::SetSQL(const QStringList& lines)
{
    if (lines == FSQL)
        return;
    FSQL = lines;
    FSQLTextValid = false;
    FMacros.Scan(SQLText());
    BreakExec();
    FStatements.reset();
}

// FSQLTextValid starts true with an empty FSQLText, matching the empty FSQL.
const QString& TDataScript::SQLText() const
{
    if (!FSQLTextValid) {
        FSQLText = joinLines(FSQL);
        FSQLTextValid = true;
    }
    return FSQLText;
}

const TDataScriptProcessorClass& TDataScript::ProcessorClass() { throw Error(QStringLiteral("Should be overriden")); }

void TDataScript::CheckProcessor()
{
    const TDataScriptProcessorClass& cls = ProcessorClass();
    // Exact dynamic type: a processor of a subclass of the wanted class is replaced.
    if (FProcessor && typeid(*FProcessor) == *cls.type)
        return;
    // The old processor goes before the new one is created, so two never coexist.
    FProcessor.reset();
    FProcessor = cls.create(*this);
    AttachProcessor(*FProcessor);
}

void TDataScript::ReleaseProcessor()
{
    // The break lock keeps BreakExec on another thread from resetting the reader of a processor
    // while it is being freed.
    QMutexLocker lock(&FcsBreakMultiThread);
    FProcessor.reset();
}

void TDataScript::AttachProcessor(TDataScriptProcessor& processor) { FMacros.SetLexerClass(processor.LexerClass()); }

bool TDataScript::ExecuteNext()
{
    CheckProcessor();
    return FProcessor->RunNextStatement();
}

void TDataScript::Execute()
{
    // Forgets a break asked for earlier, such as the one SetSQL makes.
    FBreakExecution = false;
    CheckProcessor();
    const bool listing = FProcessor->StatementsPopulating();
    if (!listing)
        BeginRun();
    // Declared after BeginRun returns, so EndRun follows only a BeginRun that succeeded; it also
    // runs when a statement throws.
    struct RunEnd {
        TDataScript& script;
        bool listing;
        ~RunEnd()
        {
            script.FAllowOptimization = false;
            {
                QMutexLocker lock(&script.FcsBreakMultiThread);
                if (script.FProcessor)
                    script.FProcessor->ResetReader();
            }
            if (!listing)
                script.EndRun();
        }
    } runEnd{*this, listing};
    FAllowOptimization = true;
    FRowsAffected = 0;
    FProcessor->SetCurrentDelimiter(FDelimiter);
    FProcessor->SetCurrentStatementIdx(-1);
    while (!FBreakExecution && ExecuteNext()) {}
    // The optimisation buffer is run only when the loop ended without a break.
    if (!FBreakExecution)
        FlushJoinedStatements();
}

void TDataScript::ExecuteFile(const QString& fileName)
{
    QFile file(fileName);
    // The QFile closes when this function returns, after the run, because the stream is only
    // borrowed.
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Cannot open file \"%1\": %2").arg(fileName, file.errorString()));
    ExecuteStream(&file);
}

void TDataScript::ExecuteStream(QIODevice* stream)
{
    TDataScriptUtils::Open(*this, stream);
    // Declared after Open, so an Open that throws because a stream is already set leaves the outer
    // run's stream in place.
    struct Let {
        TDataScript& script;
        ~Let() { TDataScriptUtils::Close(script); }
    } let{*this};
    Execute();
}

void TDataScript::BreakExec()
{
    // Set first and atomically, so the loop in Execute stops before its next statement even while
    // the lock below is busy.
    FBreakExecution = true;
    QMutexLocker lock(&FcsBreakMultiThread);
    if (FProcessor)
        FProcessor->ResetReader();
    // All coordinates go back to 0, so the next run starts at the beginning.
    FStmtOffset = FStartPos = FStartLine = FEndPos = FEndLine = 0;
}

TDataStatements& TDataScript::Statements()
{
    if (FStatements)
        return *FStatements;
    CheckProcessor();
    FStatements = std::make_unique<TDataStatements>();
    FProcessor->SetStatementsPopulating(true);
    struct Clear {
        TDataScriptProcessor& processor;
        ~Clear() { processor.SetStatementsPopulating(false); }
    } clear{*FProcessor};
    try {
        Execute();
    } catch (...) {
        FStatements.reset();
        throw;
    }
    return *FStatements;
}

int TDataScript::ExecuteCommand(const QString&, TParams*) { throw Error(QStringLiteral("Should be overriden")); }

std::shared_ptr<TParams> TDataScript::StatementParams(const QString&)
{
    throw Error(QStringLiteral("Should be overriden"));
}

void TDataScript::SetDefaultErrorDisplay(TErrorDisplay display) { defaultErrorDisplay() = std::move(display); }

void TDataScript::ExecuteText(const QString& sql, TParams* params, bool& breakFlag)
{
    try {
        const int rows = ExecuteCommand(sql, params);
        // Summed as 32-bit, wrapping as the counter of the interface does.
        FRowsAffected = static_cast<int>(static_cast<quint32>(FRowsAffected) + static_cast<quint32>(rows));
    } catch (const Abort&) {
        // An Abort passes through without the event, an error offset or a display.
        throw;
    } catch (const Error& e) {
        NoteErrorOffset();
        TErrorAction action = eaException;
        if (OnError)
            OnError(*this, e, trimmedStatement(sql), action);
        // The event is still called first, so it sees the error, but its action is ignored here.
        if (ErrorEndsRun(e))
            throw;
        switch (action) {
        case eaAbort: breakFlag = true; return;
        case eaFail: throw;
        case eaException:
            if (!defaultErrorDisplay())
                throw;
            defaultErrorDisplay()(e);
            return;
        case eaContinue: return;
        }
        // Reached only by an action outside the four values.
        throw;
    }
}

void TDataScript::JoinStatement(const QString& text)
{
    // In the base, 65000 characters buffered plus a 600-character text give 65600, at least 65535,
    // so the buffer is run first.
    if (!CanJoinBuffer(text))
        FlushJoinedStatements();
    if (!FBuffer.isEmpty())
        FBuffer += FDelimiter + QStringLiteral("\r\n");
    FBuffer += text;
}

void TDataScript::FlushJoinedStatements()
{
    if (FBuffer.isEmpty())
        return;
    // Taken out before it runs, so a statement that throws leaves an empty buffer and is not run
    // again.
    const QString text = std::move(FBuffer);
    FBuffer.clear();
    bool breakFlag = false;
    ExecuteText(text, nullptr, breakFlag);
    // eaAbort from ExecuteText turns into a break of the whole run.
    if (breakFlag)
        FBreakExecution = true;
}

void TDataScript::Assign(const TDataScript& source)
{
    // Copying onto itself would only trigger SetSQL's comparison and rescan, so it does nothing.
    if (&source == this)
        return;
    SetSQL(source.FSQL);
    FDebug = source.FDebug;
    // Overwrites the list SetSQL's Scan built with the source's list, including its values.
    FMacros = source.FMacros;
    FDelimiter = source.FDelimiter;
}

void TDataScriptUtils::Open(TDataScript& script, QIODevice* stream)
{
    // Only one stream at a time; Close clears it.
    if (script.FStream)
        throw Error(QStringLiteral("Assertion failure"));
    script.FStream = stream;
}

void TDataScriptUtils::Close(TDataScript& script) { script.FStream = nullptr; }

} // namespace recodex
