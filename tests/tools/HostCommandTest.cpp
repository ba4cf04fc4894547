// The velmo-host command against the built plug-in: help, rendering files
// in every format this build writes, state files, a long render's memory,
// and its answers to bad command lines.
#include "tests/support/RunProgram.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/TestSignals.h"
#include "tools/AudioFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using velmohost::Audio;
using velmohost::extensionOf;

// The exit status and the combined output of one velmo-host run; status stays -1 only if run never
// fills it.
struct Result
{
    int status = -1;
    std::string output; // standard output and error together
};

// Runs velmo-host with each element as one argument, so a word holding spaces reaches the program
// whole, which the string overload cannot do without quotes.
Result run(const std::vector<std::string>& arguments)
{
    std::vector<std::string> command{VELMO_HOST_PATH};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const testsupport::ProgramResult r = testsupport::runProgram(command);
    // Line ends as written on Linux (a Windows program writes \r\n).
    std::string output;
    // Every '\r' is dropped, not only those before '\n', so expected fragments can be written with
    // plain "\n" on every platform.
    for (char c : r.output)
        if (c != '\r')
            output += c;
    return {r.status, output};
}

// Runs velmo-host with the arguments split at spaces.
Result run(const std::string& arguments)
{
    // An empty string splits into no words, so run("") starts velmo-host with no arguments at all,
    // which the "no command given" case depends on.
    return run(testsupport::splitWords(arguments));
}

// Reads the whole file as raw bytes; a file that cannot be opened yields an empty string rather
// than an error.
std::string bytesOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// The built plug-in's path, which the build defines; every command below names it as PLUGIN.
const std::string plugin = VELMO_PLUGIN_PATH;

// Cases that need an optional codec ask this first, so a build whose audio library lacks that
// codec skips them instead of failing.
bool writable(const std::string& extension)
{
    const auto list = velmohost::writableExtensions();
    return std::find(list.begin(), list.end(), extension) != list.end();
}

// Each test gets its own temporary folder, and every path it passes to velmo-host is built through
// file() inside that folder.
class HostCommand : public ::testing::Test
{
protected:
    std::string file(const std::string& name) const { return dir.file(name); }

    // A failed read is recorded as a test failure with the library's message, and the default
    // Audio is returned so the test can go on.
    Audio read(const std::string& path)
    {
        Audio audio;
        std::string error;
        EXPECT_TRUE(velmohost::readAudio(path, audio, error)) << error;
        return audio;
    }

    // On failure this returns a default FileFormat, so callers comparing code() or describe() see
    // a mismatch instead of dereferencing a null reader.
    velmohost::FileFormat formatOf(const std::string& path)
    {
        std::string error;
        auto reader = velmohost::AudioReader::open(path, error);
        EXPECT_TRUE(reader) << error;
        return reader ? reader->format() : velmohost::FileFormat{};
    }

    // Half a second of the test signal in the given format (--format name).
    std::string writeInput(const std::string& name, const std::string& format, double rate = 44100.0, int channels = 2)
    {
        Audio audio = velmohost::makeTestSignal(rate, 0.5);
        // Resizing to a larger count copies the first channel into each added one, as for the
        // 3-channel file below, and a count of 1 keeps only the first.
        audio.channels.resize(static_cast<std::size_t>(channels), audio.channels[0]);
        std::string error;
        EXPECT_TRUE(velmohost::writeAudio(file(name), audio, error, format)) << error;
        return file(name);
    }

    void writeBytes(const std::string& name, const std::string& bytes)
    {
        // Truncates any file already there; empty bytes leave an empty file, which the large state
        // file below then grows.
        std::ofstream(file(name), std::ios::binary) << bytes;
    }

    // Every entry of the folder: a file with its size and time of change, a
    // link with its target.
    std::map<std::string, std::string> listing() const
    {
        // Keys are paths relative to the folder, and a regular file's value holds its size and
        // time of last write, so a rewrite that keeps the size still changes the listing.
        std::map<std::string, std::string> entries;
        for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
        {
            const std::string name = entry.path().lexically_relative(dir.path()).string();
            // A link is recorded by its target only, so a write that follows the link shows up
            // under the target's own entry.
            if (entry.is_symlink())
                entries[name] = "link to " + fs::read_symlink(entry.path()).string();
            else if (entry.is_regular_file())
                entries[name] = std::to_string(entry.file_size()) + " bytes, changed at " +
                                std::to_string(entry.last_write_time().time_since_epoch().count());
            else
                entries[name] = "folder";
        }
        return entries;
    }

    testsupport::TemporaryDirectory dir{"velmo-host-test"};
};

// A state chunk around the text: "VC2!", its length, the text, a zero byte.
std::string chunk(const std::string& text)
{
    // For example, the 28-byte text <Velmo_SETTINGS Gain="0.3"/> gives "VC2!", the bytes 28, 0, 0,
    // 0 with the least significant first, the text, and one zero byte that the length does not
    // count.
    const auto n = static_cast<std::uint32_t>(text.size());
    std::string bytes = "VC2!";
    for (int i = 0; i < 4; ++i)
        bytes += static_cast<char>((n >> (8 * i)) & 0xff);
    return bytes + text + std::string(1, '\0');
}
} // namespace

