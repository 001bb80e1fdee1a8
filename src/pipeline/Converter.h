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
#include "pipeline/ConverterView.h"

#include <QString>

#include <functional>
#include <span>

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
    // The step's handler; null while the step is not built.
    void (TConverter::*handler)();
};

// What a click on a step button came to.
enum class StepOutcome {
    Done,          // the handler ran to its end (it may have refused by a message box)
    Failed,        // an error left the handler and was shown in the error box
    NotAvailable,  // the step is not built; the user was told so
    Busy,          // another step was running; the click was refused
};

class TConverter {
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
    static bool isAvailable(Step step);

    // Start-up: reads the settings key by key, configures both profiles and
    // connects db_final. A failure is shown in the error box; what was done
    // before it stays done. Returns whether it ran to its end.
    bool FormCreate();
    // Writes the shown path as settings key `path`. Errors go to the error box.
    bool FormClose();

    // A file picked in the file dialog (or named on the command line): it
    // becomes db_old's database and the shown path, and its folder becomes
    // the process's current directory, where quorra.sql and sqlupgrade.sql
    // are resolved.
    void databasePicked(const QString& fileName);

    // A click on a step button.
    StepOutcome click(Step step);

    // The dump component's restore progress: shown, then the view repaints.
    void FbDump1RestoreProgress(int percent);

    // The text of db_name.
    const QString& databaseName() const { return dbName_; }
    const QString& programDir() const { return cur; }
    const QString& settingsFile() const { return settingsFile_; }
    const QString& backupTool() const { return firebird_backup; }
    const QString& fixTool() const { return firebird_fix; }

    // Log conventions shared by every step.
    static const QString& separator();
    void logSeparator();
    void log(const QString& line);

    TFbConnection db_old;
    TFbConnection db_final;
    // The utf8 step's column list and the statements it sends.
    TFbQuery getfields{db_old};
    TFbQuery genquery{db_old};
    // Components of the later steps take their places here, owned for the
    // whole run: FbDump1 (backup and restore steps), restore_db (the upgrade
    // script of step 1).

    // Step handlers, public so that the step table in Converter.cpp can name
    // them. The steps still to come (pre_convertClick, backup_btnClick,
    // clean_btnClick, restore_btnClick, all_btnClick) plug in the same way;
    // all_btnClick runs the others through runStep, which skips the
    // running-step guard of click().
    void utf8_btnClick();

private:
    void db_oldAfterConnect(TFbConnection& sender);
    void db_oldAfterDisconnect(TFbConnection& sender);
    void db_oldError(TFbConnection& sender, const EFbError& e, bool& fail);

    QString readSetting(const QString& key, const QString& defaultValue);
    // Runs a handler body; an error that leaves it goes to the error box, a
    // silent abort goes nowhere. Returns whether the body ran to its end.
    bool runHandler(const std::function<void()>& body);
    StepOutcome runStep(const StepInfo& info);

    IConverterView& view_;
    QString cur;
    QString settingsFile_;
    QString firebird_backup;
    QString firebird_fix;
    QString dbName_;
    bool stepRunning_ = false;
};

} // namespace recodex
