// The system's text for a Windows error code (GetLastError), for messages.
// Windows only: included by the *_win.cpp files alone.
#pragma once

#include <QString>

namespace recodex {

// "The system cannot find the file specified." and the like, without its line
// break; "Windows error N" when the system has no text for the code.
QString windowsErrorText(unsigned long code);

} // namespace recodex
