// Windows: JUCE's messages and timers reach the thread that owns its hidden
// message window, through the host's message pump. That thread is the one
// that drives an editor: JUCE's window moves to a thread that does GUI work
// while no editor is open on another (or the thread that had one has
// ended). With one open on another thread, the work is handed to that
// thread, which pumps for its window, and waited for a bounded time only.
#include "wrapper/MessageThread.h"
#include "wrapper/MessageThreadPlatform.h"

#include <juce_events/juce_events.h>

#include <windows.h>

#include <ole2.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace juce
{
// JUCE's hidden message window.
extern HWND juce_messageWindowHandle;
}

namespace MessageThread
{
namespace
{
using Clock = std::chrono::steady_clock;

struct Shared
{
    std::mutex lifecycle; // serialises starting and stopping
    int references = 0;

    // Guards what follows.
    std::mutex gui;
    DWORD owner = 0; // JUCE's message thread
    HANDLE ownerHandle = nullptr;
    int editorsOpen = 0;
    int busy = 0; // GUI work running on the owner
};

Shared& shared()
{
    static Shared s;
    return s;
}

bool hasEnded(HANDLE thread)
{
    return thread != nullptr && WaitForSingleObject(thread, 0) == WAIT_OBJECT_0;
}

// With gui held.
void setOwnerToThisThread(Shared& s)
{
    if (s.ownerHandle != nullptr)
        CloseHandle(s.ownerHandle);
    s.owner = GetCurrentThreadId();
    s.ownerHandle = OpenThread(SYNCHRONIZE, FALSE, s.owner);
}

// JUCE's message window left behind on a thread that still runs, which
// alone can destroy it: it does so the next time it pumps, without running
// any of the plug-in's code, which may be unloaded by then.
void retireWindowOfAnotherThread(HWND window)
{
    if (window == nullptr || IsWindow(window) == FALSE ||
        GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId())
        return;

    SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&DefWindowProcW));
    PostMessageW(window, WM_CLOSE, 0, 0);
}

// With gui held: makes the calling thread JUCE's message thread.
void moveHere(Shared& s)
{
    const HWND previousWindow = juce::juce_messageWindowHandle;
    retireWindowOfAnotherThread(previousWindow);

    // JUCE uninitialises OLE on this thread before initialising it again:
    // the host's own initialisation of its thread stays standing.
    OleInitialize(nullptr);
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    setOwnerToThisThread(s);
}

class BusyScope
{
public:
    explicit BusyScope(Shared& s) : shared(s) {}
    ~BusyScope()
    {
        const std::lock_guard<std::mutex> lock(shared.gui);
        --shared.busy;
    }

    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    Shared& shared;
};

// Work handed to the message thread, which the caller stops waiting for at
// a deadline unless it has begun.
struct HandOver
{
    enum State
    {
        waiting,
        running,
        done,
        notRun, // dropped by the queue, or the thread is no longer JUCE's
        abandoned
    };

    std::mutex mutex;
    std::condition_variable changed;
    State state = waiting;

    void finish(State s)
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            if (state == waiting || state == running)
                state = s;
        }
        changed.notify_all();
    }
};

// Tells the caller when the message goes without having run.
struct DropNotice
{
    explicit DropNotice(std::shared_ptr<HandOver> h) : handOver(std::move(h)) {}
    ~DropNotice() { handOver->finish(HandOver::notRun); }

    std::shared_ptr<HandOver> handOver;
};

// True when fn ran on the message thread.
bool handOver(Shared& s, const std::function<void()>& fn, Clock::time_point deadline)
{
    auto h = std::make_shared<HandOver>();
    auto notice = std::make_shared<DropNotice>(h);

    const bool posted = juce::MessageManager::callAsync(
        [notice, &fn, &s]
        {
            auto& work = *notice->handOver;
            {
                // fn belongs to the caller, which has gone when it gave up.
                const std::lock_guard<std::mutex> lock(work.mutex);
                if (work.state != HandOver::waiting)
                    return;
                work.state = HandOver::running;
            }

            bool isOwner = false;
            {
                const std::lock_guard<std::mutex> lock(s.gui);
                isOwner = s.owner == GetCurrentThreadId();
                if (isOwner)
                    ++s.busy;
            }

            if (isOwner)
            {
                const BusyScope busy(s);
                fn();
            }

            work.finish(isOwner ? HandOver::done : HandOver::notRun);
        });
    notice.reset();

    if (!posted)
        return false;

    std::unique_lock<std::mutex> lock(h->mutex);
    const auto finished = [&] { return h->state == HandOver::done || h->state == HandOver::notRun; };

    if (!h->changed.wait_until(lock, deadline, finished))
    {
        if (h->state == HandOver::waiting)
        {
            h->state = HandOver::abandoned;
            return false;
        }

        // Begun: GUI work makes no host call and waits for no host thread,
        // so it ends.
        h->changed.wait(lock, finished);
    }

    return h->state == HandOver::done;
}
}

Reference::Reference()
{
    auto& s = shared();
    const std::lock_guard<std::mutex> lock(s.lifecycle);

    if (s.references == 0)
    {
        juce::initialiseJuce_GUI();
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();

        const std::lock_guard<std::mutex> guiLock(s.gui);
        setOwnerToThisThread(s);
        s.editorsOpen = 0;
        s.busy = 0;
    }

    ++s.references;
}

Reference::~Reference()
{
    auto& s = shared();
    const std::lock_guard<std::mutex> lock(s.lifecycle);

    if (--s.references == 0)
    {
        retireWindowOfAnotherThread(juce::juce_messageWindowHandle);
        juce::shutdownJuce_GUI();

        const std::lock_guard<std::mutex> guiLock(s.gui);
        if (s.ownerHandle != nullptr)
            CloseHandle(s.ownerHandle);
        s.ownerHandle = nullptr;
        s.owner = 0;
    }
}

bool Platform::runGuiWork(const std::function<void()>& fn, bool mayMoveHere)
{
    // Closing an instance whose editor is not open touches nothing of the GUI.
    if (!mayMoveHere)
    {
        fn();
        return true;
    }

    auto& s = shared();
    const auto deadline = Clock::now() + std::chrono::milliseconds(handOverTimeoutMs);

    for (;;)
    {
        bool here = false;
        {
            const std::lock_guard<std::mutex> lock(s.gui);
            here = s.owner == GetCurrentThreadId();
            if (!here && s.busy == 0 && (s.editorsOpen == 0 || hasEnded(s.ownerHandle)))
            {
                moveHere(s);
                here = true;
            }
            if (here)
                ++s.busy;
        }

        if (here)
        {
            const BusyScope busy(s);
            fn();
            return true;
        }

        if (handOver(s, fn, deadline))
            return true;

        if (Clock::now() >= deadline)
            return false;

        // The work was dropped as JUCE's window moved: look again.
        Sleep(1);
    }
}

bool Platform::isPluginThread()
{
    return false;
}

void dispatchPending()
{
    // The host's pump delivers JUCE's messages.
}

void editorOpened()
{
    auto& s = shared();
    const std::lock_guard<std::mutex> lock(s.gui);
    ++s.editorsOpen;
}

void editorClosed()
{
    auto& s = shared();
    const std::lock_guard<std::mutex> lock(s.gui);
    if (s.editorsOpen > 0)
        --s.editorsOpen;
}

}
