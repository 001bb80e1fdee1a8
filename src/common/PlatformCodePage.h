// Platform half of the code page service: one implementation per platform,
// chosen by the build (PlatformCodePage_posix.cpp, PlatformCodePage_win.cpp).
#pragma once

namespace recodex {

// The code page the platform reports now; systemAnsiCodePage() caches it.
int platformAnsiCodePage();

} // namespace recodex
