// velmo-host: a small command-line VST 2.4 host for trying a plug-in out.
// The commands and options are the tables below; 'velmo-host --help' and
// 'velmo-host COMMAND --help' print them.
#include "tools/AudioFile.h"
#include "tools/CommandLine.h"
#include "tools/HostCommands.h"
#include "tools/StopSignals.h"

#include "resources/VelmoIdentity.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>

using namespace velmohost;

namespace
{
// The whole text as a number; no blanks, no trailing characters.
bool parseNumber(const std::string& text, double& value)
{
    // strtod skips leading blanks by itself, so they are rejected here: " 0.5" fails.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text.front())))
        return false;
    char* end = nullptr;
    // errno is cleared first because strtod sets it only on a range error, and a stale ERANGE
    // would reject a good number.
    errno = 0;
    value = std::strtod(text.c_str(), &end);
    // The *end == 0 test rejects trailing text such as "0.5x", and the ERANGE test rejects values
    // like "1e999". "inf" and "nan" still pass, so callers check isfinite.
    return end != nullptr && *end == 0 && errno != ERANGE;
}

// The text goes through a double, so "48000", "4.8e4" and "512.0" all count as whole. "2.5" or a
// value outside low..high fails, and the negated range test also rejects NaN.
bool parseWhole(const std::string& text, long low, long high, long& value)
{
    double d = 0.0;
    if (!parseNumber(text, d) || !(d >= low && d <= high) || d != std::floor(d))
        return false;
    value = static_cast<long>(d);
    return true;
}

// The range of --seconds.
constexpr double shortestSeconds = 0.001, longestSeconds = 86400.0;

// The quotes make an empty value visible in messages, as "".
std::string quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

bool takeParameter(const std::string& text, HostOptions& o, std::string& error)
{
    const auto eq = text.find('=');
    // A name is needed before the first '=', so "=0.5" and "Gain" both fail. The split is at the
    // first '=', so "Gain=0.5" names Gain with value 0.5.
    if (eq == std::string::npos || eq == 0)
    {
        error = "-p " + text + ": a parameter is given as NAME=VALUE, for example -p Gain=0.5";
        return false;
    }
    const std::string value = text.substr(eq + 1);
    double d = 0.0;
    // An empty value, as in "Gain=", fails parseNumber and is reported as "" is not a number.
    if (!parseNumber(value, d) || !std::isfinite(d))
    {
        error = "-p " + text + ": " + quoted(value) + " is not a number; " + text.substr(0, eq) +
                " takes a number from 0 to 1";
        return false;
    }
    // Both ends of the range are allowed. The negated test would also refuse NaN, though isfinite
    // has already excluded it.
    if (!(d >= 0.0 && d <= 1.0))
    {
        error =
            "-p " + text + ": " + value + " is outside 0 to 1; " + text.substr(0, eq) + " takes a number from 0 to 1";
        return false;
    }
    // Keeps the whole argument for messages, then the name and the value as a float. Repeated -p
    // options are appended in order, duplicates included.
    o.params.push_back({text, text.substr(0, eq), static_cast<float>(d)});
    return true;
}

std::string formatNames()
{
    std::string text;
    // Pads each name to eight characters so the meanings line up: "24" gets six spaces.
    for (const SampleFormatName& f : sampleFormatNames())
        text += "\n  " + std::string(f.name) + std::string(8 - std::string(f.name).size(), ' ') + f.meaning;
    return text;
}

std::string extensions()
{
    std::string text;
    std::size_t column = 0;
    for (const std::string& ext : writableExtensions())
    {
        // A new line starts only once the running width passes 64, so a line can run a little past
        // 64 before it breaks.
        if (column > 64)
        {
            text += "\n";
            column = 0;
        }
        text += (column == 0 ? "" : " ") + ("." + ext);
        // Each extension costs its length plus a dot and a separating space: "wav" adds 5.
        column += ext.size() + 2;
    }
    return text;
}

using Take = std::function<bool(const std::string& value, std::string& error)>;

// The value as it is, into target.
Take textInto(std::string& target)
{
    // target is held by reference, so the options object must outlive the table. main's options
    // lives through cli::run.
    return [&target](const std::string& v, std::string&)
    {
        target = v;
        return true;
    };
}

// An option without a value: sets target to value.
Take flagInto(bool& target, bool value)
{
    return [&target, value](const std::string&, std::string&)
    {
        target = value;
        return true;
    };
}

// A whole number from low to high into target; else "NAME VALUE: rule".
template <typename T>
Take wholeInto(const char* name, long low, long high, T& target, const char* rule)
{
    // The message joins name, value and rule, as in "--block 0: the block size is a whole number
    // from 1 to 65536". Nothing is assigned on failure.
    return [name, low, high, &target, rule](const std::string& v, std::string& e)
    {
        long n = 0;
        if (!parseWhole(v, low, high, n))
        {
            e = std::string(name) + " " + v + ": " + rule;
            return false;
        }
        // The cast converts the checked long into the target's own type, and n is already within
        // low..high.
        target = static_cast<T>(n);
        return true;
    };
}

std::vector<cli::Option> optionTable(HostOptions& o)
{
    using cli::Option;
    // Shared by the numeric options: "inf" and "nan" parse, but they are rejected here as not
    // numbers.
    auto number = [](const std::string& name, const std::string& text, double& value, std::string& error)
    {
        if (parseNumber(text, value) && std::isfinite(value))
            return true;
        error = name + ": " + quoted(text) + " is not a number";
        return false;
    };
    // Each entry gives the short name (empty when there is none), the long name, the value's
    // placeholder (empty for flags), the help, a flag that is true only for -p, and the function
    // that takes the value.
    return {
        {"-i", "--input", "FILE",
            "the audio file to render: mono or stereo, any format libsndfile reads "
            "(without it, a generated stereo test signal of drums, hats and bass)",
            false, textInto(o.input)},
        {"-o", "--output", "FILE", "where the result goes (default velmo-out.wav); its extension names the format",
            false, textInto(o.output)},
        {"-p", "--param", "NAME=VALUE",
            "sets a parameter, by name (any case) or number, to a value from 0 to 1; "
            "give it once for each parameter",
            true, [&o](const std::string& v, std::string& e) { return takeParameter(v, o, e); }},
        {"", "--format", "NAME",
            "the output's samples (default: the input's, where the format holds them):" + formatNames(), false,
            textInto(o.format)},
        {"", "--rate", "HZ",
            "the sample rate of the generated signal (default 44100); with -i only "
            "the file's own rate is allowed",
            false,
            wholeInto("--rate", 1000, 768000, o.rate, "the rate is a whole number of hertz from 1000 to 768000")},
        {"", "--block", "N", "frames per block handed to the plug-in, 1 to 65536 (default 512)", false,
            wholeInto("--block", 1, 65536, o.block, "the block size is a whole number from 1 to 65536")},
        {"", "--seconds", "S", "the length of the generated signal in seconds, 0.001 to 86400 (default 4)", false,
            [&o, number](const std::string& v, std::string& e)
            {
                double s = 0.0;
                if (!number("--seconds", v, s, e))
                    return false;
                // The negated test also refuses NaN. A value of 0, or one above a day, is out of
                // range.
                if (!(s >= shortestSeconds && s <= longestSeconds))
                {
                    e = "--seconds " + v + ": a length is from 0.001 to 86400 seconds (a day)";
                    return false;
                }
                // Once set, render treats --seconds as given, so combining it with -i fails there.
                o.seconds = s;
                return true;
            }},
        {"", "--load-state", "FILE",
            "hands FILE to the plug-in as its state chunk before the parameters are set; "
            "a file that is not a Velmo chunk, or that the plug-in rejects, is an error",
            false, textInto(o.loadState)},
        {"", "--save-state", "FILE", "saves the plug-in's state chunk at the end", false, textInto(o.saveState)},
        {"", "--bypass", "", "switches the host's soft bypass on: the input passes unchanged", false,
            flagInto(o.bypass, true)},
        {"", "--no-progress", "",
            "no progress line (it shows on stderr only when that is a terminal, once a render "
            "has taken a second)",
            false, flagInto(o.progress, false)},
        {"", "--stats", "", "prints the render's speed and the peak memory at the end", false, flagInto(o.stats, true)},
        {"", "--play", "", "processes the test signal in real time while the editor is open", false,
            flagInto(o.play, true)},
        {"", "--runs", "R", "timed passes through each plug-in, 1 to 1000 (default 5)", false,
            wholeInto("--runs", 1, 1000, o.runs, "the number of runs is a whole number from 1 to 1000")},
        {"", "--glide", "N", "changes the --glide-param parameter between 0.25 and 0.75 every N samples", false,
            wholeInto(
                "--glide", 1, 1000000000, o.glideEvery, "the interval is a whole number of samples from 1 upward")},
        {"", "--glide-param", "NAME", "the parameter --glide changes, by name or number (default Color)", false,
            textInto(o.glideParam)},
    };
}

// Runs render's setup without audio. It checks outputs for the plug-in only, opens the state file,
// loads and sets the plug-in, then saves. The parameters print only when all of that succeeded.
int runState(const std::string& pluginPath, const HostOptions& o)
{
    if (const int status = checkOutputs({pluginPath}, o))
        return status;
    OutputFile stateFile;
    if (const int status = openOutput(stateFile, o.saveState))
        return status;
    auto plugin = loadPlugin(pluginPath, o);
    if (!plugin)
        return runError;
    if (const int status = applySettings(*plugin, o))
        return status;
    if (const int status = completeOutputs(*plugin, stateFile))
        return status;
    std::printf("parameters:\n");
    printParameters(*plugin);
    return 0;
}

std::vector<cli::Command> commandTable(HostOptions& o)
{
    // Adapts a one-plug-in command to the argument list cli::run passes by taking its first entry.
    // Each command using it declares the single argument PLUGIN.
    auto with = [&o](int (*command)(const std::string&, const HostOptions&))
    { return [&o, command](const std::vector<std::string>& arguments) { return command(arguments[0], o); }; };
    // All commands share the one HostOptions that the option table fills. bench alone takes every
    // argument as a plug-in path, and only its entry ends with true.
    return {
        {"info", {"PLUGIN"}, "the plug-in's identity, flags, parameters and can-do answers",
            "Loads the plug-in and lists what it tells a host: identity, version, channels, flags, "
            "editor size, each parameter with its value and display text (and the texts at 0 and "
            "at 1), and its answers to the can-do queries.",
            {}, {"velmo-host info build/wrapper/Velmo.so"}, with(runInfo)},
        {"render", {"PLUGIN"}, "renders a file, or a generated test signal, through the plug-in",
            "Reads, processes and writes block by block, so memory stays the same for any length. "
            "A file renders at its own sample rate. The output's format follows its extension; "
            "this build writes:\n" +
                extensions() +
                "\n"
                "The output keeps the input's sample format where its format holds it (--format "
                "chooses another), with a warning when samples beyond full scale had to be clipped. "
                "Prints the input, the settings, the output and the levels; a progress line goes to "
                "stderr when it is a terminal.",
            {{"--input"}, {"--output"}, {"--param"}, {"--format"}, {"--rate"}, {"--block"}, {"--seconds"},
                {"--load-state"}, {"--save-state"}, {"--bypass"}, {"--no-progress"}, {"--stats"}},
            {"velmo-host render build/wrapper/Velmo.so -i song.wav -o song-velmo.wav -p Punch=0.6 -p Gain=0.45",
                "velmo-host render build/wrapper/Velmo.so --seconds 10 --rate 48000 -o test.aiff --format 24"},
            with(runRender)},
        {"state", {"PLUGIN"}, "sets parameters and saves the plug-in's state chunk",
            "Loads a state file and sets parameters as render does, prints the parameters, and "
            "saves the state chunk with --save-state.",
            {{"--param"}, {"--load-state"}, {"--save-state"}},
            {"velmo-host state build/wrapper/Velmo.so -p Gain=0.3 -p Punch=0.5 --save-state loud.chunk"},
            with(runState)},
        {"editor", {"PLUGIN"}, "opens the plug-in's editor in a window of its own",
            "Opens the editor and prints what the plug-in tells the host (automation with the "
            "value and its display text, edit gestures, window sizes) until the window is closed, "
            "--seconds pass, or the program is interrupted; then the parameters, and the state "
            "with --save-state.",
            {{"--param"}, {"--rate", "the sample rate the host reports (default 44100)"}, {"--block"},
                {"--seconds", "how long the window stays open (default: until it is closed)"}, {"--load-state"},
                {"--save-state"}, {"--play"}},
            {"velmo-host editor build/wrapper/Velmo.so --play"}, with(runEditor)},
        {"bench", {"PLUGIN"}, "measures what plug-ins cost, side by side",
            "Runs the same signal (noise and a sweep at about -12 dBFS, two channels) through each "
            "plug-in's replacing process entry: a warm-up pass each, then the timed passes in turn, "
            "so that a change in the machine's speed meets every plug-in alike. Prints the median "
            "thread CPU time per stereo sample and the realtime factor for each.",
            {{"--param", "sets a parameter of each plug-in, by name or number"},
                {"--rate", "the sample rate (default 44100)"}, {"--block"},
                {"--seconds", "the signal's length in seconds (default 30)"}, {"--runs"}, {"--glide"},
                {"--glide-param"}},
            {"velmo-host bench build/wrapper/Velmo.so /usr/lib/vst/3BandEQ-vst.so --runs 3",
                "velmo-host bench build/wrapper/Velmo.so -p Gain=0.5 -p Punch=0.5 -p Color=0.5",
                "velmo-host bench build/wrapper/Velmo.so --glide 1024"},
            [&o](const std::vector<std::string>& plugins) { return runBench(plugins, o); }, true},
    };
}
} // namespace

