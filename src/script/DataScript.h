// The script component as the splitter needs it: the script (lines of SQL, or
// a stream for one run), the delimiter, the coordinates of the statement in
// progress, the break lock, the processor and the statement list. Executing a
// statement on a connection (commands, macros, events, error actions,
// optimisation) belongs to the executor's subclasses: the base ExecuteText
// has nothing to execute on and says so.
//
// Ownership: the script owns its processor and its statement list; a stream
// given for a run is borrowed and let go when the run ends.
#pragma once

#include "script/DataScriptProcessor.h"
#include "script/DataStatement.h"

#include <QRecursiveMutex>
#include <QStringList>

#include <atomic>
#include <memory>
#include <typeinfo>

class QIODevice;

namespace recodex {

// A processor class as a value: the script's ProcessorClass.
struct TDataScriptProcessorClass {
    const std::type_info* type;
    std::unique_ptr<TDataScriptProcessor> (*create)(TDataScript& owner);

    template <class P>
    static const TDataScriptProcessorClass& of()
    {
        static const TDataScriptProcessorClass cls{
            &typeid(P), [](TDataScript& owner) -> std::unique_ptr<TDataScriptProcessor> {
                return std::make_unique<P>(owner);
            }};
        return cls;
    }
};

class TDataScript {
public:
    TDataScript();
    TDataScript(const TDataScript&) = delete;
    TDataScript& operator=(const TDataScript&) = delete;
    virtual ~TDataScript();

    const QStringList& SQL() const { return FSQL; }
    // Setting text equal to the current one does nothing; otherwise the run
    // in progress stops and the statement list is discarded.
    void SetSQL(const QStringList& lines);
    // The lines joined with CR LF after each line.
    const QString& SQLText() const;

    const QString& Delimiter() const { return FDelimiter; }
    void SetDelimiter(const QString& delimiter) { FDelimiter = delimiter; }
    bool Debug() const { return FDebug; }
    void SetDebug(bool debug) { FDebug = debug; }

    qint64 StartPos() const { return FStartPos; }
    qint64 EndPos() const { return FEndPos; }
    qint64 StartLine() const { return FStartLine; }
    qint64 EndLine() const { return FEndLine; }
    qint64 StartOffset() const { return FStartOffset; }
    qint64 EndOffset() const { return FEndOffset; }
    qint64 StmtOffset() const { return FStmtOffset; }
    qint64 ErrorOffset() const { return FErrorOffset; }

    virtual const TDataScriptProcessorClass& ProcessorClass();
    void CheckProcessor();
    TDataScriptProcessor* Processor() const { return FProcessor.get(); }

    // Runs the whole script (to its end or a break).
    virtual void Execute();
    void ExecuteStream(QIODevice* stream);
    // One statement: true when one was handed on.
    virtual bool ExecuteNext();
    // Stops a run; safe from another thread, it waits for the statement in
    // progress. The next run starts from the beginning.
    virtual void BreakExec();
    bool BreakExecution() const { return FBreakExecution; }

    // Built on first use by a run that records instead of executing.
    TDataStatements& Statements();
    bool HasStatements() const { return FStatements != nullptr; }

    // Runs one statement's text; the executor supplies it.
    virtual void ExecuteText(const QString& sql, TParams* params, bool& breakFlag);
    // The error offset := the offset where the statement in progress begins.
    virtual void NoteErrorOffset() { FErrorOffset = FStmtOffset; }

    QIODevice* Stream() const { return FStream; }
    QRecursiveMutex& BreakLock() { return FcsBreakMultiThread; }

private:
    friend class TDataScriptProcessor;
    friend class TDataScriptUtils;

    std::unique_ptr<TDataScriptProcessor> FProcessor;
    QStringList FSQL;
    mutable QString FSQLText;
    mutable bool FSQLTextValid = true;
    QIODevice* FStream = nullptr;
    qint64 FErrorOffset = 0;
    qint64 FStartPos = 0, FEndPos = 0, FStartLine = 0, FEndLine = 0, FStartOffset = 0, FEndOffset = 0;
    qint64 FStmtOffset = 0;
    QString FDelimiter = QStringLiteral(";");
    bool FDebug = false;
    std::unique_ptr<TDataStatements> FStatements;
    std::atomic<bool> FBreakExecution = false; // BreakExec may run on another thread
    QRecursiveMutex FcsBreakMultiThread;
};

// Access for other components (the dump's restore) that drive a script over
// their own stream.
class TDataScriptUtils {
public:
    // A script that already has a stream is a programming error.
    static void Open(TDataScript& script, QIODevice* stream);
    static void Close(TDataScript& script);
};

} // namespace recodex
