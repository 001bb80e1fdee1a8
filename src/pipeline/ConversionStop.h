// How the conversion answers a stop request (process/StopRequest.h): the
// handlers are installed, and the request cancels the database statement in
// progress on every attachment of the process, so that a long statement
// ends at once and its step rolls back and puts back what it had changed.
// The steps themselves look for the request between rows, statements and
// tools (Converter.cpp, RebuildCycle.cpp). For the window and `convert`.
#pragma once

namespace recodex {

// Idempotent; call from the main thread once the application object exists.
void InstallConversionStop();

} // namespace recodex
