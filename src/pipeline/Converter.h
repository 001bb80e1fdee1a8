// TConverter: the non-visual heart of the main window. It owns the database
// components of the conversion, runs the start-up (FormCreate) and the
// shut-down (FormClose), keeps the operation log's conventions (separator,
// connect, disconnect and error lines), and runs the step handlers through one
// table so that the window and the command line start steps the same way.
//
// It does not draw, ask for files or open addresses: it talks to an
// IConverterView. Single-threaded: every call comes from the user-interface
// thread (or the command line's main thread).
#pragma once

#include "db/FbConnection.h"
#include "db/FbQuery.h"
#include "dump/FbDump.h"
#include "pipeline/AutoGuard.h"
#include "pipeline/AutoJournal.h"
#include "pipeline/ConverterView.h"
#include "pipeline/ProgramSetup.h"
#include "pipeline/RebuildCycle.h"
#include "script/firebird/FbScript.h"

#include <QElapsedTimer>
#include <QString>

#include <functional>
#include <span>
#include <vector>

namespace recodex {

class TConverter;

// The step buttons. The values are the numbers of the steps; Auto runs them all.
enum class Step { PreConvert = 1, Backup = 2, Utf8 = 3, Clean = 4, Restore = 5, Auto = 6 };

struct StepInfo {
    Step step;
    // Name on the command line: "1" to "5" or "auto".
    const char* name;
    // Caption of the step's button, with the toolkit's "&&" escape and the
    // trailing blanks that push the text towards the left edge.
    const char* caption;
    // The step's handler.
    void (TConverter::*handler)();
};

// What a click on a step button came to.
enum class StepOutcome {
    Done,   // the handler ran to its end (it may have refused by a message box)
    Failed, // an error left the handler and was shown in the error box
    Busy,   // another step was running; the click was refused
};

class TConverter {
    // Declared first: the components below are bound to them.
    // db_old reads every column in its declared character set (NONE text as
    // the settings key NoneCharset or the database says), except while it
    // runs sqlupgrade.sql, whose text goes to the engine as Charset says.
    TFbConnection db_old;
    // fb/main.fdb, connected from the start-up on.
    TFbConnection db_final;

public:
    // `programDir` is `cur`: the program directory with its trailing separator.
    TConverter(IConverterView& view, QString programDir);
    ~TConverter();
    TConverter(const TConverter&) = delete;
    TConverter& operator=(const TConverter&) = delete;

    // Every step in button order (1 to 5, then auto).
    static std::span<const StepInfo> steps();
    static const StepInfo& stepInfo(Step step);
    // The caption as the button shows it: "&&" as one "&", trailing blanks removed.
    static QString displayCaption(const StepInfo& info);

    // Start-up: reads the program's set-up (ProgramSetup.h), configures both
    // connections from it and connects db_final. A failure is shown in the error box; what was done
    // before it stays done. Returns whether it ran to its end.
    bool FormCreate();
    // Writes the shown path as settings key `path`. Errors go to the error box.
    bool FormClose();

    // A file picked in the file dialog (or named on the command line): it
    // becomes db_old's database and the shown path, and its folder becomes
    // the process's current directory, where quorra.sql and sqlupgrade.sql
    // are resolved. A symbolic link is followed to the file it names, which
    // is converted in its own folder (renaming the link would replace it by
    // the rebuilt file and leave the linked file unconverted); the log says so.
    void databasePicked(const QString& fileName);

    // The start-up could not read settings.ini: no step runs (each refuses
    // with this text), since every tool and credential comes from it.
    const QString& settingsError() const { return settingsError_; }

    // A click on a step button.
    StepOutcome click(Step step);
    bool stepRunning() const { return stepRunning_; }

    // The check and the verification around "auto" (none by default). The
    // guard must outlive the converter's steps.
    void setAutoGuard(IAutoGuard* guard) { autoGuard_ = guard; }
    // The view's "remove null" box: the restore took U+0000 out of the text.
    bool removeNullTicked() const { return view_.removeNullTicked(); }
    // Whether step 3 converts CHAR columns and text BLOBs too (settings key
    // AllText, read by the start-up; the command line's --all-text sets it
    // for one run without writing it).
    bool allText() const { return allText_; }
    void setAllText(bool value) { allText_ = value; }
    // Shows what a long action is working on ("comparing table T").
    void showActivity(const QString& text);

    // The dump component's restore progress: shown, then the view repaints.
    void FbDump1RestoreProgress(int percent);

    // The text of db_name.
    const QString& databaseName() const { return dbName_; }
    const QString& programDir() const { return cur; }
    const QString& settingsFile() const { return settingsFile_; }
    const QString& backupTool() const { return setup_.BackupTool; }
    const QString& fixTool() const { return setup_.FixTool; }
    // What the start-up read; the picked database is databaseName().
    const TProgramSetup& setup() const { return setup_; }

