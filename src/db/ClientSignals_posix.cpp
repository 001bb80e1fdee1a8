/*
 * Saves the SIGINT and SIGTERM dispositions when the guard is made and puts them back when it is
 * destroyed, so any handler installed while the guard lives is undone.
 */
#include "db/ClientSignals.h"

#include <csignal>

namespace recodex {

struct TClientSignalGuard::Saved {
    struct sigaction interrupt {};
    struct sigaction terminate {};
};

TClientSignalGuard::TClientSignalGuard() : saved_(std::make_unique<Saved>())
{
    ::sigaction(SIGINT, nullptr, &saved_->interrupt);
    ::sigaction(SIGTERM, nullptr, &saved_->terminate);
}

TClientSignalGuard::~TClientSignalGuard()
{
    ::sigaction(SIGINT, &saved_->interrupt, nullptr);
    ::sigaction(SIGTERM, &saved_->terminate, nullptr);
}

} // namespace recodex
