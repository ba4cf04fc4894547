// SIGINT and SIGTERM (on Windows Ctrl-C, Ctrl-Break and closing the console)
// stop the running command. A command that looks for the stop ends at its
// next block or window event; a process that has not ended half a second
// after the signal (inside a plug-in that is loading, a read from a pipe) is
// ended by force with the signal's status, its temporary files removed. A
// second signal ends it at once. The platform part (StopSignalsLinux.cpp, StopSignalsWindows.cpp)
// hands each signal to stopSignalArrived on a thread of its own.
#pragma once

#include <string>

namespace velmohost
{
// Starts watching, before the command starts.
void watchStopSignals();

// True once a stop signal has come.
bool stopRequested();

// True while a stop signal has come that no command has taken as its end:
// what the command was doing is then cut short, and nothing is committed.
bool stopPending();

// Exit status for the stop signal that came: 128 + its number (130 for
// SIGINT, 143 for SIGTERM).
int stopStatus();

// A command that ends normally on a stop signal (the editor) takes it: it
// is not ended by force, and it may commit its outputs.
void takeStop();

// A temporary file the process removes when it is ended by force, and
// the same file once it is no longer temporary.
void removeOnForcedStop(const std::string& path);
void keepOnForcedStop(const std::string& path);

// Platform part: watching starts, and each signal goes to stopSignalArrived.
void startSignalWatcher();
// Called by the platform part with SIGINT or SIGTERM, on a thread of its own.
void stopSignalArrived(int signal);
// Writes message to stderr without stdio's locks and ends the process at once.
[[noreturn]] void exitAtOnce(int status, const std::string& message);
} // namespace velmohost
