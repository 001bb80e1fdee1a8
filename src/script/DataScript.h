// The script component: holds a script (lines of SQL, or a stream for one
// run), runs it statement by statement through its processor, and decides
// what a failing statement does (the error event and its four actions). It
// keeps the coordinates of the statement in progress, the break lock, the
// macro list, the statement list and the optimisation buffer, and counts
// affected rows. It knows no database: running one statement's text on a
// command (ExecuteCommand) and what a run holds open (BeginRun/EndRun) are the
// platform subclass's (FbScript.h), as are parameter lists (TParams is only
// named here). The base ExecuteCommand has nothing to execute on and says so.
//
// Ownership: the script owns its processor and its statement list; a stream
// given for a run is borrowed and let go when the run ends.
#pragma once

#include "script/DataScriptProcessor.h"
#include "script/DataStatement.h"

#include <QRecursiveMutex>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <typeinfo>
#include <vector>

class QIODevice;

namespace recodex {

class Error;
class TDataScript;
class TParams;

// What a failed statement does; the order is part of the interface.
enum TErrorAction { eaAbort, eaFail, eaException, eaContinue };

// May rewrite the statement or set omit to skip it.
using TBeforeStatementExecuteEvent = std::function<void(TDataScript& sender, QString& sql, bool& omit)>;
// After a statement ran, or failed with an error that was dropped.
using TAfterStatementExecuteEvent = std::function<void(TDataScript& sender, const QString& sql)>;
// A statement failed; sql is its text trimmed of characters up to U+0020 at
// both ends, action arrives as eaException.
using TOnErrorEvent =
    std::function<void(TDataScript& sender, const Error& e, const QString& sql, TErrorAction& action)>;
// The application's default error display (the window's error box), used by
// eaException; without one eaException propagates the error like eaFail.
using TErrorDisplay = std::function<void(const Error& e)>;

// A macro: "&Name" outside literals and comments is replaced by Value once a
// value has been assigned. A macro found in the text but never assigned leaves
// its reference as written, so text that merely contains "&" is not changed.
struct TMacro {
    QString Name;
    QString Value;
    bool Assigned = false;
    void SetValue(const QString& value)
    {
        Value = value;
        Assigned = true;
    }
};

class TMacros {
public:
    qsizetype Count() const { return qsizetype(items_.size()); }
    TMacro& operator[](qsizetype i) { return items_[size_t(i)]; }
    const TMacro& operator[](qsizetype i) const { return items_[size_t(i)]; }
    // Case-insensitive; null when missing.
    TMacro* FindMacro(const QString& name);
    // Raises the database error "Macro <name> not found" when missing.
    TMacro& MacroByName(const QString& name);
    TMacro& Add(const QString& name);
    void Clear() { items_.clear(); }
    // True when some macro has a value, so expansion can change a text.
    bool AnyAssigned() const;
    // The lexer that finds references (the processor's, once there is one).
    void SetLexerClass(const TParserClass& lexer) { lexer_ = &lexer; }
    // Rebuilds the list from the references in text (values of names kept).
    void Scan(const QString& text);
    // The text with every assigned macro's references replaced.
    QString Expand(const QString& text) const;

private:
    std::vector<TMacro> items_;
    const TParserClass* lexer_ = nullptr;
};

// A processor class as a value: the script's ProcessorClass.
struct TDataScriptProcessorClass {
    const std::type_info* type;
    std::unique_ptr<TDataScriptProcessor> (*create)(TDataScript& owner);

