// GUI work for host threads and the host calls it makes, on every platform.
#include "wrapper/MessageThread.h"
#include "wrapper/MessageThreadPlatform.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace MessageThread
{
namespace
{
// The host calls that GUI work made, to be made once it is over.
struct DeferredCalls
{
    std::vector<std::function<void()>> calls;

    void makeAll()
    {
        // A call may lead the host into the plug-in again, even into more
        // GUI work: nothing is held now.
        for (auto& call : std::exchange(calls, {}))
            call();
    }
};

// The calls deferred by the GUI work that each thread is running. Not a
// thread_local: the library may be unloaded while the threads that ran GUI
// work live on, and the sanitizers' leak check trips over the thread storage
// that unloading leaves behind.
class DeferringThreads
{
public:
    static DeferringThreads& instance()
    {
        static DeferringThreads threads;
        return threads;
    }

    DeferredCalls* find()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        for (const auto& entry : entries)
            if (entry.thread == std::this_thread::get_id())
                return entry.calls;
        return nullptr;
    }

    void add(DeferredCalls& calls)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        entries.push_back({std::this_thread::get_id(), &calls});
    }

    void remove()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        entries.erase(std::find_if(
            entries.begin(), entries.end(), [](const Entry& e) { return e.thread == std::this_thread::get_id(); }));
    }

private:
    struct Entry
    {
        std::thread::id thread;
        DeferredCalls* calls;
    };

    std::mutex mutex;
    std::vector<Entry> entries;
};

// Defers the host calls made on this thread while it lives.
class Deferring
{
public:
    explicit Deferring(DeferredCalls& calls) { DeferringThreads::instance().add(calls); }
    ~Deferring() { DeferringThreads::instance().remove(); }

    Deferring(const Deferring&) = delete;
    Deferring& operator=(const Deferring&) = delete;
};

bool run(const std::function<void()>& fn, bool mayMoveHere)
{
    // GUI work within GUI work (a host call leading back in is made only
    // after the work is over, so this is the work's own nesting).
    if (DeferringThreads::instance().find() != nullptr)
    {
        fn();
        return true;
    }

    DeferredCalls deferred;
    std::exception_ptr error;
    const bool ran = Platform::runGuiWork(
        [&]
        {
            const Deferring scope(deferred);
            try
            {
                fn();
            }
            catch (...)
            {
                error = std::current_exception();
            }
        },
        mayMoveHere);

    deferred.makeAll();

    if (error != nullptr)
        std::rethrow_exception(error);

    return ran;
}
}

bool runGuiWork(const std::function<void()>& fn)
{
    return run(fn, true);
}

bool runBesideGui(const std::function<void()>& fn)
{
    return run(fn, false);
}

void toHost(const std::function<void()>& call)
{
    if (auto* deferring = DeferringThreads::instance().find())
        deferring->calls.push_back(call);
    else if (!Platform::isPluginThread())
        call();
}
}