TEST_F(HostCommand, InfoShowsTheIdentityAndTheParametersWithTheirTexts)
{
    // Each fragment below must appear exactly as written, column spacing included, so any change
    // to the layout of info's output breaks this test.
    const Result r = run("info " + plugin);
    EXPECT_EQ(r.status, 0) << r.output;
    for (const char* line : {"'Vlmo'", "Velmo", "Tallowick", "flags:          0x231", "editor:         450 x 480",
             "bypass                 1", "  0  Gain     0.5  (\"0.50\")  from \"0.00\" at 0 to \"1.00\" at 1",
             "  1  Punch    0  (\"0.00\")", "  2  Color    0  (\"0.00\")"})
        EXPECT_TRUE(contains(r.output, line)) << line << "\n" << r.output;
}

TEST_F(HostCommand, HelpListsEveryCommandEveryOptionAndAnExample)
{
    // Each command with the options its own help must list; info is given none, since its help is
    // checked only for the common lines.
    const std::vector<std::pair<std::string, std::vector<std::string>>> commands = {
        {"info", {}},
        {"render", {"-i, --input FILE", "-o, --output FILE", "-p, --param NAME=VALUE", "--format NAME", "--rate HZ",
                       "--block N", "--seconds S", "--load-state FILE", "--save-state FILE", "--bypass",
                       "--no-progress", "--stats"}},
        {"state", {"-p, --param NAME=VALUE", "--load-state FILE", "--save-state FILE"}},
        {"editor", {"-p, --param NAME=VALUE", "--rate HZ", "--block N", "--seconds S", "--load-state FILE",
                       "--save-state FILE", "--play"}},
    };

    // The three spellings of the general help must each succeed and name every command with its
    // PLUGIN argument.
    for (const char* tool : {"--help", "-h", "help"})
    {
        const Result r = run(tool);
        EXPECT_EQ(r.status, 0) << tool << "\n" << r.output;
        for (const auto& [name, options] : commands)
            EXPECT_TRUE(contains(r.output, "velmo-host " + name + " PLUGIN")) << tool << ": " << name;
        EXPECT_TRUE(contains(r.output, "examples:\n  velmo-host ")) << r.output;
    }

    for (const auto& [name, options] : commands)
        for (const std::string& arguments : {name + " --help", "help " + name, name + " " + plugin + " -p Gain=9 -h"})
        {
            const Result r = run(arguments);
            EXPECT_EQ(r.status, 0) << arguments << "\n" << r.output;
            EXPECT_TRUE(contains(r.output, "usage: velmo-host " + name + " PLUGIN")) << arguments;
            EXPECT_TRUE(contains(r.output, "-h, --help")) << arguments;
            EXPECT_TRUE(contains(r.output, "\nexample")) << arguments;
            for (const std::string& option : options)
                EXPECT_TRUE(contains(r.output, option)) << arguments << ": " << option << "\n" << r.output;
        }

    // render's help lists the output formats of this build.
    const Result r = run("render --help");
    // Requiring a space or a newline after the extension keeps ".aif" from being found inside
    // ".aiff".
    for (const std::string& ext : velmohost::writableExtensions())
        EXPECT_TRUE(contains(r.output, "." + ext + " ") || contains(r.output, "." + ext + "\n")) << ext;

    const Result version = run("--version");
    EXPECT_EQ(version.status, 0);
    // rfind from position 0 returning 0 is a starts-with test: the version output must begin with
    // "velmo-host 1.".
    EXPECT_EQ(version.output.rfind("velmo-host 1.", 0), 0u) << version.output;
}

