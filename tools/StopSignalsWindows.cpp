#include "tools/StopSignals.h"

#include <windows.h>

#include <csignal>

namespace velmohost
{
namespace
{
// Runs on a thread of its own, which Windows starts for each event.
BOOL WINAPI onConsoleEvent(DWORD event)
{
    switch (event)
    {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            stopSignalArrived(SIGINT);
            return TRUE;
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            stopSignalArrived(SIGTERM);
            return TRUE;
        default:
            return FALSE;
    }
}
} // namespace

void startSignalWatcher()
{
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

void exitAtOnce(int status, const std::string& message)
{
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), message.data(), static_cast<DWORD>(message.size()), &written, nullptr);
    // At once: a plug-in's DLL detach code may be what hangs.
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
    for (;;)
        Sleep(INFINITE);
}
} // namespace velmohost
