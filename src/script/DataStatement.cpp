// Recorded statements; see DataStatement.h.
#include "script/DataStatement.h"

#include "script/DataScript.h"

namespace recodex {

TDataStatement::TDataStatement(TDataScript& script, int kind, bool omit, qint64 startPos, qint64 endPos,
                               qint64 startLine, qint64 endLine, qint64 startOffset, qint64 endOffset)
    : FScript(&script),
      FOmit(omit),
      FStatementType(kind),
      FStartPos(startPos),
      FEndPos(endPos),
      FStartLine(startLine),
      FEndLine(endLine),
      FStartOffset(startOffset),
      FEndOffset(endOffset)
{
}

QString TDataStatement::SQL() const
{
    // Cut by character offsets from the text the splitter read: a script line
    // may itself hold line breaks (a dump's INSERT with a multi-line literal),
    // so line numbers of the text need not be indexes of the list.
    if (FEndPos < FStartPos)
        return {};
    return FScript->SQLText().mid(FStartPos, FEndPos - FStartPos + 1);
}

TParams& TDataStatement::Params()
{
    if (!FParams)
        FParams = FScript->StatementParams(SQL());
    return *FParams;
}

void TDataStatement::Execute()
{
    FScript->CheckProcessor();
    bool breakFlag = false;
    FScript->Processor()->DispatchStatement(SQL(), FStatementType, FParams.get(), breakFlag, FOmit);
}

} // namespace recodex