// Each bad command line or file ends with its status (2: the command line,
// 1: at run time) and a message that says what is wrong, and writes nothing:
// no file in the folder is made, changed or removed, also where an output
// names an input or another output through "..", a link or a hard link.
TEST_F(HostCommand, BadCommandLinesEndWithTheirStatusAndMessageAndWriteNothing)
{
    // Files the cases name: a 16-bit input, a 3-channel input for the channel check, a valid state
    // chunk, and an existing .opus output that must survive.
    const std::string in = writeInput("in.wav", "16");
    const std::string out = file("out.wav");
    writeInput("three.wav", "16", 44100.0, 3);
    writeBytes("in.chunk", chunk("<Velmo_SETTINGS Gain=\"0.3\"/>"));
    writeBytes("previous.opus", "the render before");
    fs::create_directory(file("sub"));
    // sub/../ names the test folder by a second path, so up + "in.wav" is the same file as in
    // without being the same string.
    const std::string up = file("sub") + "/../";
    // The plug-in as an output: a copy of it, which it must not overwrite.
    const std::string pluginCopy = file("copy" + fs::path(plugin).extension().string());
    fs::copy_file(plugin, pluginCopy);
    // A state file far larger than a chunk, without its bytes on disk.
    writeBytes("large.chunk", "");
    // 17 << 20 is 17 × 1048576 = 17825792 bytes, one mebibyte over the 16777216 the expected
    // message gives as a state file's largest size.
    fs::resize_file(file("large.chunk"), 17u << 20);

    struct Case
    {
        int status;
        std::string arguments;
        std::vector<std::string> fragments;
    };
    // Each case needs its status, every fragment, the "velmo-host: " prefix and an unchanged
    // listing, all checked in the loop after the table.
    std::vector<Case> cases = {
        {2, "", {"no command given", "info, render, state, editor and bench"}},
        {2, "frobnicate " + plugin, {"unknown command frobnicate", "info, render, state, editor and bench"}},
        {2, "-p Gain=0.5 render " + plugin, {"the command comes first"}},
        {2, "render", {"render needs PLUGIN"}},
        {2, "render " + plugin + " extra", {"unexpected argument extra"}},
        {2, "render " + plugin + " --frobnicate", {"unknown option --frobnicate"}},
        {2, "render " + plugin + " --play", {"render does not take --play"}},
        {2, "state " + plugin + " --bypass", {"state does not take --bypass"}},
        {2, "render " + plugin + " --block 0", {"--block 0", "1 to 65536"}},
        {2, "render " + plugin + " --block 1.5", {"--block 1.5", "whole number"}},
        {2, "render " + plugin + " --block", {"--block needs a value"}},
        {2, "render " + plugin + " --rate fast", {"--rate fast", "whole number of hertz"}},
        {2, "render " + plugin + " --rate 48000 --rate 44100", {"--rate is given twice"}},
        {2, "render " + plugin + " --bypass=yes", {"--bypass takes no value"}},
        // Lengths: from a thousandth of a second to a day; bench's as its memory allows.
        {2, "render " + plugin + " -o " + out + " --seconds -1", {"--seconds -1", "from 0.001 to 86400 seconds"}},
        {2, "render " + plugin + " -o " + out + " --seconds 0", {"--seconds 0", "from 0.001 to 86400 seconds"}},
        {2, "render " + plugin + " -o " + out + " --seconds 1e300", {"--seconds 1e300", "from 0.001 to 86400"}},
        {2, "render " + plugin + " -o " + out + " --seconds nan", {"\"nan\" is not a number"}},
        {2, "bench " + plugin + " --seconds 0", {"--seconds 0", "from 0.001 to 86400 seconds"}},
        {2, "bench " + plugin + " --seconds 1e9", {"--seconds 1e9", "from 0.001 to 86400 seconds"}},
        {2, "bench " + plugin + " --seconds 86400", {"bench holds its signal in memory, at most 380 s at 44100 Hz"}},
        {2, "editor " + plugin + " --seconds 0", {"--seconds 0", "from 0.001 to 86400 seconds"}},
        // Parameter values: numbers from 0 to 1, named in the message.
        {2, "render " + plugin + " -p Punch", {"-p Punch", "NAME=VALUE"}},
        {2, "render " + plugin + " -p Gain=abc",
            {"-p Gain=abc", "\"abc\" is not a number", "Gain takes a number from 0 to 1"}},
        {2, "render " + plugin + " -p Punch=nan", {"-p Punch=nan", "\"nan\" is not a number"}},
        {2, "render " + plugin + " -p Punch=inf", {"-p Punch=inf", "\"inf\" is not a number"}},
        {2, "render " + plugin + " -p Gain=5", {"-p Gain=5", "5 is outside 0 to 1"}},
        {2, "render " + plugin + " -p Gain=-1", {"-p Gain=-1", "-1 is outside 0 to 1"}},
        {2, "render " + plugin + " -p Gain=0.5x", {"\"0.5x\" is not a number"}},
        {2, "state " + plugin + " -p Volume=0.5",
            {"no parameter \"Volume\"", "Gain, Punch and Color (or their numbers 0 to 2)"}},
        {2, "state " + plugin + " -p 3=0.5", {"no parameter \"3\""}},
        // Output formats: by extension, among those the library writes.
        {2, "render " + plugin + " -o " + file("x.mp4"),
            {"cannot write .mp4 files", "the audio library writes", ".wav"}},
        {2, "render " + plugin + " -o " + file("noextension"), {"has no extension", ".aiff"}},
        {2, "render " + plugin + " -o " + out + " --format 12", {"--format 12: no such sample format", "16, 24"}},
        {2, "render " + plugin + " -o " + file("x.voc") + " --format float",
            {".voc files cannot hold 32-bit float", "16"}},
        // Sample rates: a file renders at its own.
        {2, "render " + plugin + " -i " + in + " -o " + out + " --rate 48000",
            {"--rate 48000 does not match", "44100 Hz"}},
        {2, "render " + plugin + " -i " + in + " -o " + out + " --seconds 2", {"--seconds", "does not apply to -i"}},
        // No output is an input or another output, whatever the path.
        {2, "render " + plugin + " -i " + in + " -o " + in, {"-o " + in + " is the same file as -i " + in}},
        {2, "render " + plugin + " -i " + in + " -o " + up + "in.wav", {"is the same file as -i " + in}},
        {2, "render " + plugin + " -i " + in + " -o " + out + " --save-state " + in,
            {"--save-state " + in + " is the same file as -i " + in, "name another"}},
        {2, "render " + plugin + " -i " + in + " -o " + out + " --save-state " + up + "out.wav",
            {"--save-state " + up + "out.wav is the same file as -o " + out}},
        {2,
            "render " + plugin + " -o " + out + " --load-state " + file("in.chunk") + " --save-state " + up +
                "in.chunk",
            {"is the same file as --load-state"}},
        {2, "state " + plugin + " --load-state " + file("in.chunk") + " --save-state " + file("in.chunk"),
            {"--save-state " + file("in.chunk") + " is the same file as --load-state"}},
        {2, "state " + pluginCopy + " --save-state " + pluginCopy, {"is the same file as the plug-in " + pluginCopy}},
        {2, "state " + plugin + " --save-state " + file("sub"), {"--save-state " + file("sub") + " is a folder"}},
        // At run time: the plug-in, the input, the folder of the output, the state file.
        {1, "info " + file("nothing.so"), {"cannot load"}},
        {1, "render " + file("nothing.so") + " -o " + out, {"cannot load"}},
        {1, "render " + plugin + " -i " + file("nothing.wav") + " -o " + out, {"cannot read"}},
        {1, "render " + plugin + " -i " + file("three.wav") + " -o " + out, {"has 3 channels"}},
        {1, "render " + plugin + " -o " + file("no/such/folder/o.wav"), {"cannot write"}},
        {1, "render " + plugin + " -o " + out + " --save-state " + file("no/such/folder/o.chunk"), {"cannot write"}},
        {1, "state " + plugin + " --load-state " + file("nothing.chunk"), {"cannot read the state file"}},
        {1, "state " + plugin + " --load-state " + file("sub"), {file("sub") + " is a folder, not a state file"}},
        {1, "render " + plugin + " -o " + out + " --load-state " + file("large.chunk"),
            {"large.chunk holds 17825792 bytes; a state file holds at most 16777216 bytes"}},
    };
    // What this system and this build's library offer.
    std::error_code error;
    // The error_code overload reports failure without throwing, so the link cases are added only
    // where this system lets the test make a link.
    fs::create_symlink(in, file("link.wav"), error);
    if (!error)
    {
        cases.push_back({2, "render " + plugin + " -i " + in + " -o " + file("link.wav"), {"is the same file as -i"}});
        cases.push_back({2, "state " + plugin + " --save-state " + file("link.wav") + " --load-state " + in,
            {"is the same file as --load-state"}});
    }
    // On success the call clears error, so the earlier symlink result does not carry over into
    // this check.
    fs::create_hard_link(in, file("hard.wav"), error);
    if (!error)
        cases.push_back({2, "render " + plugin + " -i " + in + " -o " + file("hard.wav"), {"is the same file as -i"}});
    // /dev/zero yields zero bytes without end; the expected message shows the host rejects it for
    // its missing "VC2!" start.
    if (fs::exists("/dev/zero"))
        cases.push_back({1, "state " + plugin + " --load-state /dev/zero", {"does not start with \"VC2!\""}});
    // These cases run only where the build writes the codec; their fragments quote the rate rules
    // each encoder's check reports.
    if (writable("opus"))
        cases.push_back({2, "render " + plugin + " -i " + in + " -o " + file("previous.opus"),
            {".opus files cannot hold 2 channels at 44100 Hz", "Opus only supports sample rates of 8000"}});
    if (writable("mp3"))
        cases.push_back({2, "render " + plugin + " --rate 96000 -o " + file("x.mp3"),
            {".mp3 files cannot hold 2 channels at 96000 Hz", "44100, and 48000"}});
    if (writable("ogg"))
        cases.push_back({2, "render " + plugin + " --rate 384000 -o " + file("x.ogg"),
            {".ogg files cannot hold 2 channels at 384000 Hz: its encoder takes no samples at this rate"}});
    if (writable("flac"))
        cases.push_back({2, "render " + plugin + " --rate 768000 -o " + file("x.flac") + " --format 24",
            {"--format 24: .flac files cannot hold 2 channels at 768000 Hz"}});

    // The listing is taken before every run and compared whole after it, so any file made, removed
    // or written, even with the same size, fails the case.
    for (const Case& c : cases)
    {
        const auto before = listing();
        const Result r = run(c.arguments);
        EXPECT_EQ(r.status, c.status) << c.arguments << "\n" << r.output;
        EXPECT_TRUE(contains(r.output, "velmo-host: ")) << c.arguments;
        for (const std::string& f : c.fragments)
            EXPECT_TRUE(contains(r.output, f)) << c.arguments << ": " << f << "\n" << r.output;
        EXPECT_EQ(listing(), before) << c.arguments;
    }
}

