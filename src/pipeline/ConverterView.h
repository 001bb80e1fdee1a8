// The view of the conversion pipeline: everything TConverter needs from the
// face that shows it (the main window, the command line, a test's recorder).
// A view only shows; it holds no state of the conversion and never calls back
// into the pipeline from these operations, except through the event
// processing of processPendingEvents.
#pragma once

#include <QString>

namespace recodex {

// Which cursor a step makes busy: the window's own or the whole application's.
enum class CursorScope { Window, Application };

class IConverterView {
public:
    virtual ~IConverterView() = default;

    // One whole line at the end of the operation log.
    virtual void appendLog(const QString& line) = 0;
    // ProgressBar2: the number of the step that runs (1 to 5).
    virtual void setStepProgress(int step) = 0;
    // ProgressBar1: the restore's percentage.
    virtual void setRestoreProgress(int percent) = 0;
    // Hour-glass on (busy) or back to the default; repeated calls do not stack.
    virtual void setBusyCursor(CursorScope scope, bool busy) = 0;
    // The plain message box (a refusal such as "select DB").
    virtual void showMessage(const QString& text) = 0;
    // The standard error box for an error that leaves a handler.
    virtual void showError(const QString& text) = 0;
    // Lets the face repaint and take input while a long operation runs.
    virtual void processPendingEvents() = 0;
    // The state of the "remove null" check box, read anew by each step.
    virtual bool removeNullTicked() const = 0;
    // What the external tool that runs is working on ("backing up table
    // CUSTOMERS"), as its output names it; an empty text when it has ended.
    // The window shows only its designed bars, so by default nothing.
    virtual void setToolActivity(const QString& text) { (void)text; }
    // The backup of step 2: the table being written (number from 1 of
    // count) and the share of its rows written so far. The window shows only
    // its designed bars, so by default nothing.
    virtual void setBackupProgress(const QString& table, int number, int count, int percent)
    {
        (void)table;
        (void)number;
        (void)count;
        (void)percent;
    }
};

} // namespace recodex
