/*
 * Runs a dump's backups and restores. Each backup goes through PerformBackup, which counts a
 * connection use, publishes the sink for the processor and runs the processor's RunBackup. Guards
 * clear the sink and release the use however the backup ends. Each restore makes a fresh script
 * component and steps it through NextStatement, counting statements and reporting progress as a
 * share of the text's length. RestoreInProgress publishes that script under FRestoringLock, so
 * BreakRestore can stop it from another thread.
 */
#include "dump/DataDump.h"

#include "common/TextLines.h"
#include "db/FbConnection.h"
#include "db/FbError.h"
#include "dump/DumpSink.h"
#include "dump/Utf8ScriptFile.h"
#include "script/DataScriptProcessor.h"
#include "sql/SqlParser.h"

#include <QFile>
#include <QMutexLocker>

namespace recodex {

// The options hold a back reference to this dump.
TDataDump::TDataDump() : FOptions(std::make_unique<TDataDumpOptions>(this)) {}

TDataDump::~TDataDump() = default;

void TDataDump::SetSQL(const QStringList& lines)
{
    // Lines are compared by their joined text, so a list with the same text is not copied again.
    if (joinLines(lines) != joinLines(FSQL))
        FSQL = lines;
}

// This class raises an error here, as it does for SetTableNames, HeaderText and
// DumpProcessorClass. A backup therefore needs a class that overrides DumpProcessorClass.
QString TDataDump::TableNames() const { throw Error(QStringLiteral("Assertion failure")); }

void TDataDump::SetTableNames(const QString&) { throw Error(QStringLiteral("Assertion failure")); }

QString TDataDump::HeaderText() { throw Error(QStringLiteral("Assertion failure")); }

const TDataDumpProcessorClass& TDataDump::DumpProcessorClass() { throw Error(QStringLiteral("Assertion failure")); }

void TDataDump::AttachProcessor(std::unique_ptr<TDataDumpProcessor> processor)
{
    if (processor.get() != FProcessor.get())
        FProcessor = std::move(processor);
}

std::unique_ptr<TDataScript> TDataDump::MakeScript() { return std::make_unique<TDataScript>(); }

void TDataDump::AcquireConnection()
{
    if (!FConnection)
        throw Error(QStringLiteral("Connection is not defined"));
    // The use is counted before connecting.
    ++FConnectionUses;
    if (!FConnection->Connected())
        FConnection->Connect();
}

void TDataDump::ReleaseConnection()
{
    // The connection stays open: it was the caller's to open, or the caller
    // closes it after the backup that opened it.
    if (FConnectionUses > 0)
        --FConnectionUses;
}

void TDataDump::EnsureProcessor()
{
    const TDataDumpProcessorClass& cls = DumpProcessorClass();
    // The current processor is kept when its dynamic type is exactly the class's type; otherwise
    // it is destroyed first and a new one is created by the class's factory.
    if (FProcessor && typeid(*FProcessor) == *cls.type)
        return;
    FProcessor.reset();
    AttachProcessor(cls.create(*this));
}

void TDataDump::PerformBackup(const QString& query, TDumpLineSink& sink)
{
    AcquireConnection();
    // The guard runs on return and on any exception from EnsureProcessor or RunBackup, so Sink()
    // is null again between backups.
    struct Release {
        TDataDump& dump;
        ~Release()
        {
            dump.FSink = nullptr;
            dump.ReleaseConnection();
        }
    } release{*this};
    FSink = &sink;
    EnsureProcessor();
    FProcessor->RunBackup(query);
}

void TDataDump::Backup()
{
    // The sink writes into FSQL, which RunBackup clears before writing (the processor is a
    // friend).
    TStringListSink sink(FSQL);
    PerformBackup(QString(), sink);
}

void TDataDump::BackupToStream(QIODevice& stream, const QString& query)
{
    TAnsiStreamSink sink(stream);
    PerformBackup(query, sink);
}

void TDataDump::BackupToSink(TDumpLineSink& sink, const QString& query) { PerformBackup(query, sink); }

void TDataDump::BackupToFile(const QString& fileName, const QString& query)
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw Error(QStringLiteral("Cannot create file \"%1\": %2").arg(fileName, file.errorString()));
    BackupToStream(file, query);
}

void TDataDump::BackupQuery(const QString& query)
{
    if (query.trimmed().isEmpty())
        throw EFbError(QStringLiteral("No SQL statement provided"));
    struct PutBack {
        QStringList& tables;
        QStringList kept;
        ~PutBack() { tables = kept; }
    } putBack{FTables, FTables};
    // With the list empty, the processor's ValidateQuery accepts the query, and the query alone
    // decides the table.
    FTables.clear();
    TStringListSink sink(FSQL);
    PerformBackup(query, sink);
}

// The script of the restore in progress, for BreakRestore; let go however
// the restore ends.
struct TDataDump::RestoreInProgress {
    TDataDump& dump;
    RestoreInProgress(TDataDump& d, TDataScript& script) : dump(d)
    {
        // The break flag is reset before the script is published, so a break aimed at an earlier
        // restore cannot stop this one.
        script.ResetBreak();
        QMutexLocker lock(&dump.FRestoringLock);
        // The pointer is set and cleared under the lock that BreakRestore takes, so it never calls
        // into a script that has been destroyed.
        dump.FRestoring = &script;
    }
    ~RestoreInProgress()
    {
        QMutexLocker lock(&dump.FRestoringLock);
        dump.FRestoring = nullptr;
    }
};