TEST_F(HostCommand, RendersTheGeneratedSignalAtTheRateAsked)
{
    // A render with no -i generates its own signal for the --seconds and --rate asked, here one
    // second, so 48000 frames at 48000 Hz.
    const Result r = run("render " + plugin + " -o " + file("out.wav") + " --seconds 1 --rate 48000 -p Punch=0.5");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(contains(r.output, "generated test signal, 2 channels, 48000 Hz, 1.00 s")) << r.output;
    EXPECT_TRUE(contains(r.output, "output: " + file("out.wav") + ", WAV (Microsoft), 32 bit float")) << r.output;
    EXPECT_TRUE(contains(r.output, "output levels:\n  L  peak")) << r.output;

    const Audio out = read(file("out.wav"));
    EXPECT_EQ(out.sampleRate, 48000.0);
    ASSERT_EQ(out.channels.size(), 2u);
    EXPECT_EQ(out.frames(), 48000);
    // The two output channels must differ, so the render cannot pass by writing one channel twice.
    EXPECT_NE(out.channels[0], out.channels[1]);
    EXPECT_GT(velmohost::levelOf(out.channels[0]).peak, 0.1f);
    EXPECT_LE(velmohost::levelOf(out.channels[0]).peak, 0.999f); // the limiter's ceiling
}

