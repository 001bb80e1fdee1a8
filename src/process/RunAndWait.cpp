/*
 * Resets the caller's outcome and hands each RunAndWait call to the platform layer, builds the
 * quoted parameter text OpenDocument passes to the platform opener, and provides the blank-text
 * helpers both use. The shorter RunAndWait overload forwards with default RunOptions.
 */
#include "process/RunAndWait.h"

#include "process/ProcessPlatform.h"

namespace recodex {

void RunAndWait(OwnerWindow owner, const QString& programFile, const QString& parameters, bool runAsAdministrator,
                bool wait, RunOutcome* outcome)
{
    RunAndWait(owner, programFile, parameters, runAsAdministrator, wait, outcome, RunOptions{});
}

void RunAndWait(OwnerWindow owner, const QString& programFile, const QString& parameters, bool runAsAdministrator,
                bool wait, RunOutcome* outcome, const RunOptions& options)
{
    RunOutcome local;
    // Without a caller's outcome the platform still fills a local one, but captureOutput is passed
    // as false so no output is kept.
    RunOutcome& out = outcome ? *outcome : local;
    // Clears a reused outcome so no field survives from an earlier call.
    out = RunOutcome{};
    platformRunAndWait(owner, programFile, parameters, runAsAdministrator, wait, outcome != nullptr, options, out);
}

QString OpenDocumentParameters(const QString& a1, const QString& a2, const QString& a3, const QString& a4,
                               const QString& a5, const QString& a6, const QString& a7, const QString& a8)
{
    QString text;
    for (const QString* argument : {&a1, &a2, &a3, &a4, &a5, &a6, &a7, &a8}) {
        if (!text.isEmpty())
            text += u' ';
        text += u'"';
        // For a1 "x" and seven empty texts, the result is "x" followed by seven " " items, joined
        // by single blanks.
        text += IsBlankText(*argument) ? QStringLiteral(" ") : *argument;
        text += u'"';
    }
    return text;
}

void OpenDocument(const QString& target, const QString& a1, const QString& a2, const QString& a3, const QString& a4,
                  const QString& a5, const QString& a6, const QString& a7, const QString& a8)
{
    platformOpenDocument(target, OpenDocumentParameters(a1, a2, a3, a4, a5, a6, a7, a8));
}

bool IsBlankText(const QString& text)
{
    // Empty text skips the loop and counts as blank.
    for (const QChar c : text) {
        if (c != u' ')
            return false;
    }
    return true;
}

QString SpaceString(int count) { return count > 0 ? QString(count, u' ') : QString(); }

} // namespace recodex
