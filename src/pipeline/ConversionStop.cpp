/*
 * Hooks stop requests to cancelling every running database operation; call_once makes every call
 * after the first do nothing, so the listener is added only once.
 */
#include "pipeline/ConversionStop.h"

#include "db/FbCancel.h"
#include "process/StopRequest.h"

#include <mutex>

namespace recodex {

void InstallConversionStop()
{
    static std::once_flag once;
    std::call_once(once, [] {
        AddStopListener([](int) { CancelAllOperations(); });
        InstallStopSignals();
    });
}

} // namespace recodex
