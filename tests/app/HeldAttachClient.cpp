// A stand-in for the Firebird client library whose attach holds the program
// at the moment a real client's first attach is most fragile for signals:
// its own SIGTERM handler is in place and handles nothing yet (Firebird's
// does not know the handler it replaced until it has queued it). The attach
// writes the file RECODEX_HELD_ATTACH names plus ".attaching", waits until
// the same name plus ".go" exists (a minute at most, so that a lost test
// never leaves it waiting), and then fails as an attach to a database that
// is shut down. Every other function does nothing and reports no error.
#include "db/FbClientFunctions.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <unistd.h>

#define HELD_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

void dropSignal(int) {}

} // namespace

// Every function but the attach, under another name.
#define isc_attach_database heldUnusedAttach
#define HELD_FUNCTION(name) \
    HELD_EXPORT int name() { return 0; }
RECODEX_FB_CLIENT_FUNCTIONS(HELD_FUNCTION)
#undef isc_attach_database

HELD_EXPORT long isc_attach_database(long* status, short, const char*, unsigned*, short, const char*)
{
    struct sigaction dropping {};
    dropping.sa_handler = dropSignal;
    sigemptyset(&dropping.sa_mask);
    ::sigaction(SIGTERM, &dropping, nullptr);
    if (const char* base = std::getenv("RECODEX_HELD_ATTACH")) {
        const std::string attaching = std::string(base) + ".attaching";
        const std::string go = std::string(base) + ".go";
        if (FILE* mark = std::fopen(attaching.c_str(), "w"))
            std::fclose(mark);
        const timespec tick{0, 10'000'000};
        for (int i = 0; i < 6000 && ::access(go.c_str(), F_OK) != 0; ++i)
            ::nanosleep(&tick, nullptr);
    }
    constexpr long kShutdown = 335544528; // isc_shutdown
    status[0] = 1;
    status[1] = kShutdown;
    status[2] = 0;
    return kShutdown;
}
