// Whether a Windows test program runs under Wine, for the few checks that
// Wine cannot stand in for (its skip reason says which).
#pragma once

#ifdef _WIN32
#include <windows.h>
#endif

namespace recodex::testing {

inline bool runningUnderWine()
{
#ifdef _WIN32
    // Wine's ntdll exports its version; Windows' has no such function.
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll && ::GetProcAddress(ntdll, "wine_get_version");
#else
    return false;
#endif
}

} // namespace recodex::testing
