#include "tools/HostSystem.h"

#include <windows.h>

#include <psapi.h>

#include <cstdio>
#include <io.h>
#include <system_error>

namespace velmohost
{
bool stderrIsTerminal()
{
    // A console, not a file or pipe (_isatty also says yes for the NUL device).
    DWORD mode = 0;
    return _isatty(_fileno(stderr)) != 0 && GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

std::uint64_t peakResidentBytes()
{
    PROCESS_MEMORY_COUNTERS counters{};
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters))
        return 0;
    return static_cast<std::uint64_t>(counters.PeakWorkingSetSize);
}

bool isDeviceOrPipe(const std::string& path)
{
    // Opened for no access at all: only its type is asked.
    const HANDLE file = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const DWORD type = GetFileType(file);
    CloseHandle(file);
    return type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE;
}

bool createNewFile(const std::string& path, bool& exists, std::string& error)
{
    // The narrow name, as the C runtime and libsndfile open it.
    const HANDLE file =
        CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
    {
        const DWORD code = GetLastError();
        exists = code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS;
        error = std::system_category().message(static_cast<int>(code));
        return false;
    }
    exists = false;
    CloseHandle(file);
    return true;
}
} // namespace velmohost
