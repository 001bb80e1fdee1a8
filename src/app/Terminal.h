// The console as the command line needs it, one implementation per platform:
// whether a stream is a terminal, and UTF-8 output whatever the locale.
#pragma once

#include <cstdio>

namespace recodex {

bool isTerminal(std::FILE* stream);
// Makes the console show UTF-8 bytes as text (Windows' console code page);
// streams stay byte streams.
void prepareUtf8Console();

} // namespace recodex
