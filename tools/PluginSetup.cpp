// Loading the plug-in, state files and parameters, and checking and
// completing the outputs: what every command does around its own work.
#include "tools/CommandLine.h"
#include "tools/HostCommands.h"
#include "tools/StopSignals.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace velmohost
{
namespace
{
namespace fs = std::filesystem;

constexpr char chunkMagic[4] = {'V', 'C', '2', '!'};

// A state chunk is small (Velmo's about 60 bytes): a larger file is not one.
constexpr std::size_t largestStateFile = 16u << 20;

bool hasChunkMagic(const std::vector<std::uint8_t>& chunk)
{
    return chunk.size() >= 4 && std::memcmp(chunk.data(), chunkMagic, 4) == 0;
}

// The length field of a chunk of at least 8 bytes.
std::int32_t lengthField(const std::vector<std::uint8_t>& chunk)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(chunk[4]) | static_cast<std::uint32_t>(chunk[5]) << 8 |
                                     static_cast<std::uint32_t>(chunk[6]) << 16 |
                                     static_cast<std::uint32_t>(chunk[7]) << 24);
}

// The text of a chunk whose length field lies within it.
std::string chunkText(const std::vector<std::uint8_t>& chunk)
{
    return std::string(chunk.begin() + 8, chunk.begin() + 8 + lengthField(chunk));
}

// Reads a state file into bytes; empty when it did, else what is wrong. A
// folder, a file larger than largestStateFile and, when velmoChunk asks for
// Velmo's frame, one without its magic are refused before the rest is read.
std::string readStateFile(const std::string& path, bool velmoChunk, std::vector<std::uint8_t>& bytes)
{
    const std::string tooLarge = "; a state file holds at most " + std::to_string(largestStateFile) + " bytes";
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (fs::is_directory(status))
        return path + " is a folder, not a state file";
    if (fs::is_regular_file(status))
    {
        const std::uintmax_t size = fs::file_size(path, error);
        if (!error && size > largestStateFile)
            return path + " holds " + std::to_string(size) + " bytes" + tooLarge;
    }

    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return "cannot read the state file " + path + ": " + std::strerror(errno);
    bytes.clear();
    std::uint8_t piece[65536];
    bool failed = false;
    for (;;)
    {
        // The magic first, then the rest: a pipe or a device stops there when it is wrong.
        const std::size_t want = bytes.size() < 4 ? 4 - bytes.size() : sizeof piece;
        const std::size_t got = std::fread(piece, 1, want, file);
        bytes.insert(bytes.end(), piece, piece + got);
        if (velmoChunk && bytes.size() >= 4 && !hasChunkMagic(bytes))
            break;
        if (got < want)
        {
            failed = std::ferror(file) != 0;
            break;
        }
        if (bytes.size() > largestStateFile)
        {
            std::fclose(file);
            return path + " holds more than " + std::to_string(largestStateFile) + " bytes" + tooLarge;
        }
    }
    const int why = errno;
    std::fclose(file);
    if (failed)
        return "cannot read the state file " + path + ": " + std::strerror(why);
    return {};
}

// The whole text as a decimal number, blanks around it allowed.
bool isDecimalNumber(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return false;
    const std::string number = text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
    if (number.find_first_not_of("0123456789+-.eE") != std::string::npos)
        return false;
    char* end = nullptr;
    std::strtod(number.c_str(), &end);
    return end == number.c_str() + number.size();
}

