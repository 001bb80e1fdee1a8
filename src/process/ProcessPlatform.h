// Platform half of the tools unit: starting, hiding and waiting for a program
// and opening a document. One implementation per platform
// (ProcessPlatform_posix.cpp, ProcessPlatform_win.cpp).
#pragma once

#include "process/RunAndWait.h"

namespace recodex {

// Fills `outcome` as RunOutcome describes. The program's output is kept only
// with `captureOutput` (the caller asked for an outcome) and read as it comes
// only for `options.onOutput`; otherwise it is discarded where the platform can.
void platformRunAndWait(OwnerWindow owner, const QString& programFile, const QString& parameters,
                        bool runAsAdministrator, bool wait, bool captureOutput, const RunOptions& options,
                        RunOutcome& outcome);

void platformOpenDocument(const QString& target, const QString& parameters);

} // namespace recodex
