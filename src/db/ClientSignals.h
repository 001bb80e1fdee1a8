// The Firebird client libraries (2.5's embedded engine, 3.0, 5.0) install
// handlers for SIGINT and SIGTERM at their first attach, chaining whatever
// was there; theirs shut down every attachment of the process and let the
// process run on, so a program that was told to stop would go on working
// against dead connections. This process decides itself what those signals
// do: the dispositions in place before an attach are put back after it.
// One implementation per platform (ClientSignals_posix.cpp,
// ClientSignals_win.cpp, where the console control handler of this process
// is put back in front of any the client added).
#pragma once

#include <memory>

namespace recodex {

class TClientSignalGuard {
public:
    TClientSignalGuard();
    ~TClientSignalGuard();
    TClientSignalGuard(const TClientSignalGuard&) = delete;
    TClientSignalGuard& operator=(const TClientSignalGuard&) = delete;

private:
    struct Saved;
    std::unique_ptr<Saved> saved_;
};

} // namespace recodex
