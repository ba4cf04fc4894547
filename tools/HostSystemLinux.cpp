/*
 * Linux answers to the host-system queries, each a direct POSIX call: isatty for standard error,
 * getrusage for peak memory, stat for a path's type and an exclusive open for new files.
 */
#include "tools/HostSystem.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace velmohost
{
bool stderrIsTerminal()
{
    return isatty(STDERR_FILENO) == 1;
}

std::uint64_t peakResidentBytes()
{
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0)
        return 0;
    return static_cast<std::uint64_t>(usage.ru_maxrss) * 1024u; // kilobytes on Linux
}

bool isDeviceOrPipe(const std::string& path)
{
    struct stat status = {};
    // stat follows symbolic links, so a link to /dev/null counts as a device; anything that exists
    // and is neither a regular file nor a folder counts here.
    return stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode);
}

bool createNewFile(const std::string& path, bool& exists, std::string& error)
{
    // O_EXCL makes the call fail with EEXIST when the name is taken, which lets OutputFile::open
    // tell a collision from other failures and try another name.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    exists = fd < 0 && errno == EEXIST;
    if (fd < 0)
    {
        error = std::strerror(errno);
        return false;
    }
    close(fd);
    return true;
}
} // namespace velmohost