TEST_F(HostCommand, AFileRendersAtItsOwnRateAndBypassLeavesItAsItWas)
{
    // A mono float file at 22050 Hz; half a second gives the 11025 frames checked below.
    const std::string mono = writeInput("mono.wav", "float", 22050.0, 1);

    // --rate 22050 matches the file's own rate, so it is accepted, unlike the --rate 48000 case
    // against a 44100 Hz input.
    Result r = run("render " + plugin + " -i " + mono + " -o " + file("processed.wav") + " -p Gain=0.8 --rate 22050");
    ASSERT_EQ(r.status, 0) << r.output;
    const Audio processed = read(file("processed.wav"));
    ASSERT_EQ(processed.channels.size(), 1u);
    EXPECT_EQ(processed.sampleRate, 22050.0);
    EXPECT_EQ(processed.frames(), 11025);
    EXPECT_NE(processed.channels[0], read(mono).channels[0]);

    // With --bypass the samples must come back equal, not merely close.
    r = run("render " + plugin + " -i " + mono + " -o " + file("bypassed.wav") + " --bypass");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(read(file("bypassed.wav")).channels, read(mono).channels);
}

// Every format on the list of this build's library: the output keeps the
// input's samples and their format, bypassed bit for bit.
TEST_F(HostCommand, FormatsRoundTripThroughTheAudioLibrary)
{
    // Pairs of extension and --format name; each pair the build writes is rendered bypassed and
    // processed.
    const std::pair<const char*, const char*> formats[] = {
        {"wav", "16"},
        {"wav", "24"},
        {"wav", "32"},
        {"wav", "float"},
        {"wav", "double"},
        {"wav", "8"},
        {"aiff", "16"},
        {"aiff", "24"},
        {"aif", "float"},
        {"flac", "16"},
        {"flac", "24"},
        {"caf", "24"},
        {"w64", "float"},
        {"au", "16"},
        {"rf64", "24"},
    };
    // Counts the pairs this build writes; at least 10 of the 15 must be tried for the test to
    // pass.
    int tried = 0;
    for (const auto& [ext, format] : formats)
    {
        if (!writable(ext))
            continue;
        ++tried;
        const std::string name = std::string(format) + "." + ext;
        const std::string in = writeInput("in-" + name, format);
        const velmohost::FileFormat inFormat = formatOf(in);

        const std::string bypassed = file("bypassed-" + name);
        Result r = run("render " + plugin + " -i " + in + " -o " + bypassed + " --bypass");
        ASSERT_EQ(r.status, 0) << name << "\n" << r.output;
        // code() identifies the sample format, so the bypassed output must keep the input's format
        // as well as its samples.
        EXPECT_EQ(formatOf(bypassed).code(), inFormat.code()) << name;
        EXPECT_EQ(read(bypassed).channels, read(in).channels) << name;

        const std::string processed = file("processed-" + name);
        // Punch and Color are set, so the processed samples must differ from the input's.
        r = run("render " + plugin + " -i " + in + " -o " + processed + " -p Punch=0.4 -p Color=0.3");
        ASSERT_EQ(r.status, 0) << name << "\n" << r.output;
        EXPECT_EQ(formatOf(processed).code(), inFormat.code()) << name;
        EXPECT_TRUE(contains(r.output, "output: " + processed + ", " + inFormat.describe())) << r.output;
        EXPECT_NE(read(processed).channels, read(in).channels) << name;
    }
    EXPECT_GE(tried, 10);

    // Where the format cannot hold the input's samples it takes its best, and says so.
    const std::string floats = writeInput("floats.wav", "float");
    // FLAC holds no float samples, so the float input must come out as 24-bit PCM with a note
    // naming what was lost.
    if (writable("flac"))
    {
        const Result r = run("render " + plugin + " -i " + floats + " -o " + file("floats.flac"));
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_TRUE(contains(r.output, ".flac files cannot hold the input's 32 bit float samples")) << r.output;
        EXPECT_EQ(formatOf(file("floats.flac")).describe(), "FLAC (Free Lossless Audio Codec), Signed 24 bit PCM");
    }
    // --format chooses: 16-bit samples are whole floats, so none change.
    const std::string ints = writeInput("ints.aiff", "16");
    // --format float overrides the format the output would otherwise take; every 16-bit sample is
    // exactly representable as a float, so the bypassed samples read back equal.
    const Result r =
        run("render " + plugin + " -i " + ints + " -o " + file("ints-float.wav") + " --format float --bypass");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(formatOf(file("ints-float.wav")).describe(), "WAV (Microsoft), 32 bit float");
    EXPECT_EQ(read(file("ints-float.wav")).channels, read(ints).channels);
}

