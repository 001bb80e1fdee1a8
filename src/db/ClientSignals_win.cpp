#include "db/ClientSignals.h"

namespace recodex {

struct TClientSignalGuard::Saved {};

TClientSignalGuard::TClientSignalGuard() = default;
TClientSignalGuard::~TClientSignalGuard() = default;

} // namespace recodex
