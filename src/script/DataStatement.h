// A statement recorded by the splitter when the script's statement list is
// built: its kind, omit flag and coordinates. The text is not stored; it is
// cut from the owner's script text when asked for, so the record stays small.
// Its parameter list is made on first use by the script's platform from the
// references in its text; the values set there are bound when the statement
// runs from the list.
#pragma once

#include <QString>

#include <memory>
#include <vector>

namespace recodex {

class TDataScript;
class TParams;

class TDataStatement {
public:
    TDataStatement(TDataScript& script, int kind, bool omit, qint64 startPos, qint64 endPos, qint64 startLine,
                   qint64 endLine, qint64 startOffset, qint64 endOffset);

    TDataScript& Script() const { return *FScript; }
    // The statement's text in the owner's script.
    QString SQL() const;
    bool Omit() const { return FOmit; }
    void SetOmit(bool omit) { FOmit = omit; }
    bool& OmitRef() { return FOmit; }
    int StatementType() const { return FStatementType; }
    qint64 StartPos() const { return FStartPos; }
    qint64 EndPos() const { return FEndPos; }
    qint64 StartLine() const { return FStartLine; }
    qint64 EndLine() const { return FEndLine; }
    qint64 StartOffset() const { return FStartOffset; }
    qint64 EndOffset() const { return FEndOffset; }
    // The parameters its text references, made on first use.
    TParams& Params();
    bool HasParams() const { return FParams != nullptr; }
    // Runs this statement alone through the owner's processor.
    void Execute();

private:
    TDataScript* FScript;
    bool FOmit;
    int FStatementType;
    qint64 FStartPos, FEndPos;
    qint64 FStartLine, FEndLine;
    qint64 FStartOffset, FEndOffset;
    // Made by the platform, which alone knows the list's type.
    std::shared_ptr<TParams> FParams;
};

class TDataStatements {
public:
    qsizetype Count() const { return qsizetype(items_.size()); }
    TDataStatement& operator[](qsizetype i) { return *items_[size_t(i)]; }
    const TDataStatement& operator[](qsizetype i) const { return *items_[size_t(i)]; }
    TDataStatement& Add(std::unique_ptr<TDataStatement> item)
    {
        items_.push_back(std::move(item));
        return *items_.back();
    }

private:
    std::vector<std::unique_ptr<TDataStatement>> items_;
};

} // namespace recodex
