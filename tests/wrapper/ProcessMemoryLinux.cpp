/*
 * Reads VmRSS from /proc/self/status in kilobytes; answers 0 when the line is absent.
 */
#include "ProcessMemory.h"

#include <fstream>
#include <string>

namespace PluginTest
{
long residentKilobytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}
} // namespace PluginTest
