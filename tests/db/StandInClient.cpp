// A stand-in for the Firebird client library in the loader's tests: it exports
// every function the connection layer resolves, and needs a library of its
// own (StandInClientDependency.cpp) found beside it, as a real client needs
// its runtime. The functions do nothing but write, into the buffer a first
// argument names, a text that only a resolved dependency gives (so
// isc_get_client_version shows that the library and its dependency work).
// Never a database: nothing here attaches or runs anything.
#include "db/FbClientFunctions.h"

#include <cstring>

#ifdef _WIN32
#define STAND_IN_EXPORT extern "C" __declspec(dllexport)
#define STAND_IN_IMPORT extern "C" __declspec(dllimport)
#else
#define STAND_IN_EXPORT extern "C" __attribute__((visibility("default")))
#define STAND_IN_IMPORT extern "C"
#endif

STAND_IN_IMPORT const char* standInDependencyText();

#define STAND_IN_FUNCTION(name)                         \
    STAND_IN_EXPORT void name(char* text)               \
    {                                                   \
        if (text)                                       \
            std::strcpy(text, standInDependencyText()); \
    }
RECODEX_FB_CLIENT_FUNCTIONS(STAND_IN_FUNCTION)
