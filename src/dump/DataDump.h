// The dump component: saves the rows of a database's tables as an SQL script
// and runs such a script back. It holds the connection (borrowed), the script
// as a string list, the table-name list, the layout options, a debug switch
// and three events. Saving is the work of a processor that fits the
// connection (DataDumpProcessor.h), writing onto a line sink (DumpSink.h): the
// string list (Backup), an ANSI stream or file (BackupToStream, BackupToFile)
// or any sink a caller supplies (BackupToSink). Running a script back is the
// work of a script component (script/FbScript.h) made for each restore, which
// executes statement by statement in the connection's open transaction; the
// caller commits.
//
// Ownership: the dump owns its options, lines, table list and processor; the
// connection and every stream and sink handed in are borrowed. Everything
// runs on the calling thread; the progress events are called synchronously.
#pragma once

#include "dump/DataDumpOptions.h"
#include "dump/DataDumpProcessor.h"
#include "script/DataScript.h"
#include "script/ScriptRunner.h"

#include <QMutex>
#include <QStringList>

#include <functional>
#include <memory>
#include <typeinfo>

class QIODevice;

namespace recodex {

class TDataDump;
class TDumpLineSink;
class TFbConnection;

// Sender, the table being written (as the script names it), its number from
// 1, the number of tables, and the share of its rows written so far.
using TDataBackupProgressEvent =
    std::function<void(TDataDump& sender, const QString& objectName, int objectNum, int objectCount, int percent)>;
using TDataRestoreProgressEvent = std::function<void(TDataDump& sender, int percent)>;

// A processor class as a value: the dump's DumpProcessorClass.
struct TDataDumpProcessorClass {
    const std::type_info* type;
    std::unique_ptr<TDataDumpProcessor> (*create)(TDataDump& owner);

    template <class P>
    static const TDataDumpProcessorClass& of()
    {
        static const TDataDumpProcessorClass cls{&typeid(P),
                                                 [](TDataDump& owner) -> std::unique_ptr<TDataDumpProcessor> {
                                                     return std::make_unique<P>(owner);
                                                 }};
        return cls;
    }
};

class TDataDump {
public:
    TDataDump();
    TDataDump(const TDataDump&) = delete;
    TDataDump& operator=(const TDataDump&) = delete;
    virtual ~TDataDump();

    // Must outlive the dump's use of it.
    TFbConnection* Connection() const { return FConnection; }
    void SetConnection(TFbConnection* connection) { FConnection = connection; }

    // The script, one line per entry; a backup without a stream fills it.
    const QStringList& SQL() const { return FSQL; }
    // Copies the lines, and only when the text differs from the current one.
    void SetSQL(const QStringList& lines);

    TDataDumpOptions& Options() { return *FOptions; }
    const TDataDumpOptions& Options() const { return *FOptions; }
    void SetOptions(const TDataDumpOptions& options) { FOptions->Assign(options); }

    // Handed to the script component of every restore; no effect on backups.
    bool Debug() const { return FDebug; }
    void SetDebug(bool value) { FDebug = value; }

    // The tables to save as text ("A;B"); see SqlNames.h for the rules.
    virtual QString TableNames() const;
    virtual void SetTableNames(const QString& value);
    // The same list, raw names as the catalog stores them (empty: all tables).
    QStringList& Tables() { return FTables; }
    const QStringList& Tables() const { return FTables; }

    TDataBackupProgressEvent OnBackupProgress;
    TDataRestoreProgressEvent OnRestoreProgress;
    // Used by restores only; the script calls it, so the sender is the script.
    TOnErrorEvent OnError;

    // The script into SQL.
    void Backup();
    // The script onto the stream in the system ANSI code page, each line
    // ended by CR LF, no byte-order mark; SQL is left empty. A character the
    // code page cannot hold stops the backup (named with table, column, row).
    void BackupToStream(QIODevice& stream, const QString& query = QString());
    // Creates (replaces) the file and backs up into it; a failed backup
    // leaves what it wrote.
    void BackupToFile(const QString& fileName, const QString& query = QString());
    // The rows one query selects from one table, into SQL; the table list is
    // put back afterwards, also on failure.
    void BackupQuery(const QString& query);
    // The script onto any line sink (borrowed); SQL is left empty.
    void BackupToSink(TDumpLineSink& sink, const QString& query = QString());

    // Runs the lines of SQL as a script.
    void Restore();
    // Runs the script read from the stream, from its first byte whatever its
    // position; a byte-order mark chooses UTF-8 or UTF-16, otherwise the ANSI
    // code page. The stream is read a block at a time.
    void RestoreFromStream(QIODevice& stream);
    void RestoreFromFile(const QString& fileName);
    // Runs the file as UTF-8 whether or not it begins with a byte-order mark
    // (Utf8ScriptFile.h), read a block at a time, its line breaks (those
    // inside values too) exactly as the file holds them; progress as Restore
    // reports it, by the text's length.
    void RestoreUtf8File(const QString& fileName);
    // Reads the file as RestoreUtf8File (utf8) or RestoreFromFile would and
    // runs none of its statements: each goes to visit with the line it
    // begins on (ScriptRunner.h). Returns the statements a restore would
    // hand on; a script cut short raises EScriptCutShort.
    qint64 ScanFile(const QString& fileName, bool utf8, const TStatementVisit& visit);
    // The statements the last restore handed on, failed ones included.
    qint64 RestoredStatements() const { return FRestoredStatements; }
    // Stops the restore in progress after its current statement (the
    // script's BreakExec; safe from another thread): the restore then raises
    // an error instead of returning, so its caller never commits a part of
    // the script. Does nothing between restores.
    void BreakRestore();

    // Copies the table names, connection, SQL, Debug and options.
    virtual void Assign(const TDataDump& source);

    TDataDumpProcessor* Processor() const { return FProcessor.get(); }
    // The sink of the backup in progress (null between backups).
    TDumpLineSink* Sink() const { return FSink; }
    // Asked by the processor for its header ("-- ..." lines ended by CR LF).
    virtual QString HeaderText();

protected:
    virtual const TDataDumpProcessorClass& DumpProcessorClass();
    virtual void AttachProcessor(std::unique_ptr<TDataDumpProcessor> processor);
    // A script component for one restore, bound to the connection.
    virtual std::unique_ptr<TDataScript> MakeScript();
    // Connects the connection if it is closed and counts one use.
    virtual void AcquireConnection();
    void ReleaseConnection();
    void EnsureProcessor();
    void PerformBackup(const QString& query, TDumpLineSink& sink);

    TFbConnection* FConnection = nullptr;
    QStringList FSQL;
    QStringList FTables;
    std::unique_ptr<TDataDumpOptions> FOptions;
    bool FDebug = false;

private:
    friend class TDataDumpProcessor; // clears SQL at the start of a backup
    struct RestoreInProgress;
    // The next statement of a restore; raises once the script was broken.
    bool NextStatement(TDataScript& script);
    std::unique_ptr<TDataDumpProcessor> FProcessor;
    TDumpLineSink* FSink = nullptr;
    int FConnectionUses = 0;
    qint64 FRestoredStatements = 0;
    QMutex FRestoringLock;
    TDataScript* FRestoring = nullptr;
};

} // namespace recodex
