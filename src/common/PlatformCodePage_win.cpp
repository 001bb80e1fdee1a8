/*
 * Reports the code page Windows gives as its current ANSI one.
 */
#include "common/PlatformCodePage.h"

#include <windows.h>

namespace recodex {

int platformAnsiCodePage() { return static_cast<int>(GetACP()); }

} // namespace recodex
