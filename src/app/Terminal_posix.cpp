#include "app/Terminal.h"

#include <unistd.h>

namespace recodex {

bool isTerminal(std::FILE* stream) { return ::isatty(::fileno(stream)) == 1; }

void prepareUtf8Console()
{
    // Bytes go out unchanged; the terminal decodes them.
}

} // namespace recodex
