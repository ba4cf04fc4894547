#pragma once

#include <functional>

// JUCE's message thread and GUI, shared by every plug-in instance in the
// process. JUCE's GUI layer is initialised when the first Reference is made
// and shut down when the last one goes; a later Reference starts it afresh.
//
// The editor and all of JUCE's GUI run on the host thread that drives the
// editor: the one that calls the editor opcodes (the host's UI thread). How
// that thread becomes JUCE's message thread depends on the platform:
// - Linux (MessageThreadLinux.cpp): whichever host thread does GUI work
//   (runGuiWork, dispatchPending) is the message thread for that time, under
//   one lock. While an editor is open, the host drives JUCE's messages,
//   timers and window events through effEditIdle (dispatchPending); while
//   none is open, a thread of the plug-in's own serves them. That thread
//   never calls the host, so waiting for it is always short.
// - Windows (MessageThreadWindows.cpp): the host's pump delivers JUCE's
//   messages to the thread that owns JUCE's hidden message window. It moves
//   to the thread that drives an editor while no editor is open elsewhere;
//   with one open elsewhere, the work is handed to that thread, which has a
//   window to pump, and waited for a bounded time only.
//
// Nothing here waits without bound for a thread that may never answer, and
// no host call is made while a host thread waits for the caller: a host call
// made by GUI work inside runGuiWork or dispatchPending is deferred (toHost)
// and made on the calling host thread once the work is over.
namespace MessageThread
{
// Keeps JUCE's GUI layer running while it lives. Throws std::runtime_error
// when it cannot be started.
class Reference
{
public:
    Reference();
    ~Reference();

    Reference(const Reference&) = delete;
    Reference& operator=(const Reference&) = delete;
};

// Runs fn as GUI work for the calling host thread: the editor opcodes and
// closing an instance. Answers false, without having run fn, only on
// Windows when an editor is open on another thread that did not take the
// work within handOverTimeoutMs. An exception thrown by fn is rethrown here.
bool runGuiWork(const std::function<void()>& fn);

// Runs fn beside the GUI work of any thread, without making the calling
// thread the message thread: for closing an instance. Answers false as
// runGuiWork does.
bool runBesideGui(const std::function<void()>& fn);

// Handles the GUI messages, timers and window events that have arrived,
// where the host drives them (Linux, while an editor is open; effEditIdle).
void dispatchPending();

// Counts the editors open in the process; called by GUI work that opens or
// closes one.
void editorOpened();
void editorClosed();

// Makes a call into the host: at once on a host thread outside GUI work;
// deferred to the end of the GUI work on the thread that asked for it; never
// on a thread of the plug-in's own, where it is dropped (nothing on that
// thread reports to the host: it serves only while no editor is open).
void toHost(const std::function<void()>& call);

// How long work handed to another thread's editor is waited for.
constexpr int handOverTimeoutMs = 2000;
}
