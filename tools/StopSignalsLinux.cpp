#include "tools/StopSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace velmohost
{
namespace
{
// The handler passes the signal's number through a pipe to the watcher's thread.
int signalPipe[2] = {-1, -1};

void onSignal(int signal)
{
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(signal);
    if (write(signalPipe[1], &byte, 1) < 0)
    {
        // Nothing to be done in a handler.
    }
    errno = saved;
}
} // namespace

void startSignalWatcher()
{
    if (pipe2(signalPipe, O_CLOEXEC) != 0)
        return; // the signals keep their default action
    std::thread(
        []
        {
            for (;;)
            {
                unsigned char byte = 0;
                const ssize_t n = read(signalPipe[0], &byte, 1);
                if (n == 1)
                    stopSignalArrived(byte);
                else if (n < 0 && errno == EINTR)
                    continue;
                else
                    return;
            }
        })
        .detach();

    // A handler, not a blocked mask: programs the plug-in starts get the
    // signals' default actions.
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

void exitAtOnce(int status, const std::string& message)
{
    if (write(STDERR_FILENO, message.data(), message.size()) < 0)
    {
        // Ending regardless.
    }
    _exit(status);
}
} // namespace velmohost