// The chunk's element sets the parameters from its first attributes, and
// reads a value that is not a number as 0. Empty when the first count
// attributes are numbers, else "Gain to \"loud\"". Text that is not read
// here (entities, unusual XML) is left to the plug-in.
std::string nonNumericValue(const std::vector<std::uint8_t>& chunk, int count)
{
    const std::string text = chunkText(chunk);
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    std::size_t at = text.find('<');
    if (at == std::string::npos || text.compare(at, 2, "<?") == 0 || text.compare(at, 2, "<!") == 0)
        return {};
    at = text.find_first_of(" \t\r\n/>", at);
    for (int i = 0; i < count && at != std::string::npos; ++i)
    {
        while (at < text.size() && blank(text[at]))
            ++at;
        const auto eq = text.find('=', at);
        if (at >= text.size() || text[at] == '/' || text[at] == '>' || eq == std::string::npos)
            return {};
        std::string name = text.substr(at, eq - at);
        while (!name.empty() && blank(name.back()))
            name.pop_back();
        at = text.find_first_not_of(" \t\r\n", eq + 1);
        if (at == std::string::npos || (text[at] != '"' && text[at] != '\''))
            return {};
        const auto close = text.find(text[at], at + 1);
        if (close == std::string::npos)
            return {};
        const std::string value = text.substr(at + 1, close - at - 1);
        if (value.find('&') == std::string::npos && !isDecimalNumber(value))
            return name + " to \"" + value + "\"";
        at = close + 1;
    }
    return {};
}

// Velmo's chunk is "VC2!", a little-endian 32-bit length L, L bytes of XML
// text and a zero byte. Empty when the frame holds; else what is wrong.
std::string chunkFrameProblem(const std::vector<std::uint8_t>& chunk)
{
    if (!hasChunkMagic(chunk))
        return "it does not start with \"VC2!\"";
    if (chunk.size() < 9)
        return "it ends after " + std::to_string(chunk.size()) + " bytes";
    const std::int32_t length = lengthField(chunk);
    if (length <= 0 || static_cast<std::size_t>(length) > chunk.size() - 8)
        return "its length field says " + std::to_string(length) + " bytes of text where the file holds " +
               std::to_string(chunk.size() - 8);
    const std::string text = chunkText(chunk);
    const auto first = text.find_first_not_of(" \t\r\n");
    const auto last = text.find_last_not_of(" \t\r\n");
    if (text.find('\0') != std::string::npos || first == std::string::npos || text[first] != '<' || text[last] != '>')
        return "its text is not XML";
    return {};
}

std::string parameterList(Plugin& plugin)
{
    const int count = plugin.effect()->numParams;
    std::string names;
    for (int i = 0; i < count; ++i)
        names += (i == 0 ? "" : i + 1 == count ? " and " : ", ") + plugin.parameterName(i).text;
    return names + " (or their numbers 0 to " + std::to_string(count - 1) + ")";
}

int parameterIndex(Plugin& plugin, const std::string& name)
{
    const int count = plugin.effect()->numParams;
    const bool digits = !name.empty() && name.size() < 6 && name.find_first_not_of("0123456789") == std::string::npos;
    if (digits)
    {
        const int index = std::stoi(name);
        return index < count ? index : -1;
    }
    return plugin.findParameter(name);
}

int loadStateFile(Plugin& plugin, const std::string& path)
{
    // A plug-in that writes Velmo chunks is handed only chunks of that frame.
    const std::vector<std::uint8_t> before = plugin.getChunk();
    const bool velmoChunk = hasChunkMagic(before);
    std::vector<std::uint8_t> chunk;
    const std::string unread = readStateFile(path, velmoChunk, chunk);
    if (!unread.empty())
        return report(runError, unread);
    if (chunk.empty())
        return report(runError, path + " is empty, not a state chunk");
    if (velmoChunk)
    {
        const std::string problem = chunkFrameProblem(chunk);
        if (!problem.empty())
            return report(runError, path + " is not a Velmo state chunk: " + problem);
        const std::string setting = nonNumericValue(chunk, plugin.effect()->numParams);
        if (!setting.empty())
            return report(runError, "the state in " + path + " sets " + setting +
                                        ", which is not a number; parameter values are numbers from 0 to 1");
    }

    // The plug-in answers nothing about a chunk it ignores. It took the chunk
    // when its own chunk now reads the same, or has changed, or it reported
    // the values it applied as automation.
    const std::size_t reported = plugin.calls().count(audioMasterAutomate);
    plugin.setChunk(chunk);
    const std::vector<std::uint8_t> after = plugin.getChunk();
    const bool taken = after == chunk || after != before || plugin.calls().count(audioMasterAutomate) > reported;
    if (!taken)
        return report(runError, "the plug-in rejected the state in " + path + "; its parameters are as they were");

    for (VstInt32 i = 0; i < plugin.effect()->numParams; ++i)
    {
        const float v = plugin.getParameter(i);
        if (!(v >= 0.0f && v <= 1.0f))
        {
            char value[32];
            std::snprintf(value, sizeof value, "%.9g", static_cast<double>(v));
            return report(runError, "the state in " + path + " sets " + plugin.parameterName(i).text + " to " + value +
                                        "; parameter values are numbers from 0 to 1");
        }
    }
    return 0;
}
} // namespace