    template <class P>
    static const TDataScriptProcessorClass& of()
    {
        static const TDataScriptProcessorClass cls{&typeid(P),
                                                   [](TDataScript& owner) -> std::unique_ptr<TDataScriptProcessor> {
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
    // Execute over the stream from its beginning; the stream is let go at the
    // end, also on error, and never freed.
    void ExecuteStream(QIODevice* stream);
    // Execute over the file, read one statement at a time.
    void ExecuteFile(const QString& fileName);
    // One statement: true when one was handed on.
    virtual bool ExecuteNext();
    // Stops a run; safe from another thread, it waits for the statement in
    // progress. The next run starts from the beginning.
    virtual void BreakExec();
    bool BreakExecution() const { return FBreakExecution; }
    // Starts a run that its caller drives with ExecuteNext (Execute does it
    // itself): a break asked for before, such as the one a change of SQL
    // makes, is forgotten, and BreakExecution then tells of this run's.
    void ResetBreak() { FBreakExecution = false; }

    // Built on first use by a run that records instead of executing.
    TDataStatements& Statements();
    bool HasStatements() const { return FStatements != nullptr; }

    // Runs one statement's text on the command, counts its rows and applies
    // the error event's action to a failure (eaAbort sets breakFlag); an
    // error that ends the run (ErrorEndsRun) propagates after the event,
    // whatever it answered.
    virtual void ExecuteText(const QString& sql, TParams* params, bool& breakFlag);
    // Whether after this error no later statement can succeed (the
    // platform's: a lost attachment, a database that cannot be written), so
    // that going on would only repeat it for every statement left. The base
    // knows no such error.
    virtual bool ErrorEndsRun(const Error&) const { return false; }
    // The error offset := the offset where the statement in progress begins.
    virtual void NoteErrorOffset() { FErrorOffset = FStmtOffset; }
    // Runs the joined statements of the optimisation buffer, if any.
    void FlushJoinedStatements();
    // Whether text may join the optimisation buffer without flushing it.
    virtual bool CanJoinBuffer(const QString& text) const { return text.size() + FBuffer.size() < 65535; }
    // Appends a statement to the optimisation buffer.
    void JoinStatement(const QString& text);
    bool OptimizationActive() const { return FUseOptimization && FAllowOptimization; }

    TBeforeStatementExecuteEvent BeforeExecute;
    TAfterStatementExecuteEvent AfterExecute;
    TOnErrorEvent OnError;
    static void SetDefaultErrorDisplay(TErrorDisplay display);

    TMacros& Macros() { return FMacros; }
    TMacro* FindMacro(const QString& name) { return FMacros.FindMacro(name); }
    TMacro& MacroByName(const QString& name) { return FMacros.MacroByName(name); }
    // The parameters of the command (null when there is no command to bind
    // them, as in this base).
    virtual TParams* Params() { return nullptr; }
    // A parameter list for a recorded statement, filled from the references
    // in its text: the platform's service, as the list's type is.
    virtual std::shared_ptr<TParams> StatementParams(const QString& sql);

    bool AutoCommit() const { return FAutoCommit; }
    virtual void SetAutoCommit(bool value) { FAutoCommit = value; }
    bool ScanParams() const { return FScanParams; }
    void SetScanParams(bool value) { FScanParams = value; }
    bool NoPreconnect() const { return FNoPreconnect; }
    void SetNoPreconnect(bool value) { FNoPreconnect = value; }
    bool UseOptimization() const { return FUseOptimization; }
    void SetUseOptimization(bool value) { FUseOptimization = value; }
    // Whether a failing statement ends the run whatever the caller asked
    // (a script's own SET BAIL).
    virtual bool BailOnError() const { return false; }
    // Rows affected by the statements of the run, summed as 32-bit.
    int RowsAffected() const { return FRowsAffected; }

    // Copies SQL, Debug, Macros and Delimiter (the platform form adds its own).
    virtual void Assign(const TDataScript& source);

    QIODevice* Stream() const { return FStream; }
    QRecursiveMutex& BreakLock() { return FcsBreakMultiThread; }

protected:
    // Runs one statement's text on the platform's command; returns the rows it
    // affected.
    virtual int ExecuteCommand(const QString& sql, TParams* params);
    // What a run holds (connecting unless NoPreconnect), and lets go of at
    // its end; nothing in the base.
    virtual void BeginRun() {}
    virtual void EndRun() {}
    // Installs a new processor: the macro list takes its lexer class.
    virtual void AttachProcessor(TDataScriptProcessor& processor);
    // Frees the processor; a subclass whose processor uses its members calls
    // it from its destructor, before those members go.
    void ReleaseProcessor();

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
    TMacros FMacros;
    QString FBuffer;
    bool FUseOptimization = false;
    bool FAllowOptimization = false;
    bool FAutoCommit = false;
    bool FScanParams = true;
    bool FNoPreconnect = false;
    int FRowsAffected = 0;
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
