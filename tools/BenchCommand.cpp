// velmo-host bench: the cost of VST 2.4 libraries through their replacing
// process entry, with one fixed signal, side by side.
#include "tools/BenchSignal.h"

#include "tools/CommandLine.h"
#include "tools/HostCommands.h"
#include "tools/StopSignals.h"
#include "tools/VstHost.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace velmohost
{
namespace
{
// The glide parameter alternates between these two values, and the first change sets glideHigh
// because high flips to true before it is used.
constexpr float glideLow = 0.25f, glideHigh = 0.75f;

// The signal and the outputs are held in memory, six floats a frame: at
// most this many frames (about 400 MB; 380 s at 44100 Hz).
constexpr long longestSignal = 1L << 24;

// Parses the whole text as a double: true only when nothing follows the number, so "3x" and "" are
// refused.
bool number(const std::string& text, double& value)
{
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return !text.empty() && end != nullptr && *end == 0;
}

// Text that parses as a number is taken as an index and must be a whole number from 0 below
// numParams: "2" gives 2, while "2.5" or "-1" give -1. Any other text is looked up by name, and -1
// marks no match.
int parameterIndex(Plugin& plugin, const std::string& name)
{
    double d = 0.0;
    if (number(name, d))
        return d >= 0.0 && d < plugin.effect()->numParams && d == std::floor(d) ? static_cast<int>(d) : -1;
    return plugin.findParameter(name);
}

// CPU time of the calling thread only, in seconds, so work the plug-in does on other threads is
// not counted here; the wall-clock time covers it.
double threadSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

struct Instance
{
    std::string path;
    std::unique_ptr<Plugin> plugin;
    // Parameter toggled during each run; -1 when no glide was asked for.
    int glideIndex = -1;
    std::vector<double> cpuNs, wallNs; // per stereo sample, one per run
};

// One pass of the whole signal through an instance; seconds of thread CPU
// time and of wall-clock time.
std::pair<double, double> runOnce(Instance& inst, const HostOptions& o, const std::vector<std::vector<float>>& in,
    std::vector<std::vector<float>>& out, std::vector<float>& silence)
{
    Plugin& p = *inst.plugin;
    // Negative channel counts are taken as zero, and the pointer arrays keep at least one slot so
    // their data() is usable even with no inputs or outputs.
    const int numIn = std::max(p.effect()->numInputs, 0);
    const int numOut = std::max(p.effect()->numOutputs, 0);
    std::vector<float*> ins(static_cast<std::size_t>(std::max(numIn, 1))),
        outs(static_cast<std::size_t>(std::max(numOut, 1)));
    const long frames = static_cast<long>(in[0].size());
    bool high = false;
    long nextGlide = 0;

    const auto wallStart = std::chrono::steady_clock::now();
    const double cpuStart = threadSeconds();
    for (long done = 0; done < frames;)
    {
        // When a change is due, the parameter flips and the next change is set glideEvery frames
        // on: with glideEvery 1000 it goes high at 0, low at 1000, high at 2000.
        if (inst.glideIndex >= 0 && done >= nextGlide)
        {
            high = !high;
            p.setParameter(inst.glideIndex, high ? glideHigh : glideLow);
            nextGlide += o.glideEvery;
        }
        // A block ends at the end of the signal and, with a glide, at the next change, so every
        // change lands on its exact frame: block 512 and glideEvery 1000 give 512, 488, 512, 488.
        int n = static_cast<int>(std::min<long>(o.block, frames - done));
        if (inst.glideIndex >= 0)
            n = static_cast<int>(std::min<long>(n, nextGlide - done));
        // Inputs 0 and 1 read the stereo signal at the current position; further inputs read the
        // silence buffer from its start, which is frames long and so covers any block.
        for (int c = 0; c < numIn; ++c)
            ins[static_cast<std::size_t>(c)] =
                c < 2 ? const_cast<float*>(in[static_cast<std::size_t>(c)].data()) + done : silence.data();
        // Outputs 0 and 1 have buffers of their own, and every further output writes into the
        // third; the outputs are never read here, only the time is.
        for (int c = 0; c < numOut; ++c)
            outs[static_cast<std::size_t>(c)] = out[static_cast<std::size_t>(std::min(c, 2))].data() + done;
        p.processReplacing(ins.data(), outs.data(), n);
        done += n;
    }
    const double cpu = threadSeconds() - cpuStart;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    return {cpu, wall};
}

// v is taken by value, so sorting leaves the caller's vector as it was; an even count gives the
// mean of the two middle values, e.g. {3, 1, 4, 2} gives 2.5.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}
} // namespace

int runBench(const std::vector<std::string>& pluginPaths, const HostOptions& options)
{
    const double rate = options.rate.value_or(44100);
    const double seconds = options.seconds.value_or(30.0);
    const HostOptions& o = options;
    std::string error;

    // Checked before any allocation: 30 s at 44100 Hz is 1,323,000 frames, well under 2^24 =
    // 16,777,216, and the message's limit at 44100 Hz is floor(16777216 / 44100) = 380 s.
    if (seconds * rate > static_cast<double>(longestSignal))
    {
        char text[128];
        std::snprintf(text, sizeof text, "--seconds %g: bench holds its signal in memory, at most %.0f s at %.0f Hz",
            seconds, std::floor(static_cast<double>(longestSignal) / rate), rate);
        return report(cli::usageError, text);
    }
    // The product is truncated and kept at one frame or more: 0.5 s at 44100 Hz gives 22050.
    const long frames = std::max(1L, static_cast<long>(seconds * rate));
    const auto signal = benchSignal(rate, frames);
    // Output channels 0 and 1, a third for any further ones; silence for
    // inputs beyond two.
    std::vector<std::vector<float>> out(3, std::vector<float>(static_cast<std::size_t>(frames)));
    std::vector<float> silence(static_cast<std::size_t>(frames), 0.0f);

    std::vector<Instance> instances;
    for (const std::string& path : pluginPaths)
    {
        HostSettings settings;
        settings.sampleRate = rate;
        settings.blockSize = o.block;
        Instance inst;
        inst.path = path;
        // Libraries load in the order given, and the first failure ends the command before any
        // timing.
        inst.plugin = Plugin::load(path, error, settings);
        if (!inst.plugin)
            return report(runError, error);
        Plugin& p = *inst.plugin;
        p.open();
        p.setSampleRate(rate);
        p.setBlockSize(o.block);
        for (const ParameterSetting& setting : o.params)
        {
            const int index = parameterIndex(p, setting.name);
            if (index < 0)
                return report(runError, path + " has no parameter " + setting.name);
            p.setParameter(index, setting.value);
        }
        if (o.glideEvery > 0)
        {
            // Resolved per plug-in, since the same name can sit at different indices in different
            // libraries.
            inst.glideIndex = parameterIndex(p, o.glideParam);
            if (inst.glideIndex < 0)
                return report(runError, path + " has no parameter " + o.glideParam);
        }
        // Processing is switched on last, after rate, block size and parameters are in place.
        p.setMains(true);
        instances.push_back(std::move(inst));
    }

    std::printf("bench: %.1f s of noise and a sweep at -12 dBFS, %.0f Hz, blocks of %d", seconds, rate, o.block);
    if (o.glideEvery > 0)
        std::printf(", %s changing every %ld samples", o.glideParam.c_str(), o.glideEvery);
    std::printf(", %d runs in turn\n", o.runs);
    std::fflush(stdout);

    // A warm-up pass each, then the runs in turn, so that drifts of the
    // machine's speed hit every library alike.
    for (Instance& inst : instances)
        runOnce(inst, o, signal, out, silence);
    // The timed runs go round all instances in turn and end early once a stop signal arrives.
    for (int r = 0; r < o.runs && !stopRequested(); ++r)
        for (Instance& inst : instances)
        {
            const auto [cpu, wall] = runOnce(inst, o, signal, out, silence);
            // Per stereo sample: 0.3 s of CPU over 1,323,000 frames is about 227 ns.
            inst.cpuNs.push_back(cpu * 1e9 / static_cast<double>(frames));
            inst.wallNs.push_back(wall * 1e9 / static_cast<double>(frames));
        }

    if (stopRequested())
        return report(stopStatus(), "interrupted");

    std::printf("%-48s %14s %12s %14s\n", "plug-in", "ns/sample", "realtime", "wall ns/sample");
    for (Instance& inst : instances)
    {
        const double cpu = median(inst.cpuNs);
        const double wall = median(inst.wallNs);
        // Realtime is audio seconds per CPU second, 1e9 / (ns * rate): 227 ns at 44100 Hz gives
        // about 100x.
        std::printf("%-48s %14.2f %11.0fx %14.2f\n", inst.path.c_str(), cpu, 1e9 / (cpu * rate), wall);
    }
    std::printf("(medians; ns of thread CPU time per stereo sample; realtime = audio time / CPU time)\n");
    return 0;
}
} // namespace velmohost