int report(int status, const std::string& message)
{
    std::fprintf(stderr, "velmo-host: %s\n", message.c_str());
    return status;
}

int checkOutputs(const std::vector<std::string>& plugins, const HostOptions& o, const std::string& audioOutput)
{
    std::vector<NamedPath> inputs;
    for (const std::string& p : plugins)
        inputs.push_back({"the plug-in", p});
    inputs.push_back({"-i", o.input});
    inputs.push_back({"--load-state", o.loadState});
    const std::string problem = outputProblem(inputs, {{"-o", audioOutput}, {"--save-state", o.saveState}});
    return problem.empty() ? 0 : report(cli::usageError, problem);
}

int openOutput(OutputFile& file, const std::string& path)
{
    std::string error;
    if (!path.empty() && !file.open(path, error))
        return report(runError, error);
    return 0;
}

std::unique_ptr<Plugin> loadPlugin(const std::string& path, const HostOptions& o, HostSettings settings)
{
    settings.blockSize = o.block;
    if (o.rate)
        settings.sampleRate = *o.rate;
    std::string error;
    auto plugin = Plugin::load(path, error, std::move(settings));
    if (!plugin)
    {
        report(runError, error);
        return nullptr;
    }
    plugin->open();
    return plugin;
}

int applySettings(Plugin& plugin, const HostOptions& o)
{
    if (!o.loadState.empty())
        if (const int status = loadStateFile(plugin, o.loadState))
            return status;

    for (const ParameterSetting& p : o.params)
    {
        const int index = parameterIndex(plugin, p.name);
        if (index < 0)
            return report(cli::usageError,
                "-p " + p.given + ": no parameter \"" + p.name + "\"; the parameters are " + parameterList(plugin));
        plugin.setParameter(index, p.value);
    }
    return 0;
}

int completeOutputs(Plugin& plugin, OutputFile& stateFile, OutputFile* audio)
{
    std::size_t stateBytes = 0;
    if (stateFile.isOpen())
    {
        const auto chunk = plugin.getChunk();
        if (chunk.empty())
            return report(runError, "the plug-in gave no state chunk to save");
        std::FILE* f = std::fopen(stateFile.writePath().c_str(), "wb");
        bool written = f != nullptr && std::fwrite(chunk.data(), 1, chunk.size(), f) == chunk.size();
        int why = errno;
        if (f != nullptr && std::fclose(f) != 0 && written)
        {
            written = false;
            why = errno;
        }
        if (!written)
            return report(runError, "cannot save the state to " + stateFile.path() + ": " + std::strerror(why));
        stateBytes = chunk.size();
    }
    for (OutputFile* file : {audio, &stateFile})
    {
        std::string error;
        if (file != nullptr && file->isOpen() && !file->commit(error))
            return report(stopPending() ? stopStatus() : runError, error);
    }
    if (stateFile.isOpen())
        std::printf("state: %zu bytes saved to %s\n", stateBytes, stateFile.path().c_str());
    return 0;
}

void printParameters(Plugin& plugin)
{
    for (VstInt32 i = 0; i < plugin.effect()->numParams; ++i)
    {
        const std::string label = plugin.parameterLabel(i).text;
        std::printf("  %d  %-8s %.9g  (\"%s\"%s%s)\n", i, plugin.parameterName(i).text.c_str(),
            static_cast<double>(plugin.getParameter(i)), plugin.parameterDisplay(i).text.c_str(),
            label.empty() ? "" : " ", label.c_str());
    }
}
} // namespace velmohost
