// A program run as a child process and measured: the time from its start to
// its exit, each line of its standard output with the time it arrived (the
// program writes its log line by line), its own peak resident memory and the
// peak of it and of every tool it ran and waited for. POSIX only: the
// figures come from /proc and wait4.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <vector>

namespace recodex::bench {

struct TimedLine {
    double seconds = 0; // after the start
    QByteArray text;    // without its line break
};

struct MeasuredRun {
    int exitCode = -1;  // -1: it could not start or a signal ended it
    double seconds = 0; // start to exit
    // VmHWM of /proc/PID/status, read every few milliseconds while it runs
    // (the high-water mark only grows, so at most the last moments are lost).
    qint64 ownPeakKb = -1;
    // ru_maxrss from wait4: the largest of the program and of the processes
    // it waited for (gbak and gfix run embedded, with the engine's cache).
    qint64 treePeakKb = -1;
    std::vector<TimedLine> lines;
    QByteArray errorTail; // the last part of its standard error

    bool ok() const { return exitCode == 0; }
    // Seconds at which the first line starting with `prefix` arrived; -1
    // when none did.
    double lineAt(const QByteArray& prefix) const;
};

// Runs the program with the arguments, in the current directory, with this
// process's environment, and waits for it.
MeasuredRun runMeasured(const QString& program, const QStringList& arguments);

} // namespace recodex::bench
