#pragma once

#include <functional>

// What MessageThread.cpp asks of each platform's implementation
// (MessageThreadLinux.cpp, MessageThreadWindows.cpp).
namespace MessageThread::Platform
{
// Runs fn as GUI work for the calling thread; false when it did not run.
// With mayMoveHere the calling thread may become JUCE's message thread
// (Windows: the thread that drives an editor); without it the work runs
// where it can without moving it (closing an instance).
bool runGuiWork(const std::function<void()>& fn, bool mayMoveHere);

// True on a thread of the plug-in's own.
bool isPluginThread();
}
