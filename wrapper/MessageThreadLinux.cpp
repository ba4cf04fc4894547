// Linux: GUI work runs on the host thread that asks for it, under one lock,
// that thread being JUCE's message thread meanwhile. While an editor is open
// the host drives JUCE's messages through effEditIdle; while none is, a
// thread of the plug-in's own serves them, taking the same lock only to
// dispatch what has arrived, never to wait for it.
#include "wrapper/MessageThread.h"
#include "wrapper/MessageThreadPlatform.h"

#include <juce_events/juce_events.h>

#include <vector>

#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <stdexcept>
#include <thread>

namespace juce
{
// JUCE's Linux event loop: handles what has arrived on the descriptors it
// watches (its message queue, which also brings timer callbacks, and the X
// display); with true, returns false at once when nothing has.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
}

namespace MessageThread
{
namespace
{
// Rounds of dispatching per call: each handles everything that had arrived,
// so a few empty the queue, and messages that keep posting more cannot hold
// the caller.
constexpr int maxDispatchRounds = 16;
// The plug-in's thread looks again this often when nothing wakes it.
constexpr int idleWakeMs = 1000;

struct Shared
{
    std::mutex lifecycle; // serialises starting and stopping
    int references = 0;
    std::thread thread;

    // Held by whichever thread does GUI work.
    std::mutex gui;
    std::atomic<std::thread::id> guiOwner{};
    std::atomic<std::thread::id> loopThread{};

    std::mutex stateMutex;
    std::condition_variable stateChanged;
    int editorsOpen = 0;
    bool stopping = false;
    bool loopReady = false;
    bool loopFinished = true;
    int wakeFd = -1; // wakes the plug-in's thread from poll; its own to close
};

// Never destroyed: a joinable std::thread must not meet a static
// destructor if a host exits with instances still open. Kept in static
// storage, not on the heap, so that unloading the library leaks nothing.
Shared& shared()
{
    alignas(Shared) static unsigned char storage[sizeof(Shared)];
    static Shared* const s = new (storage) Shared();
    return *s;
}

// The GUI lock, with the holder as JUCE's message thread.
class GuiLock
{
public:
    explicit GuiLock(Shared& s) : shared(s), lock(s.gui)
    {
        shared.guiOwner.store(std::this_thread::get_id());
        if (auto* mm = juce::MessageManager::getInstanceWithoutCreating())
            mm->setCurrentThreadAsMessageThread();
    }

    ~GuiLock() { shared.guiOwner.store(std::thread::id()); }

