// The script component's base; see DataScript.h.
#include "script/DataScript.h"

#include "common/Error.h"
#include "common/TextLines.h"

#include <QMutexLocker>

namespace recodex {

TDataScript::TDataScript() = default;

TDataScript::~TDataScript() = default;

void TDataScript::SetSQL(const QStringList& lines)
{
    if (lines == FSQL)
        return;
    FSQL = lines;
    FSQLTextValid = false;
    BreakExec();
    FStatements.reset();
}

const QString& TDataScript::SQLText() const
{
    if (!FSQLTextValid) {
        FSQLText = joinLines(FSQL);
        FSQLTextValid = true;
    }
    return FSQLText;
}

const TDataScriptProcessorClass& TDataScript::ProcessorClass()
{
    throw Error(QStringLiteral("Should be overriden"));
}

void TDataScript::CheckProcessor()
{
    const TDataScriptProcessorClass& cls = ProcessorClass();
    if (FProcessor && typeid(*FProcessor) == *cls.type)
        return;
    FProcessor.reset();
    FProcessor = cls.create(*this);
}

bool TDataScript::ExecuteNext()
{
    CheckProcessor();
    return FProcessor->RunNextStatement();
}

void TDataScript::Execute()
{
    FBreakExecution = false;
    CheckProcessor();
    FProcessor->SetCurrentDelimiter(FDelimiter);
    FProcessor->SetCurrentStatementIdx(-1);
    struct ReaderRelease {
        TDataScript& script;
        ~ReaderRelease()
        {
            QMutexLocker lock(&script.FcsBreakMultiThread);
            if (script.FProcessor)
                script.FProcessor->ResetReader();
        }
    } release{*this};
    while (!FBreakExecution && ExecuteNext()) {
    }
}

void TDataScript::ExecuteStream(QIODevice* stream)
{
    TDataScriptUtils::Open(*this, stream);
    struct Let {
        TDataScript& script;
        ~Let() { TDataScriptUtils::Close(script); }
    } let{*this};
    Execute();
}

void TDataScript::BreakExec()
{
    FBreakExecution = true;
    QMutexLocker lock(&FcsBreakMultiThread);
    if (FProcessor)
        FProcessor->ResetReader();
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

void TDataScript::ExecuteText(const QString&, TParams*, bool&)
{
    throw Error(QStringLiteral("Should be overriden"));
}

void TDataScriptUtils::Open(TDataScript& script, QIODevice* stream)
{
    if (script.FStream)
        throw Error(QStringLiteral("Assertion failure"));
    script.FStream = stream;
}

void TDataScriptUtils::Close(TDataScript& script)
{
    script.FStream = nullptr;
}

} // namespace recodex