int main(int argc, char** argv)
{
    // Both tables capture options by reference, so it must live until main returns.
    HostOptions options;
    cli::Tool tool;
    tool.name = "velmo-host";
    tool.version = VelmoIdentity::versionText;
    tool.description = "a small VST 2.4 host for trying a plug-in out";
    tool.notes = "PLUGIN is the plug-in library: Velmo.so on Linux, Velmo.dll on Windows.\n"
                 "Exit status: 0 done, 1 failed (a file or the plug-in), 2 bad command line,\n"
                 "130 or 143 stopped by Ctrl-C (SIGINT) or SIGTERM.";
    tool.options = optionTable(options);
    tool.commands = commandTable(options);
    // Watching starts before cli::run, so a stop during loading or rendering is already caught. A
    // process that has not ended within the grace after a signal is ended by force.
    watchStopSignals();

    // Whatever a command throws ends it with a message, not an abort.
    int status = runError;
    // bad_alloc is caught before std::exception, from which it derives, so running out of memory
    // gets its own message.
    try
    {
        status = cli::run(tool, argc, argv);
    }
    catch (const std::bad_alloc&)
    {
        status = report(runError, "out of memory");
    }
    catch (const std::exception& e)
    {
        status = report(runError, e.what());
    }
    catch (...)
    {
        status = report(runError, "failed with an unknown exception");
    }
    // A command that did not look for the stop and ended within its grace.
    if (stopPending() && status == 0)
        status = report(stopStatus(), "interrupted");
    return status;
}
