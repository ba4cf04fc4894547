// A VST 2.4 library whose entry never returns, as a plug-in that hangs while
// it loads: it says so on stderr, then waits for ever.
#include "vst/VstInterface.h"

#include <cstdio>

#include <unistd.h>

extern "C" __attribute__((visibility("default"))) AEffect* VSTPluginMain(audioMasterCallback)
{
    std::fprintf(stderr, "hanging plug-in: loading\n");
    std::fflush(stderr);
    for (;;)
        pause();
}
