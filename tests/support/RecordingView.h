// A view of the conversion pipeline that records what a step shows: log
// lines, bars, message and error boxes, and what the running tool works on;
// the "remove null" box is a field the test sets.
#pragma once

#include "pipeline/ConverterView.h"

#include <QStringList>

#include <functional>

namespace recodex::testing {

class RecordingView : public IConverterView {
public:
    void appendLog(const QString& line) override { log << line; }
    void setStepProgress(int step) override { stepProgress = step; }
    void setRestoreProgress(int percent) override
    {
        restoreProgress = percent;
        if (onRestoreProgress)
            onRestoreProgress(percent);
    }
    void setBusyCursor(CursorScope scope, bool busy) override
    {
        (scope == CursorScope::Window ? windowBusy : applicationBusy) = busy;
    }
    void showMessage(const QString& text) override { messages << text; }
    void showError(const QString& text) override { errors << text; }
    void processPendingEvents() override {}
    bool removeNullTicked() const override { return removeNull; }
    void setToolActivity(const QString& text) override { activity << text; }

    QStringList log, messages, errors, activity;
    int stepProgress = 0;
    int restoreProgress = 0;
    bool windowBusy = false;
    bool applicationBusy = false;
    bool removeNull = true; // the check box, ticked at start
    // Called as the restore reports its progress (between two statements, as
    // the window repaints), for a test that acts at a chosen point of it.
    std::function<void(int percent)> onRestoreProgress;
};

} // namespace recodex::testing