    // Log conventions shared by every step.
    static const QString& separator();
    void logSeparator();
    void log(const QString& line);
    // "step N: 16.7 s" for the running step, then its success line.
    void logSucceeded(const QString& line);

    // The connections, for what the window shows and for tests to inspect.
    const TFbConnection& sourceConnection() const { return db_old; }
    const TFbConnection& fbFolderConnection() const { return db_final; }

    // The utf8 step's column list and the statements it sends.
    TFbQuery getfields{db_old};
    TFbQuery genquery{db_old};
    // Runs sqlupgrade.sql after the rebuild of step 1: on db_old, each
    // statement committed at once, text sent as written (no parameters),
    // failing statements skipped.
    TFbScript restore_db{&db_old};
    // Writes quorra.sql in step 2 and runs it back in step 5: bound to db_old
    // until step 5 binds it to db_final for good; names always quoted; its
    // restores' scripts carry the debug flag.
    TFbDump FbDump1{&db_old};

    // Step handlers, public so that the step table in Converter.cpp can name
    // them; all_btnClick runs the handlers of steps 1 to 5 one after the
    // other, inside its own click.
    void pre_convertClick();
    void backup_btnClick();
    void utf8_btnClick();
    void clean_btnClick();
    void restore_btnClick();
    void all_btnClick();

private:
    // Forwards to the face and counts its message boxes, so that auto can
    // tell that a step refused (a step that refuses shows one and returns).
    class CountingView : public IConverterView {
    public:
        explicit CountingView(IConverterView& face) : face_(face) {}
        void appendLog(const QString& line) override { face_.appendLog(line); }
        void setStepProgress(int step) override { face_.setStepProgress(step); }
        void setRestoreProgress(int percent) override { face_.setRestoreProgress(percent); }
        void setBusyCursor(CursorScope scope, bool busy) override { face_.setBusyCursor(scope, busy); }
        void showMessage(const QString& text) override
        {
            ++messages_;
            face_.showMessage(text);
        }
        void showError(const QString& text) override { face_.showError(text); }
        void processPendingEvents() override { face_.processPendingEvents(); }
        bool removeNullTicked() const override { return face_.removeNullTicked(); }
        void setToolActivity(const QString& text) override { face_.setToolActivity(text); }
        void setBackupProgress(const QString& table, int number, int count, int percent) override
        {
            face_.setBackupProgress(table, number, count, percent);
        }
        int messages() const { return messages_; }

    private:
        IConverterView& face_;
        int messages_ = 0;
    };

    void db_oldAfterConnect(TFbConnection& sender);
    void db_oldAfterDisconnect(TFbConnection& sender);
    void db_oldError(TFbConnection& sender, const EFbError& e, bool& fail);
    void restore_dbError(TDataScript& sender, const Error& e, const QString& sql, TErrorAction& action);
    // A statement of the restore failed: its text into the log, counted, and
    // the restore goes on.
    void FbDump1Error(TDataScript& sender, const Error& e, const QString& sql, TErrorAction& action);

    // The rebuild of steps 1 and 4 with `restoreTool` creating the new
    // database; an error is logged before it leaves.
    RebuildOutcome rebuild(int step, const QString& restoreTool, const QString& restoreToolOrigin,
                           bool withoutRows = false);
    // What every step requires before it opens anything: readable settings,
    // no rebuild cut short after the database was set aside (steps 2, 3 and
    // 5; steps 1 and 4 finish their own), and a database and folder this user
    // may write.
    void requireReadyFor(Step step);
    // The settings' Charset is a character set Firebird knows.
    void requireKnownCharset();
    void noteSwitchedOffIndexes(const QString& database);
    // Auto: the untouched original kept before anything opens the database
    // (or adopted from a step 1 that was cut short), the check, the record.
    TAutoJournal beginAuto(const QString& journalPath);
    // Stopped by a signal: the message says so and what the step left.
    QString stoppedText(const QString& message) const;
    // Declares UTF8 the NONE domains step 3 left for after the rebuild.
    void finishPendingUtf8();
    // sqlupgrade.sql of the current directory through restore_db.
    void runUpgradeScript(const QString& fileName);

    QString readSetting(const QString& key, const QString& defaultValue);
    // Runs a handler body; an error that leaves it goes to the error box, a
    // silent abort goes nowhere. Returns whether the body ran to its end.
    bool runHandler(const std::function<void()>& body);
    StepOutcome runStep(const StepInfo& info);

    CountingView view_;
    QString cur;
    QString settingsFile_;
    TProgramSetup setup_;
    QString dbName_;
    bool stepRunning_ = false;
    qint64 restoreFailures_ = 0; // statements of the running restore that failed
    IAutoGuard* autoGuard_ = nullptr;
    QString autoOriginal_;    // the untouched original while auto runs its steps
    QElapsedTimer stepTimer_; // since the running step began
    int activeStep_ = 0;      // the step running (1 to 5), for messages
    QString settingsError_;
    QString loggedError_; // an error the step has logged itself
    bool allText_ = false;
};

} // namespace recodex
