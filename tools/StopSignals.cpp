#include "tools/StopSignals.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <vector>

namespace velmohost
{
namespace
{
// How long the process has to end by itself after a signal.
constexpr std::chrono::milliseconds grace(500);

struct StopState
{
    std::atomic<int> signal{0};
    std::atomic<bool> taken{false};
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> temporaryFiles;
};

// Never destroyed: the watcher's thread may still use it while the process exits.
StopState& state()
{
    static StopState* s = new StopState;
    return *s;
}

[[noreturn]] void endByForce(StopState& s, int signal)
{
    for (const std::string& path : s.temporaryFiles)
        std::remove(path.c_str());
    exitAtOnce(128 + signal, "velmo-host: interrupted\n");
}
} // namespace

void watchStopSignals()
{
    state();
    startSignalWatcher();
}

bool stopRequested()
{
    return state().signal.load() != 0;
}

bool stopPending()
{
    return stopRequested() && !state().taken.load();
}

int stopStatus()
{
    return 128 + state().signal.load();
}

void takeStop()
{
    StopState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.taken = true;
    s.changed.notify_all();
}

void removeOnForcedStop(const std::string& path)
{
    StopState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.temporaryFiles.push_back(path);
}

void keepOnForcedStop(const std::string& path)
{
    StopState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.temporaryFiles.erase(std::remove(s.temporaryFiles.begin(), s.temporaryFiles.end(), path), s.temporaryFiles.end());
}

void stopSignalArrived(int signal)
{
    StopState& s = state();
    std::unique_lock<std::mutex> lock(s.mutex);
    if (s.signal.exchange(signal) != 0)
        endByForce(s, signal);
    // A process still there after the grace did not end by itself.
    if (!s.changed.wait_for(lock, grace, [&s] { return s.taken.load(); }))
        endByForce(s, signal);
}
} // namespace velmohost
