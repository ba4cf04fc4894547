// Hosts that drive the editor from threads other than the one that made the
// first instance, and a host whose UI thread answers every host call: the
// editor opcodes never wait for a thread that does not answer. A hang ends
// the program through a watchdog instead of holding the run. (Run each case
// in a process and on a virtual display of its own.)
#include "PluginTestSupport.h"
#include "PointerInput.h"

#include "tools/EditorWindow.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>
#include <thread>

using namespace PluginTest;

namespace
{
using namespace std::chrono_literals;

// Ends the program, saying what hung, when it is not disarmed in time.
class Watchdog
{
public:
    Watchdog(std::string what, std::chrono::seconds limit)
        : watcher(
              [this, what = std::move(what), limit]
              {
                  std::unique_lock<std::mutex> lock(mutex);
                  if (!changed.wait_for(lock, limit, [this] { return disarmed; }))
                  {
                      std::fprintf(
                          stderr, "HUNG for %lld s: %s\n", static_cast<long long>(limit.count()), what.c_str());
                      std::fflush(stderr);
                      std::_Exit(3);
                  }
              })
    {
    }

    ~Watchdog()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            disarmed = true;
        }
        changed.notify_all();
        watcher.join();
    }

    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool disarmed = false;
    std::thread watcher;
};

constexpr auto limit = 120s;

// What a host's UI thread does with an editor: asks its size, opens it in a
// window of its own, lets it run a while, asks again and closes it.
void openSizeAndClose(Plugin& plugin)
{
    const auto before = plugin.editorRect();
    ASSERT_TRUE(before);
    std::string error;
    auto window = EditorWindow::create(before->right - before->left, before->bottom - before->top, "Velmo", error);
    ASSERT_TRUE(window) << error;

    ASSERT_TRUE(plugin.openEditor(window->parentHandle()));
    for (int i = 0; i < 5; ++i)
    {
        window->pump(10);
        plugin.idleEditor();
    }
    const auto open = plugin.editorRect();
    ASSERT_TRUE(open);
    EXPECT_EQ(open->right - open->left, 450);
    EXPECT_EQ(open->bottom - open->top, 480);
    plugin.closeEditor();
    window->pump(10);
}

class EditorThreads : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { prepareEditorHost(); }
};
} // namespace

TEST_F(EditorThreads, FirstInstanceMadeOnAThreadThatHasEnded)
{
    const Watchdog watchdog("editor of a second instance after the first one's thread ended", limit);

    std::unique_ptr<Plugin> first;
    std::thread([&] { first = makePlugin(); }).join();
    ASSERT_TRUE(first);

    auto second = makePlugin();
    ASSERT_TRUE(second);
    openSizeAndClose(*second);
    openSizeAndClose(*first);

    second.reset();
    first.reset();
}

TEST_F(EditorThreads, FirstInstanceMadeOnAThreadThatPumpsNothing)
{
    const Watchdog watchdog("editor of a second instance while the first one's thread blocks", limit);

    std::promise<void> made, finish;
    std::unique_ptr<Plugin> first;
    std::thread loader(
        [&]
        {
            first = makePlugin();
            made.set_value();
            finish.get_future().wait(); // blocks without pumping any message
            first.reset();
        });
    made.get_future().wait();
    ASSERT_TRUE(first);

    auto second = makePlugin();
    ASSERT_TRUE(second);
    openSizeAndClose(*second);
    second.reset();

    finish.set_value();
    loader.join();
}

TEST_F(EditorThreads, EditorDrivenFromAnotherThreadThanTheCreatorsWhileAudioRuns)
{
    const Watchdog watchdog("editor opened on a thread other than the creating one", limit);

    auto plugin = makePlugin();
    ASSERT_TRUE(plugin);
    plugin->setMains(true);

    const AudioThread audio(*plugin);

    // The creating thread waits and pumps nothing meanwhile.
    std::thread([&] { openSizeAndClose(*plugin); }).join();
    // And back on the creating thread.
    openSizeAndClose(*plugin);
}

namespace
{
// A host whose UI thread answers every host call: a call arriving on any
// other thread is handed to the UI thread, and its caller waits until the UI
// thread has answered it (as a blocking queued connection does).
class UiThreadHost
{
public:
    HostSettings settings()
    {
        HostSettings s;
        s.answer = [this](const HostCall& call) -> std::optional<VstIntPtr>
        {
            if (call.thread != ui)
                handOver();
            return std::nullopt;
        };
        return s;
    }

    // On the UI thread: answers every call handed over so far.
    void serve()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            served = posted;
        }
        changed.notify_all();
    }

    bool callWaiting()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return posted > served;
    }

    long handedOver()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return posted;
    }

    const std::thread::id ui = std::this_thread::get_id();

private:
    void handOver()
    {
        std::unique_lock<std::mutex> lock(mutex);
        const long ticket = ++posted;
        changed.wait(lock, [&] { return served >= ticket; });
    }

    std::mutex mutex;
    std::condition_variable changed;
    long posted = 0, served = 0;
};
} // namespace

TEST_F(EditorThreads, HostThatAnswersOnlyOnItsUiThreadClosesWhileAKnobTurns)
{
    UiThreadHost host;
    auto plugin = makePlugin(host.settings());
    ASSERT_TRUE(plugin);
    std::string error;
    auto window = EditorWindow::create(450, 480, "Velmo", error);
    ASSERT_TRUE(window) << error;
    ASSERT_TRUE(plugin->openEditor(window->parentHandle()));
    auto pointer = PointerInput::create(window->id(), error);
    ASSERT_TRUE(pointer) << error;

    // A user drags the Punch knob up and down, on and on.
    std::atomic<bool> turning{true};
    std::thread user(
        [&]
        {
            for (int stroke = 0; turning.load(); ++stroke)
            {
                const int from = 210, direction = stroke % 2 == 0 ? -2 : 2;
                pointer->moveTo(226, from);
                pointer->press();
                for (int step = 1; step <= 15 && turning.load(); ++step)
                {
                    std::this_thread::sleep_for(10ms);
                    pointer->moveTo(226, from + direction * step);
                }
                pointer->release();
            }
        });

    const Watchdog watchdog("closing the editor and the plug-in while a host call waits for the UI thread", limit);

    // The UI thread drives the editor, answering calls handed to it, until a
    // call waits for it, or the knob has been heard and the housekeeping
    // timer has run with none handed to it; then it closes the editor and
    // the plug-in at once.
    const auto heard = [&]
    { return plugin->calls().count(audioMasterAutomate) > 0 && plugin->calls().count(audioMasterIdle) > 0; };
    for (;;)
    {
        window->pump(10);
        if (host.callWaiting() || (heard() && host.handedOver() == 0))
            break;
        plugin->idleEditor();
        host.serve();
    }
    plugin->closeEditor();
    plugin->close();

    turning = false;
    user.join();
    host.serve();

    // Everything the editor and its timer told the host came on its UI thread.
    EXPECT_EQ(host.handedOver(), 0);
    for (const auto& call : plugin->calls().calls())
        EXPECT_EQ(call.thread, host.ui) << hostOpcodeName(call.opcode);
}
