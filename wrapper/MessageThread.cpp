// GUI work for host threads and the host calls it makes, on every platform.
#include "wrapper/MessageThread.h"
#include "wrapper/MessageThreadPlatform.h"

#include <exception>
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

// Set on whichever thread runs GUI work for a host thread, for that time.
thread_local DeferredCalls* deferring = nullptr;

class Deferring
{
public:
    explicit Deferring(DeferredCalls& calls) : previous(std::exchange(deferring, &calls)) {}
    ~Deferring() { deferring = previous; }

    Deferring(const Deferring&) = delete;
    Deferring& operator=(const Deferring&) = delete;

private:
    DeferredCalls* previous;
};

bool run(const std::function<void()>& fn, bool mayMoveHere)
{
    // GUI work within GUI work (a host call leading back in is made only
    // after the work is over, so this is the work's own nesting).
    if (deferring != nullptr)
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
    if (deferring != nullptr)
        deferring->calls.push_back(call);
    else if (!Platform::isPluginThread())
        call();
}
}