bool TDataDump::NextStatement(TDataScript& script)
{
    // After a break the script would start again from its first statement.
    if (script.BreakExecution())
        throw Error(QStringLiteral("The restore was stopped after %1 statements, before the end of the script")
                        .arg(FRestoredStatements));
    // A false result means the script has no more statements.
    return script.ExecuteNext();
}

void TDataDump::BreakRestore()
{
    QMutexLocker lock(&FRestoringLock);
    if (FRestoring)
        FRestoring->BreakExec();
}

void TDataDump::Restore()
{
    std::unique_ptr<TDataScript> script = MakeScript();
    script->SetDebug(FDebug);
    script->SetSQL(FSQL);
    qint64 length = 0;
    // Each line counts two more units, for a CR LF, to match the positions of the script's joined
    // text.
    for (const QString& line : FSQL)
        length += line.size() + 2;
    script->OnError = OnError;
    FRestoredStatements = 0;
    const RestoreInProgress restoring(*this, *script);
    while (NextStatement(*script)) {
        // The count is raised after each statement that ExecuteNext handled.
        ++FRestoredStatements;
        if (OnRestoreProgress && length > 0)
            OnRestoreProgress(*this, static_cast<int>(static_cast<double>(script->StartPos()) / length * 100));
    }
}

void TDataDump::RestoreFromStream(QIODevice& stream)
{
    std::unique_ptr<TDataScript> script = MakeScript();
    script->SetDebug(FDebug);
    script->OnError = OnError;
    TDataScriptUtils::Open(*script, &stream);
    struct Let {
        TDataScript& script;
        // The guard closes the script on every exit, including a thrown break.
        ~Let() { TDataScriptUtils::Close(script); }
    } let{*script};
    script->CheckProcessor();
    TDataScriptProcessor& processor = *script->Processor();
    processor.Init(&stream);
    // What follows the byte-order mark, in bytes, or in code units of UTF-16.
    qint64 size = stream.size() - processor.Reader()->StartStreamPosition();
    if (processor.GetEncoding() == StreamEncoding::Utf16LE)
        size /= 2;
    int percent = 0;
    FRestoredStatements = 0;
    const RestoreInProgress restoring(*this, *script);
    while (NextStatement(*script)) {
        ++FRestoredStatements;
        if (OnRestoreProgress && size > 0) {
            percent = static_cast<int>(static_cast<double>(script->StartPos()) / size * 100);
            OnRestoreProgress(*this, percent);
        }
    }
    // A final 100 is reported only when the last statement ended exactly at the end of the text
    // and 100 was not already sent.
    if (OnRestoreProgress && size > 0 && percent != 100 && script->StartPos() == size)
        OnRestoreProgress(*this, 100);
}

void TDataDump::RestoreFromFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Cannot open file \"%1\": %2").arg(fileName, file.errorString()));
    RestoreFromStream(file);
}

void TDataDump::RestoreUtf8File(const QString& fileName)
{
    TUtf8ScriptFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Cannot open file \"%1\": %2").arg(fileName, file.errorString()));
    std::unique_ptr<TDataScript> script = MakeScript();
    script->SetDebug(FDebug);
    script->OnError = OnError;
    TDataScriptUtils::Open(*script, &file);
    struct Let {
        TDataScript& script;
        ~Let() { TDataScriptUtils::Close(script); }
    } let{*script};
    script->CheckProcessor();
    script->Processor()->Init(&file);
    // Restore divides by the length of its lines' text, line breaks included.
    const qint64 length = file.TextLength();
    FRestoredStatements = 0;
    const RestoreInProgress restoring(*this, *script);
    while (NextStatement(*script)) {
        ++FRestoredStatements;
        if (OnRestoreProgress && length > 0)
            OnRestoreProgress(*this, static_cast<int>(static_cast<double>(script->StartPos()) / length * 100));
    }
}

qint64 TDataDump::ScanFile(const QString& fileName, bool utf8, const TStatementVisit& visit)
{
    std::unique_ptr<QIODevice> file;
    if (utf8)
        file = std::make_unique<TUtf8ScriptFile>(fileName);
    else
        file = std::make_unique<QFile>(fileName);
    if (!file->open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Cannot open file \"%1\": %2").arg(fileName, file->errorString()));
    // Debug and OnError are not passed on, since no statement is executed.
    std::unique_ptr<TDataScript> script = MakeScript();
    TDataScriptUtils::Open(*script, file.get());
    struct Let {
        TDataScript& script;
        ~Let() { TDataScriptUtils::Close(script); }
    } let{*script};
    script->CheckProcessor();
    script->Processor()->Init(file.get());
    return scanScriptStatements(*script, visit);
}

void TDataDump::Assign(const TDataDump& source)
{
    FTables = source.FTables;
    FConnection = source.FConnection;
    SetSQL(source.FSQL);
    FDebug = source.FDebug;
    // Only the switches are copied; the processor, events, counters and restore state stay this
    // dump's own.
    FOptions->Assign(*source.FOptions);
}

} // namespace recodex