// Float WAV files carry the format chunk that non-PCM formats need: 18
// bytes, ending in an extension size of 0, then a fact chunk. Samples pass
// bit for bit.
// Inputs in any format the library reads render into the outputs asked for:
// samples the output cannot hold become the nearest it can, which render
// names. An output takes the place of the file that was there, through a
// link too, keeping its permissions, with no temporary file left.
TEST_F(HostCommand, AnyInputRendersAndOutputsTakeThePlaceOfWhatWasThere)
{
    // One render from a compressed input into an output whose format and note are both expected.
    struct FileCase
    {
        std::string input; // made by the library, in the codec its extension names
        double rate;
        std::string output;
        std::string format; // of the output
        std::string note;   // empty: none
    };
    // The Opus input is made at 48000 Hz, because, as the earlier case shows, Opus does not take
    // 44100 Hz.
    const FileCase cases[] = {
        {"song.mp3", 44100.0, "song-velmo.wav", "WAV (Microsoft), 32 bit float",
            ".wav files cannot hold the input's MPEG Layer III samples"},
        {"song.mp3", 44100.0, "again.mp3", "MPEG-1/2 Audio, MPEG Layer III", ""},
        {"song.ogg", 44100.0, "song.flac", "FLAC (Free Lossless Audio Codec), Signed 24 bit PCM",
            ".flac files cannot hold the input's Vorbis samples"},
        {"song.opus", 48000.0, "song.aiff", "AIFF (Apple/SGI), 32 bit float",
            ".aiff files cannot hold the input's Opus samples"},
    };
    int tried = 0;
    for (const FileCase& c : cases)
    {
        // A case runs only if the build writes both its input's and its output's codec, and the
        // check after the loop accepts only none or all four.
        if (!writable(extensionOf(c.input)) || !writable(extensionOf(c.output)))
            continue;
        ++tried;
        // song.mp3 serves two cases, so it is written only the first time.
        if (!fs::exists(file(c.input)))
            writeInput(c.input, "", c.rate);
        const Result r = run("render " + plugin + " -i " + file(c.input) + " -o " + file(c.output));
        ASSERT_EQ(r.status, 0) << c.input << " to " << c.output << "\n" << r.output;
        EXPECT_EQ(formatOf(file(c.output)).describe(), c.format) << c.output;
        // A note must appear exactly when the case expects one, and then it must contain the
        // expected text.
        EXPECT_EQ(contains(r.output, "cannot hold the input's"), !c.note.empty()) << r.output;
        EXPECT_TRUE(c.note.empty() || contains(r.output, c.note)) << r.output;
        // Frame counts need only agree within 2048, since the compressed inputs may not keep an
        // exact count of frames.
        EXPECT_NEAR(read(file(c.output)).frames(), read(file(c.input)).frames(), 2048) << c.output;
    }
    EXPECT_TRUE(tried == 0 || tried == 4) << "the library writes some of MP3, Vorbis, Opus and FLAC";

    // Files that were there: the render and the state replace them whole.
    const std::string in = writeInput("in.wav", "16");
    writeBytes("old.wav", "the render before");
    writeBytes("old.chunk", "the state before");
    // Owner read and write plus group read; the render must leave the replaced output with these
    // same permissions.
    const auto mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    fs::permissions(file("old.wav"), mode);
    const fs::perms permissions = fs::status(file("old.wav")).permissions();
    Result r = run("render " + plugin + " -i " + in + " -o " + file("old.wav") + " --save-state " + file("old.chunk"));
    ASSERT_EQ(r.status, 0) << r.output;
    // 22050 frames is the half second at 44100 Hz that writeInput makes, so the old text file was
    // replaced by the whole render.
    EXPECT_EQ(read(file("old.wav")).frames(), 22050);
    EXPECT_EQ(fs::status(file("old.wav")).permissions(), permissions);
    EXPECT_EQ(bytesOf(file("old.chunk")).substr(0, 4), "VC2!");

    std::error_code error;
    writeBytes("target.wav", "the render before");
    // The link's target is relative, so it resolves to target.wav in the same folder; the render
    // must write through the link and leave the link itself in place.
    fs::create_symlink("target.wav", file("link.wav"), error);
    if (!error)
    {
        r = run("render " + plugin + " -i " + in + " -o " + file("link.wav") + " --bypass");
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_TRUE(fs::is_symlink(file("link.wav")));
        EXPECT_EQ(read(file("target.wav")).channels, read(in).channels);
    }

    // Any entry whose path contains ".part" anywhere is taken as a temporary file left by a
    // render.
    for (const auto& [name, entry] : listing())
        EXPECT_EQ(name.find(".part"), std::string::npos) << name << " is left";
}

