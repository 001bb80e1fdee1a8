/*
 * Records the first request to stop and passes it on to everything that waits for one.
 * dispatchStop is the only way in: the platform watcher installed by InstallStopSignals calls it,
 * and so does RequestStop. It keeps only the first signal since the start or since
 * ResetStopRequest. For that signal it calls the listeners, under the mutex that AddStopListener
 * also takes, and queues stopRequested onto the notifier's thread. Both callers create the
 * notifier before a request can be dispatched, so its pointer is already stored when one comes.
 */
#include "process/StopRequest.h"

#include "process/StopSignals.h"

#include <QMetaObject>

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

namespace recodex {

namespace {

// 0 means no request; otherwise the signal number of the first request.
std::atomic<int> requested{0};
std::atomic<TStopNotifier*> notifier{nullptr};

std::mutex& listenersMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::vector<std::function<void(int)>>& listeners()
{
    static std::vector<std::function<void(int)>> list;
    return list;
}

// Called once per request, off the main thread (a signal handler's watcher,
// a console handler's thread) or by RequestStop.
void dispatchStop(int signal)
{
    int none = 0;
    // Only the first caller moves 0 to its signal; after SIGTERM a later SIGINT returns here and
    // 15 stays recorded.
    if (!requested.compare_exchange_strong(none, signal))
        return;
    {
        const std::lock_guard lock(listenersMutex());
        for (const auto& listener : listeners())
            listener(signal);
    }
    // The lambda runs on the notifier's thread through its event loop, never on the dispatching
    // thread.
    if (TStopNotifier* target = notifier.load())
        QMetaObject::invokeMethod(
            target, [target, signal] { emit target->stopRequested(signal); }, Qt::QueuedConnection);
}

} // namespace

TStopNotifier& TStopNotifier::instance()
{
    static TStopNotifier* created = [] {
        auto* made = new TStopNotifier; // never deleted: a late signal may still reach it
        notifier.store(made);
        return made;
    }();
    return *created;
}

void InstallStopSignals()
{
    static std::once_flag once;
    std::call_once(once, [] {
        TStopNotifier::instance();
        platformInstallStopSignals(&dispatchStop);
    });
}

void HoldStopSignals() { platformHoldStopSignals(); }

int StopSignal() { return requested.load(); }

QString StopSignalName(int signal)
{
    switch (signal) {
    case kSignalHangUp: return QStringLiteral("SIGHUP");
    case kSignalInterrupt: return QStringLiteral("SIGINT");
    case kSignalTerminate: return QStringLiteral("SIGTERM");
    default: return QStringLiteral("signal %1").arg(signal);
    }
}

// SIGTERM, 15, gives 143.
int StopExitStatus(int signal) { return 128 + signal; }

void AddStopListener(std::function<void(int)> listener)
{
    const std::lock_guard lock(listenersMutex());
    listeners().push_back(std::move(listener));
}

void RequestStop(int signal)
{
    TStopNotifier::instance();
    dispatchStop(signal);
}

void ResetStopRequest() { requested.store(0); }

} // namespace recodex
