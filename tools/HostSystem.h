// What the command needs from its process, console and file system: whether
// standard error is a terminal (isatty on Linux, the console on Windows), the
// largest resident memory so far, devices and pipes told from files, and new
// files made without a race (HostSystemLinux.cpp, HostSystemWindows.cpp).
#pragma once

#include <cstdint>
#include <string>

namespace velmohost
{
bool stderrIsTerminal();

// Peak resident memory of this process in bytes; 0 when unknown.
std::uint64_t peakResidentBytes();

// True when path leads to a device or a pipe (/dev/null, a named pipe), which
// is written as it is, not replaced.
bool isDeviceOrPipe(const std::string& path);

// Makes an empty file that did not exist, with the permissions new files
// get; false with error set when it exists already (exists then true) or
// cannot be made.
bool createNewFile(const std::string& path, bool& exists, std::string& error);
} // namespace velmohost