TEST_F(HostCommand, FloatWavFilesHaveAFullFormatChunkAndKeepEveryBit)
{
    const Result r = run("render " + plugin + " --seconds 0.25 -o " + file("float.wav"));
    ASSERT_EQ(r.status, 0) << r.output;
    const std::string bytes = bytesOf(file("float.wav"));
    // The checks read up to offset 58: RIFF header 12 bytes, format chunk 8 + 18 ending at 38,
    // fact chunk 8 + 4 ending at 50, then the 8-byte data header; more than 58 bytes means samples
    // follow.
    ASSERT_GT(bytes.size(), 58u);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(bytes.substr(16, 4), std::string("\x12\0\0\0", 4)); // 18 bytes
    EXPECT_EQ(bytes.substr(20, 2), std::string("\x03\0", 2));     // IEEE float
    EXPECT_EQ(bytes.substr(36, 2), std::string("\0\0", 2));       // no extension
    EXPECT_EQ(bytes.substr(38, 4), "fact");
    EXPECT_EQ(bytes.substr(50, 4), "data");
    // The RIFF size is a little-endian 32-bit value at bytes 4 to 7, assembled byte by byte so the
    // result does not depend on the machine's byte order.
    const auto riffSize = static_cast<std::size_t>(static_cast<unsigned char>(bytes[4])) |
                          static_cast<std::size_t>(static_cast<unsigned char>(bytes[5])) << 8 |
                          static_cast<std::size_t>(static_cast<unsigned char>(bytes[6])) << 16 |
                          static_cast<std::size_t>(static_cast<unsigned char>(bytes[7])) << 24;
    // The RIFF size counts every byte after its own 8-byte header, so adding 8 must give the whole
    // file's length.
    EXPECT_EQ(riffSize + 8, bytes.size());

    // Bypassed, a float file comes back byte for byte.
    const Result again =
        run("render " + plugin + " -i " + file("float.wav") + " -o " + file("again.wav") + " --bypass");
    ASSERT_EQ(again.status, 0) << again.output;
    // The whole file, headers included, must match, not only the samples.
    EXPECT_EQ(bytesOf(file("again.wav")), bytes);
}

TEST_F(HostCommand, IntegerOutputsWarnWhenSamplesClip)
{
    const std::string in = writeInput("in.wav", "16");
    // Full gain with Punch drives samples past full scale, which a 16-bit output can only clip.
    Result r = run("render " + plugin + " -i " + in + " -o " + file("loud.wav") + " -p Gain=1 -p Punch=0.5");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(contains(r.output, "velmo-host: warning: ")) << r.output;
    EXPECT_TRUE(contains(r.output, "beyond full scale and are clipped in " + file("loud.wav") + " (Signed 16 bit PCM)"))
        << r.output;
    EXPECT_EQ(velmohost::levelOf(read(file("loud.wav")).channels[0]).peak, 1.0f); // -32768

    // Float samples keep what lies beyond full scale, without a warning.
    r = run(
        "render " + plugin + " -i " + in + " -o " + file("loud-float.wav") + " --format float -p Gain=1 -p Punch=0.5");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_FALSE(contains(r.output, "warning")) << r.output;
    // A float output keeps samples beyond 1.0, so the same render must reach a peak above 1.4.
    EXPECT_GT(velmohost::levelOf(read(file("loud-float.wav")).channels[0]).peak, 1.4f);
}

TEST_F(HostCommand, StateFilesCarryTheParameters)
{
    Result r = run("state " + plugin + " --save-state " + file("default.chunk"));
    ASSERT_EQ(r.status, 0) << r.output;
    // The size of the chunk a state with every parameter at its default produces.
    EXPECT_EQ(fs::file_size(file("default.chunk")), 57u);

    // Parameters are named by name, by number ("1" is Punch, as the later render with Punch=0.7
    // confirms) and by a lower-case name.
    r = run("state " + plugin + " -p Gain=0.3 -p 1=0.7 -p color=0.9 --save-state " + file("set.chunk"));
    ASSERT_EQ(r.status, 0) << r.output;

    // Rendering with the saved state sounds exactly like rendering with the values.
    r = run("render " + plugin + " --seconds 0.5 -o " + file("a.wav") + " --load-state " + file("set.chunk"));
    ASSERT_EQ(r.status, 0) << r.output;
    // 0.899999976 is 0.9 stored as a float and printed to nine significant digits, showing the
    // value came from the state file.
    EXPECT_TRUE(contains(r.output, "Color    0.899999976")) << r.output;
    r = run("render " + plugin + " --seconds 0.5 -o " + file("b.wav") + " -p Gain=0.3 -p Punch=0.7 -p Color=0.9");
    ASSERT_EQ(r.status, 0) << r.output;
    // The samples must be identical, not merely close, to a render given the same values on the
    // command line.
    EXPECT_EQ(read(file("a.wav")).channels, read(file("b.wav")).channels);

    // Chunks written by hand are taken too, even when they change nothing.
    writeBytes("hand.chunk", chunk("<velmo_settings Gain=\"0.25\"/>"));
    r = run("state " + plugin + " --load-state " + file("hand.chunk"));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(contains(r.output, "Gain     0.25  (\"0.25\")")) << r.output;
    // These values equal the defaults info reports (Gain 0.5, Punch 0, Color 0), so the chunk
    // changes nothing and must still succeed.
    writeBytes("same.chunk", chunk("<Velmo_SETTINGS Gain=\"0.5\" Punch=\"0\" Color=\"0.0\"/>"));
    r = run("state " + plugin + " --load-state " + file("same.chunk"));
    EXPECT_EQ(r.status, 0) << r.output;
}

