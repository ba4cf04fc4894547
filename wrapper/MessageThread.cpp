// GUI work for host threads and the host calls it makes, on every platform.
#include "wrapper/MessageThread.h"
#include "wrapper/MessageThreadPlatform.h"

#include <exception>
#include <mutex>
#include <new>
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

// The host calls deferred by the GUI work a thread is running, found by
// thread. Each one is a node on that thread's stack, in a list that needs
// no heap and is never destroyed: a host may close instances from its
// static destructors, after the library's own are gone. (Not a thread_local:
// the library may be unloaded while threads that ran GUI work live on, and
// the sanitizers' leak check trips over the thread storage left behind.)
class Deferring
{
public:
    explicit Deferring(DeferredCalls& c) : calls(c)
    {
        auto& l = list();
        const std::lock_guard<std::mutex> lock(l.mutex);
        next = l.head;
        l.head = this;
    }

    ~Deferring()
    {
        auto& l = list();
        const std::lock_guard<std::mutex> lock(l.mutex);
        for (Deferring** p = &l.head; *p != nullptr; p = &(*p)->next)
            if (*p == this)
            {
                *p = next;
                break;
            }
    }

    Deferring(const Deferring&) = delete;
    Deferring& operator=(const Deferring&) = delete;

    // The calls that the calling thread's GUI work defers, or null.
    static DeferredCalls* ofThisThread()
    {
        auto& l = list();
        const std::lock_guard<std::mutex> lock(l.mutex);
        for (const Deferring* d = l.head; d != nullptr; d = d->next)
            if (d->thread == std::this_thread::get_id())
                return &d->calls;
        return nullptr;
    }

private:
    struct List
    {
        std::mutex mutex;
        Deferring* head = nullptr;
    };

    static List& list()
    {
        alignas(List) static unsigned char storage[sizeof(List)];
        static List* const l = new (storage) List();
        return *l;
    }

    const std::thread::id thread = std::this_thread::get_id();
    DeferredCalls& calls;
    Deferring* next = nullptr;
};

bool run(const std::function<void()>& fn, bool mayMoveHere)
{
    // GUI work within GUI work (a host call leading back in is made only
    // after the work is over, so this is the work's own nesting).
    if (Deferring::ofThisThread() != nullptr)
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
    if (auto* deferring = Deferring::ofThisThread())
        deferring->calls.push_back(call);
    else if (!Platform::isPluginThread())
        call();
}
}