    GuiLock(const GuiLock&) = delete;
    GuiLock& operator=(const GuiLock&) = delete;

private:
    Shared& shared;
    std::lock_guard<std::mutex> lock;
};

void dispatchArrived()
{
    // (Without JUCE's message manager its event loop would wait for ever.)
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        return;

    for (int round = 0; round < maxDispatchRounds && juce::dispatchNextMessageOnSystemQueue(true); ++round)
    {
    }
}

bool noEditorOpen(Shared& s)
{
    const std::lock_guard<std::mutex> lock(s.stateMutex);
    return s.editorsOpen == 0;
}

// Sleeps until something arrives for JUCE, the thread is woken, or
// idleWakeMs pass; no lock is held meanwhile.
void waitForEvents(Shared& s, std::vector<pollfd>& fds)
{
    fds.clear();
    for (const int fd : juce::LinuxEventLoopInternal::getRegisteredFds())
        fds.push_back({fd, POLLIN, 0});
    fds.push_back({s.wakeFd, POLLIN, 0});

    if (poll(fds.data(), static_cast<nfds_t>(fds.size()), idleWakeMs) <= 0)
        return;

    bool readable = false;
    for (const auto& p : fds)
        readable = readable || (p.revents & POLLIN) != 0;

    eventfd_t count = 0;
    if ((fds.back().revents & POLLIN) != 0)
        eventfd_read(s.wakeFd, &count);

    // A descriptor that only reports an error would wake poll at once for ever.
    if (!readable)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

void threadBody()
{
    auto& s = shared();
    pthread_setname_np(pthread_self(), "Velmo messages");
    s.loopThread.store(std::this_thread::get_id());

    bool initialised = false;
    {
        const GuiLock gui(s);
        try
        {
            juce::initialiseJuce_GUI();
            juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
            initialised = true;
        }
        catch (...)
        {
        }
    }

    {
        const std::lock_guard<std::mutex> lock(s.stateMutex);
        s.loopReady = initialised;
    }
    s.stateChanged.notify_all();

    std::vector<pollfd> fds;
    while (initialised)
    {
        {
            std::unique_lock<std::mutex> lock(s.stateMutex);
            s.stateChanged.wait(lock, [&] { return s.stopping || s.editorsOpen == 0; });
            if (s.stopping)
                break;
        }

        {
            const GuiLock gui(s);
            if (noEditorOpen(s))
                dispatchArrived();
        }

        waitForEvents(s, fds);
    }

    {
        const GuiLock gui(s);
        try
        {
            juce::shutdownJuce_GUI();
        }
        catch (...)
        {
        }
    }

    s.loopThread.store(std::thread::id());
    {
        const std::lock_guard<std::mutex> lock(s.stateMutex);
        close(s.wakeFd);
        s.wakeFd = -1;
        s.loopReady = false;
        s.loopFinished = true;
    }
    s.stateChanged.notify_all();
}

// Called with the lifecycle lock held.
void start(Shared& s)
{
    // A thread that stopped itself from its own loop was detached: let it finish.
    {
        std::unique_lock<std::mutex> lock(s.stateMutex);
        s.stateChanged.wait(lock, [&] { return s.loopFinished; });
    }

    if (s.thread.joinable())
        s.thread.join();

    const int wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd < 0)
        throw std::runtime_error("cannot make the message thread's wake-up descriptor");

    {
        const std::lock_guard<std::mutex> lock(s.stateMutex);
        s.wakeFd = wakeFd;
        s.stopping = false;
        s.loopReady = false;
        s.loopFinished = false;
        s.editorsOpen = 0;
    }

    try
    {
        s.thread = std::thread(threadBody);
    }
    catch (...)
    {
        const std::lock_guard<std::mutex> lock(s.stateMutex);
        close(s.wakeFd);
        s.wakeFd = -1;
        s.loopFinished = true;
        throw std::runtime_error("cannot start the message thread");
    }

    bool ready = false;
    {
        std::unique_lock<std::mutex> lock(s.stateMutex);
        s.stateChanged.wait(lock, [&] { return s.loopReady || s.loopFinished; });
        ready = s.loopReady;
    }

    if (!ready)
    {
        s.thread.join();
        throw std::runtime_error("cannot initialise the message thread");
    }
}

// Called with the lifecycle lock held.
void stop(Shared& s)
{
    {
        const std::lock_guard<std::mutex> lock(s.stateMutex);
        s.stopping = true;
        eventfd_write(s.wakeFd, 1);
    }
    s.stateChanged.notify_all();

    // Released from a message callback on the thread itself: it ends when
    // the callback returns.
    if (std::this_thread::get_id() == s.thread.get_id())
    {
        s.thread.detach();
        return;
    }

    s.thread.join();
}
}

Reference::Reference()
{
    auto& s = shared();
    const std::lock_guard<std::mutex> lock(s.lifecycle);

    if (s.references == 0)
        start(s);

    ++s.references;
}

Reference::~Reference()
{
    auto& s = shared();
    const std::lock_guard<std::mutex> lock(s.lifecycle);

    if (--s.references == 0)
        stop(s);
}

bool Platform::runGuiWork(const std::function<void()>& fn, bool)
{
    auto& s = shared();

    if (s.guiOwner.load() == std::this_thread::get_id())
    {
        fn();
        return true;
    }

    const GuiLock gui(s);
    fn();
    return true;
}

bool Platform::isPluginThread()
{
    return shared().loopThread.load() == std::this_thread::get_id();
}

void dispatchPending()
{
    runBesideGui(dispatchArrived);
}

void editorOpened()
{
    auto& s = shared();
    const std::lock_guard<std::mutex> lock(s.stateMutex);
    ++s.editorsOpen;
}

void editorClosed()
{
    auto& s = shared();
    {
        const std::lock_guard<std::mutex> lock(s.stateMutex);
        if (s.editorsOpen > 0)
            --s.editorsOpen;
    }
    s.stateChanged.notify_all();
}

}