TEST_F(HostCommand, StateFilesThatAreNotVelmoChunksOrThatThePluginRejectsFail)
{
    // Each bad state file with a fragment of its message; the fourth keeps 20 bytes of a 28-byte
    // text's chunk, so 4 + 4 header bytes leave 12 of text.
    const std::pair<std::string, std::string> cases[] = {
        {"", " is empty"},
        {"hello, world", "is not a Velmo state chunk: it does not start with \"VC2!\""},
        {"VC2!", "is not a Velmo state chunk: it ends after 4 bytes"},
        {chunk("<Velmo_SETTINGS Gain=\"0.3\"/>").substr(0, 20),
            "its length field says 28 bytes of text where the file holds 12"},
        {"VC2!" + std::string("\0\0\0\0", 4) + "x", "its length field says 0"},
        {chunk("Gain=0.3"), "its text is not XML"},
        {chunk("<Other_SETTINGS Gain=\"0.3\"/>"), "the plug-in rejected the state"},
        {chunk("<Velmo_SETTINGS Gain=0.3/>"), "the plug-in rejected the state"},
        {chunk("<Velmo_SETTINGS/>"), "the plug-in rejected the state"},
        {chunk("<Velmo_SETTINGS Gain=\"0.3\" Punch=\"2\"/>"),
            "sets Punch to 2; parameter values are numbers from 0 to 1"},
        {chunk("<Velmo_SETTINGS Gain=\"loud\"/>"),
            "sets Gain to \"loud\", which is not a number; parameter values are numbers from 0 to 1"},
        {chunk("<Velmo_SETTINGS Gain=\"0.5\" Punch=\"0.5dB\"/>"), "sets Punch to \"0.5dB\", which is not a number"},
    };
    int n = 0;
    for (const auto& [bytes, fragment] : cases)
    {
        const std::string name = "bad" + std::to_string(n++) + ".chunk";
        writeBytes(name, bytes);
        // Both state and render must reject the file with status 1 and the same message.
        for (const std::string& command : {"state " + plugin, "render " + plugin + " -o " + file("o.wav")})
        {
            const Result r = run(command + " --load-state " + file(name));
            EXPECT_EQ(r.status, 1) << command << " " << name << "\n" << r.output;
            EXPECT_TRUE(contains(r.output, "velmo-host: ")) << name;
            EXPECT_TRUE(contains(r.output, fragment)) << name << ": " << fragment << "\n" << r.output;
        }
        // The failed render must not leave its output, so the state is rejected before o.wav is
        // made.
        EXPECT_FALSE(fs::exists(file("o.wav"))) << name;
    }
}

// A 10-minute 96 kHz stereo file passes in blocks: the host's peak memory
// is what half a second of the same file takes, and far below the size of
// the file (230 MB in, as much out).
TEST_F(HostCommand, ALongFileRendersInConstantMemory)
{
    constexpr int rate = 96000;
    // Writes the file through an AudioWriter piece by piece, so even the 10-minute input never
    // lies whole in the test's memory.
    auto writeSignal = [&](const std::string& name, std::int64_t frames)
    {
        velmohost::FileFormat format;
        std::string note, error;
        ASSERT_TRUE(velmohost::chooseOutputFormat(file(name), "16", 0, 2, rate, format, note, error)) << error;
        auto writer = velmohost::AudioWriter::open(file(name), format, 2, rate, error);
        ASSERT_TRUE(writer) << error;
        const auto signal = testsignals::programme(2, 48000);
        const float* channels[] = {signal[0].data(), signal[1].data()};
        // Each write passes the same two 48000-sample channels; the last piece is cut to the
        // frames left, so the file holds exactly the frames asked.
        for (std::int64_t done = 0; done < frames; done += 48000)
            ASSERT_TRUE(writer->write(channels, static_cast<long>(std::min<std::int64_t>(48000, frames - done))));
        ASSERT_TRUE(writer->close(error)) << error;
    };
    auto peakMegabytes = [&](const std::string& in, const std::string& out)
    {
        const Result r =
            run({"render", plugin, "-i", file(in), "-o", file(out), "-p", "Punch=0.5", "-p", "Color=0.5", "--stats"});
        EXPECT_EQ(r.status, 0) << r.output;
        const auto at = r.output.find("peak memory ");
        EXPECT_NE(at, std::string::npos) << r.output;
        // 12 is the length of "peak memory ", so stod parses the number after it; a missing line
        // gives 0, which then fails the check that base is above 0.
        return at == std::string::npos ? 0.0 : std::stod(r.output.substr(at + 12));
    };

    // 600 s × 96000 Hz is 57600000 frames; at 16-bit stereo, 4 bytes per frame, that is the 230 MB
    // in the comment above.
    constexpr std::int64_t frames = 600LL * rate;
    writeSignal("short.wav", rate / 2);
    writeSignal("long.wav", frames);
    const double base = peakMegabytes("short.wav", "short-out.wav");
    const double peak = peakMegabytes("long.wav", "long-out.wav");
    std::printf("peak memory: %.1f MB for a 10-minute 96 kHz stereo render, %.1f MB for half a second\n", peak, base);
    EXPECT_GT(base, 0.0);
    // The long render may use at most 8 MB more than half a second of the same file.
    EXPECT_LT(peak, base + 8.0);
    // A fixed ceiling the build defines, in megabytes, beyond the comparison with the short
    // render.
    EXPECT_LT(peak, VELMO_HOST_PEAK_MEMORY_MB);

    std::string error;
    auto out = velmohost::AudioReader::open(file("long-out.wav"), error);
    ASSERT_TRUE(out) << error;
    // The output must hold every input frame at the input's rate, so constant memory was not
    // reached by dropping audio.
    EXPECT_EQ(out->frames(), frames);
    EXPECT_EQ(out->sampleRate(), rate);
}
