// velmo-host render: a file or the generated test signal through the
// plug-in, read, processed and written block by block, so memory stays the
// same whatever the length.
#include "tools/AudioFile.h"
#include "tools/CommandLine.h"
#include "tools/HostCommands.h"
#include "tools/HostSystem.h"
#include "tools/StopSignals.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace velmohost
{
namespace
{
using Clock = std::chrono::steady_clock;

std::string durationText(double seconds)
{
    const auto whole = static_cast<long long>(seconds);
    char text[32];
    if (whole >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    return text;
}

// A progress line on stderr, rewritten in place, once the render has taken
// more than a second; only on a terminal.
class Progress
{
public:
    // Both time points start at construction, so the one-second wait counts from when the Progress
    // is made, which is just before the render loop.
    Progress(bool enabled, std::int64_t totalFrames, int sampleRate)
        : on(enabled), total(totalFrames), rate(sampleRate), start(Clock::now()), last(start)
    {
    }

    void update(std::int64_t done)
    {
        if (!on)
            return;
        const auto now = Clock::now();
        // Nothing shows in the first second. After that, at most one line shows per 200 ms,
        // however often update is called.
        if (now - start < std::chrono::seconds(1) || now - last < std::chrono::milliseconds(200))
            return;
        last = now;
        const double elapsed = std::chrono::duration<double>(now - start).count();
        const double audio = static_cast<double>(done) / rate;
        char text[160];
        // With a known total, the line gives percent, position, speed and time left. With a total
        // of zero or less, it gives only position and speed.
        if (total > 0)
        {
            // The time left assumes the speed so far holds: 2 s spent on 100000 of 400000 frames
            // gives 2 × 300000 / 100000 = 6 s. The max with 1 keeps a done of 0 from dividing by
            // zero.
            const double left =
                elapsed * static_cast<double>(total - done) / static_cast<double>(std::max<std::int64_t>(done, 1));
            std::snprintf(text, sizeof text, "render: %3d%%  %s of %s  %.0fx real time  %s left",
                static_cast<int>(100.0 * static_cast<double>(done) / static_cast<double>(total)),
                durationText(audio).c_str(), durationText(static_cast<double>(total) / rate).c_str(), audio / elapsed,
                durationText(left).c_str());
        }
        else
            std::snprintf(
                text, sizeof text, "render: %s  %.0fx real time", durationText(audio).c_str(), audio / elapsed);
        show(text);
    }

    // Clears the line.
    void finish()
    {
        // The line is blanked only if something was shown, so a render under a second leaves
        // stderr untouched.
        if (shown > 0)
            show("");
    }

private:
    void show(const std::string& text)
    {
        // A new text shorter than the last is padded with spaces, so a 50-character line after a
        // 60-character one gets 10 spaces and no old characters remain. The trailing carriage
        // return leaves the cursor at the line's start for whatever is printed next.
        const std::size_t pad = shown > text.size() ? shown - text.size() : 0;
        std::fprintf(stderr, "\r%s%s\r", text.c_str(), std::string(pad, ' ').c_str());
        std::fflush(stderr);
        shown = text.size();
    }

    bool on;
    std::int64_t total;
    int rate;
    Clock::time_point start, last;
    // The length of the last text written, 0 until the first.
    std::size_t shown = 0;
};

void printLevels(const char* title, const std::vector<LevelMeter>& meters)
{
    static const char* const names[] = {"L", "R"};
    std::printf("%s\n", title);
    for (std::size_t c = 0; c < meters.size(); ++c)
    {
        const Level level = meters[c].level();
        // A single meter is labelled M, the first two of several are L and R, and any further one
        // gets its one-based number.
        const std::string name = meters.size() == 1 ? "M" : c < 2 ? names[c] : std::to_string(c + 1);
        std::printf(
            "  %-2s peak %-14s rms %s\n", name.c_str(), dbfsText(level.peak).c_str(), dbfsText(level.rms).c_str());
    }
}

// The sample rates render takes, as --rate does.
constexpr int lowestRate = 1000, highestRate = 768000;
} // namespace

int runRender(const std::string& pluginPath, const HostOptions& o)
{
    // Giving both -i and --seconds is a usage error, checked before anything is opened.
    if (!o.input.empty() && o.seconds)
        return report(
            cli::usageError, "--seconds sets the length of the generated signal; it does not apply to -i " + o.input);
    // As with the other helpers here, a nonzero status ends the command with that status, and zero
    // lets it go on.
    if (const int status = checkOutputs({pluginPath}, o, o.output))
        return status;

    // The source: a file at its own rate, or the generated signal.
    std::string error;
    std::unique_ptr<AudioReader> reader;
    // Defaults for the generated signal are 44100 Hz unless --rate is given, and stereo. A file
    // replaces rate, channels and frames below.
    int rate = o.rate.value_or(44100);
    int channels = 2;
    std::int64_t frames = 0;
    // Stays 0 for the generated signal. chooseOutputFormat receives it to keep the input's sample
    // format.
    int inputSubtype = 0;
    if (!o.input.empty())
    {
        reader = AudioReader::open(o.input, error);
        if (!reader)
            return report(runError, error);
        // With a file, --rate must equal the file's own rate, since nothing here resamples.
        if (o.rate && *o.rate != reader->sampleRate())
            return report(
                cli::usageError, "--rate " + std::to_string(*o.rate) + " does not match " + o.input + ", which is " +
                                     std::to_string(reader->sampleRate()) +
                                     " Hz: a file renders at its own rate (resample it first to render at another)");
        rate = reader->sampleRate();
        channels = reader->channels();
        frames = reader->frames();
        inputSubtype = reader->format().subtype;
        if (channels < 1 || channels > 2)
            return report(runError,
                o.input + " has " + std::to_string(channels) + " channels; mono and stereo files can be rendered");
        // The same range --rate accepts, so files and the generated signal share the limits.
        if (rate < lowestRate || rate > highestRate)
            return report(runError, o.input + " is at " + std::to_string(rate) + " Hz; files from " +
                                        std::to_string(lowestRate) + " to " + std::to_string(highestRate) +
                                        " Hz can be rendered");
    }
    else
        frames = static_cast<std::int64_t>(o.seconds.value_or(4.0) * rate);

    FileFormat format;
    std::string note;
    // chooseOutputFormat fills format and a note to print, and checkLength tests the frame count
    // against the chosen format. Either failure is a usage error.
    if (!chooseOutputFormat(o.output, o.format, inputSubtype, channels, rate, format, note, error) ||
        !checkLength(format, channels, frames, error))
        return report(cli::usageError, error);

    // The outputs are made before the plug-in loads: a folder that cannot be
    // written fails at once.
    OutputFile output, stateFile;
    if (const int status = openOutput(output, o.output))
        return status;
    if (const int status = openOutput(stateFile, o.saveState))
        return status;

    auto plugin = loadPlugin(pluginPath, o);
    if (!plugin)
        return runError;
    plugin->setSampleRate(rate);
    plugin->setBlockSize(o.block);
    // A refusal is only a warning; the buffers below still hold channels in and channels out.
    if (!plugin->setSpeakerArrangement(channels, channels))
        std::fprintf(
            stderr, "velmo-host: the plug-in refused %d in and %d out; rendering anyway\n", channels, channels);
    if (const int status = applySettings(*plugin, o))
        return status;
    if (o.bypass)
        plugin->setBypass(true);

    // The writer writes to output.writePath(), and output itself goes to completeOutputs at the
    // end.
    auto writer = AudioWriter::open(output.writePath(), format, channels, rate, error, o.output);
    if (!writer)
        return report(runError, error);

    const std::string source = reader ? o.input : "generated test signal";
    std::printf("input:  %s, %d channel%s, %d Hz, %.2f s%s\n", source.c_str(), channels, channels == 1 ? "" : "s", rate,
        static_cast<double>(frames) / rate, reader ? (", " + reader->format().describe()).c_str() : "");
    std::printf("plug-in at %d Hz, blocks of %d%s:\n", rate, o.block, o.bypass ? ", bypassed" : "");
    printParameters(*plugin);
    std::printf("output: %s, %s\n", o.output.c_str(), format.describe().c_str());
    if (!note.empty())
        std::printf("        (%s)\n", note.c_str());
    std::fflush(stdout);

    // Chunks of whole blocks, so the plug-in sees the blocks it would see
    // with the whole file at once.
    const long chunk = static_cast<long>(o.block) * std::max(1, 8192 / o.block);
    const auto size = static_cast<std::size_t>(chunk);
    std::vector<std::vector<float>> in(static_cast<std::size_t>(channels), std::vector<float>(size));
    std::vector<std::vector<float>> out(static_cast<std::size_t>(channels), std::vector<float>(size));
    // The pointer arrays point into in and out, which must not be resized after this or the
    // pointers would dangle.
    std::vector<float*> inPtrs, outPtrs;
    for (int c = 0; c < channels; ++c)
    {
        inPtrs.push_back(in[static_cast<std::size_t>(c)].data());
        outPtrs.push_back(out[static_cast<std::size_t>(c)].data());
    }
    std::vector<LevelMeter> inLevels(static_cast<std::size_t>(channels)), outLevels(static_cast<std::size_t>(channels));
    TestSignal signal(rate);
    // The progress line needs --no-progress absent and stderr a terminal. Its total is the
    // header's frame count or the generated length.
    Progress progress(o.progress && stderrIsTerminal(), frames, rate);
    const auto start = Clock::now();

    // Every exit from the loop below is a break, so the setMains(false) after it always runs.
    plugin->setMains(true);
    std::int64_t done = 0;
    bool written = true, interrupted = false;
    for (;;)
    {
        long n = 0;
        // read returns the frames it got. Zero or less ends the loop, which is how the end of a
        // file is found.
        if (reader)
            n = reader->read(inPtrs.data(), chunk);
        else
        {
            // At the generated length n becomes 0 and the loop ends, and the last chunk may be
            // short. Channels is 2 here, so both pointers exist.
            n = static_cast<long>(std::min<std::int64_t>(chunk, frames - done));
            signal.generate(inPtrs[0], inPtrs[1], n);
        }
        if (n <= 0)
            break;
        for (int c = 0; c < channels; ++c)
            inLevels[static_cast<std::size_t>(c)].add(inPtrs[static_cast<std::size_t>(c)], n);
        // The same channel count serves input and output, matching the equal arrangement asked for
        // above.
        plugin->process(inPtrs.data(), channels, outPtrs.data(), channels, n);
        plugin->calls().clear(); // the calls of every block would add up
        for (int c = 0; c < channels; ++c)
            outLevels[static_cast<std::size_t>(c)].add(outPtrs[static_cast<std::size_t>(c)], n);
        // A failed write stops reading, and the writer is still closed below.
        if (!writer->write(outPtrs.data(), n))
        {
            written = false;
            break;
        }
        done += n;
        progress.update(done);
        // The stop is checked after each written chunk, so at most one chunk passes between a
        // signal and the end.
        if (stopRequested())
        {
            interrupted = true;
            break;
        }
    }
    plugin->setMains(false);
    progress.finish();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();

    std::string closeError;
    // The writer is closed before any report, even after an interrupt or a failed write. A close
    // error takes the place of the generic text in the message.
    const bool closed = writer->close(closeError);
    // An interrupt outranks a write failure and returns 128 plus the signal's number. Both early
    // returns skip completeOutputs.
    if (interrupted)
        return report(stopStatus(), "interrupted; " + o.output + " is not written");
    if (!written || !closed)
        return report(runError, "cannot write " + o.output + ": " +
                                    (closeError.empty() ? "the write failed" : closeError) + "; it is not written");

    // A file that ended early gives only a warning. The frames > 0 test skips files whose header
    // gives no length.
    if (reader && frames > 0 && done < frames)
        std::fprintf(stderr, "velmo-host: warning: %s ended after %lld of the %lld frames its header gives\n",
            o.input.c_str(), static_cast<long long>(done), static_cast<long long>(frames));
    printLevels("input levels:", inLevels);
    printLevels("output levels:", outLevels);

    // Totals the NaN and infinite samples over all output channels.
    std::int64_t nonFinite = 0;
    for (const LevelMeter& m : outLevels)
        nonFinite += m.nonFinite();
    if (nonFinite > 0)
        std::fprintf(stderr, "velmo-host: warning: %lld output samples are not numbers (NaN or infinite)\n",
            static_cast<long long>(nonFinite));
    if (writer->clippedSamples() > 0)
        std::fprintf(stderr,
            "velmo-host: warning: %lld output samples were beyond full scale and are clipped in %s (%s); "
            "lower Gain, or write float samples to keep them\n",
            static_cast<long long>(writer->clippedSamples()), o.output.c_str(), subtypeName(format.subtype).c_str());
    // Speed is audio seconds over wall seconds: 176400 frames at 44100 Hz in 0.5 s prints 4.00 s
    // and 8x. A zero time prints 0.
    if (o.stats)
        std::printf("stats: %.2f s of audio in %.2f s (%.0fx real time), peak memory %.1f MB\n",
            static_cast<double>(done) / rate, seconds, seconds > 0.0 ? static_cast<double>(done) / rate / seconds : 0.0,
            static_cast<double>(peakResidentBytes()) / 1e6);
    // completeOutputs receives the plug-in, the state file and the audio output, and its status
    // becomes the command's.
    return completeOutputs(*plugin, stateFile, &output);
}
} // namespace velmohost
