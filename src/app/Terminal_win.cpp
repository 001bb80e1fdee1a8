/*
 * Windows versions of the terminal test and of switching the console to UTF-8 output.
 */
#include "app/Terminal.h"

#include <io.h>
#include <windows.h>

namespace recodex {

bool isTerminal(std::FILE* stream) { return _isatty(_fileno(stream)) != 0; }

void prepareUtf8Console() { SetConsoleOutputCP(CP_UTF8); }

} // namespace recodex
