/*
 * Reads and writes audio files through libsndfile. Output formats are chosen from the path's
 * extension and an optional sample-format name by testing libsndfile's format check and then
 * actually opening its encoder on a file in memory. chooseOutputFormat and checkLength decide a
 * FileFormat, AudioWriter::open turns it into a writer, write is called per block and close ends
 * it. Float and double WAV bypass libsndfile through a writer that patches its own header at
 * close. A drum-and-bass test signal and a level meter share the file.
 */
#include "tools/AudioFile.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace velmohost
{
namespace
{
//------------------------------------------------------------------------------
// Formats

SF_FORMAT_INFO formatInfo(int command, int index)
{
    // The index goes in info.format and sf_command fills in the name, extension and format code of
    // that entry of the list the command selects.
    SF_FORMAT_INFO info{};
    info.format = index;
    sf_command(nullptr, command, &info, sizeof info);
    return info;
}

// The count of the list a command selects: major formats or subtypes.
int countOf(int command)
{
    int count = 0;
    sf_command(nullptr, command, &count, sizeof count);
    return count;
}

// libsndfile's own check of a format, channels and rate.
bool formatChecks(int format, int channels, int sampleRate)
{
    SF_INFO info{};
    info.format = format;
    info.channels = channels;
    info.samplerate = sampleRate;
    return sf_format_check(&info) != 0;
}

// A file in memory, through libsndfile's virtual I/O.
struct MemoryFile
{
    std::vector<char> bytes;
    sf_count_t position = 0;

    static sf_count_t length(void* self)
    {
        return static_cast<sf_count_t>(static_cast<MemoryFile*>(self)->bytes.size());
    }

    // Position 10 with SEEK_CUR and offset -20 would reach -10, so it answers -1 and leaves the
    // position unchanged. A position past the end is allowed.
    static sf_count_t seek(sf_count_t offset, int whence, void* self)
    {
        auto& m = *static_cast<MemoryFile*>(self);
        const sf_count_t base = whence == SEEK_CUR ? m.position : whence == SEEK_END ? length(self) : 0;
        if (base + offset < 0)
            return -1;
        m.position = base + offset;
        return m.position;
    }

    // Clamps to what is left: 100 bytes, position 90 and count 20 copy 10. A position past the end
    // makes length minus position negative, which max turns into 0.
    static sf_count_t read(void* data, sf_count_t count, void* self)
    {
        auto& m = *static_cast<MemoryFile*>(self);
        const sf_count_t n = std::max<sf_count_t>(0, std::min(count, length(self) - m.position));
        if (n > 0)
            std::memcpy(data, m.bytes.data() + m.position, static_cast<std::size_t>(n));
        m.position += n;
        return n;
    }

    // Resizing fills any gap left by a seek past the end with zero bytes before the data is copied
    // in.
    static sf_count_t write(const void* data, sf_count_t count, void* self)
    {
        auto& m = *static_cast<MemoryFile*>(self);
        if (m.position + count > length(self))
            m.bytes.resize(static_cast<std::size_t>(m.position + count));
        std::memcpy(m.bytes.data() + m.position, data, static_cast<std::size_t>(count));
        m.position += count;
        return count;
    }

    static sf_count_t tell(void* self) { return static_cast<MemoryFile*>(self)->position; }
};

// Empty when libsndfile's encoder takes a format that passes its check;
// else its reason. The check passes combinations that the encoders refuse
// (MPEG samples in a WAV file, Opus at 44100 Hz, Vorbis at 384000 Hz), so
// the encoder is opened on a file in memory and given a frame. Not for
// SD2, which writes its resource fork to a file of its own ("._NAME") even
// then.
std::string encoderProblem(int format, int channels, int sampleRate)
{
    // SD2 is reported as working without an encoder trial, so only libsndfile's check judges it.
    if ((format & SF_FORMAT_TYPEMASK) == SF_FORMAT_SD2)
        return {};
    SF_INFO info{};
    info.format = format;
    info.channels = channels;
    info.samplerate = sampleRate;
    MemoryFile memory;
    SF_VIRTUAL_IO io{MemoryFile::length, MemoryFile::seek, MemoryFile::read, MemoryFile::write, MemoryFile::tell};
    // The trial encoder writes into memory only, and is closed again before the function returns.
    SNDFILE* file = sf_open_virtual(&io, SFM_WRITE, &info, &memory);
    if (file != nullptr)
    {
        // Some encoders (Vorbis) start with the first samples.
        const std::vector<float> silence(static_cast<std::size_t>(channels), 0.0f);
        // Only a frame that is taken in full counts as success.
        const bool takesSamples = sf_writef_float(file, silence.data(), 1) == 1;
        sf_close(file);
        return takesSamples ? std::string() : "its encoder takes no samples at this rate";
    }
    // "Error : Opus only supports sample rates of 8000, ... and 48000."
    std::string reason = sf_strerror(nullptr);
    // "Error : X only supports ... 48000." becomes "X only supports ... 48000", with the prefix
    // and the trailing periods, newlines and spaces removed.
    if (reason.rfind("Error : ", 0) == 0)
        reason.erase(0, 8);
    while (!reason.empty() && (reason.back() == '.' || reason.back() == '\n' || reason.back() == ' '))
        reason.pop_back();
    return reason.empty() ? "the audio library cannot write it" : reason;
}

bool formatWorks(int format, int channels, int sampleRate)
{
    // The encoder is tried only when libsndfile's check has passed.
    return formatChecks(format, channels, sampleRate) && encoderProblem(format, channels, sampleRate).empty();
}

std::vector<int> allSubtypes()
{
    std::vector<int> subtypes;
    const int count = countOf(SFC_GET_FORMAT_SUBTYPE_COUNT);
    for (int i = 0; i < count; ++i)
        subtypes.push_back(formatInfo(SFC_GET_FORMAT_SUBTYPE, i).format);
    return subtypes;
}

// A container is writable when at least one subtype works with it, mono or stereo, at 48000 Hz.
bool isWritable(int major)
{
    for (int subtype : allSubtypes())
        for (int channels : {1, 2})
            if (formatWorks(major | subtype, channels, 48000))
                return true;
    return false;
}

// Extensions people use that are not libsndfile's own names of its formats,
// and the codec each implies.
struct Alias
{
    const char* extension;
    int major;
    int subtype; // 0: the container's choice
};

// These are searched before libsndfile's own list, so an alias wins when both name the same
// extension.
const Alias aliases[] = {
    {"aif", SF_FORMAT_AIFF, 0},
    {"ogg", SF_FORMAT_OGG, SF_FORMAT_VORBIS},
    {"opus", SF_FORMAT_OGG, SF_FORMAT_OPUS},
    {"mp3", SF_FORMAT_MPEG, SF_FORMAT_MPEG_LAYER_III},
};

// The major format for an extension, 0 when this libsndfile cannot write one.
int majorForExtension(const std::string& ext, int& impliedSubtype)
{
    // A match from libsndfile's own list, or no match, leaves the subtype at 0 (the container's
    // choice).
    impliedSubtype = 0;
    for (const Alias& a : aliases)
        if (ext == a.extension && isWritable(a.major))
        {
            impliedSubtype = a.subtype;
            return a.major;
        }
    const int count = countOf(SFC_GET_FORMAT_MAJOR_COUNT);
    for (int i = 0; i < count; ++i)
    {
        const SF_FORMAT_INFO info = formatInfo(SFC_GET_FORMAT_MAJOR, i);
        // The first writable major whose extension matches exactly is taken; ext arrives
        // lowercased from extensionOf.
        if (info.extension != nullptr && ext == info.extension && isWritable(info.format))
            return info.format;
    }
    return 0;
}

// The codec a container is best written with when it holds no plain samples.
int preferredSubtype(int major)
{
    switch (major)
    {
        case SF_FORMAT_OGG:
            return SF_FORMAT_VORBIS;
        case SF_FORMAT_MPEG:
            return SF_FORMAT_MPEG_LAYER_III;
        default:
            return 0;
    }
}

// The plain samples nearest to a coded input's: floats for what a lossy
// codec decodes, integers of the same width for a lossless one; 0 for the
// rest, which take the usual choices.
int nearestPlainSubtype(int subtype)
{
    // ALAC_20 goes up to 24-bit, as there is no 20-bit plain subtype.
    switch (subtype)
    {
        case SF_FORMAT_VORBIS:
        case SF_FORMAT_OPUS:
        case SF_FORMAT_MPEG_LAYER_I:
        case SF_FORMAT_MPEG_LAYER_II:
        case SF_FORMAT_MPEG_LAYER_III:
            return SF_FORMAT_FLOAT;
        case SF_FORMAT_ALAC_16:
            return SF_FORMAT_PCM_16;
        case SF_FORMAT_ALAC_20:
        case SF_FORMAT_ALAC_24:
            return SF_FORMAT_PCM_24;
        case SF_FORMAT_ALAC_32:
            return SF_FORMAT_PCM_32;
        default:
            return 0;
    }
}

struct NamedSubtype
{
    SampleFormatName name;
    // Only the 8-bit name has a second choice: signed first, unsigned when the container refuses
    // signed; 0 ends the pair.
    int subtypes[2]; // the first the container holds is used
};

const std::vector<NamedSubtype>& namedSubtypes()
{
    static const std::vector<NamedSubtype> names = {
        {{"8", "8-bit integer"}, {SF_FORMAT_PCM_S8, SF_FORMAT_PCM_U8}},
        {{"16", "16-bit integer"}, {SF_FORMAT_PCM_16, 0}},
        {{"24", "24-bit integer"}, {SF_FORMAT_PCM_24, 0}},
        {{"32", "32-bit integer"}, {SF_FORMAT_PCM_32, 0}},
        {{"float", "32-bit float"}, {SF_FORMAT_FLOAT, 0}},
        {{"double", "64-bit float"}, {SF_FORMAT_DOUBLE, 0}},
        {{"ulaw", "u-law, 8 bits"}, {SF_FORMAT_ULAW, 0}},
        {{"alaw", "A-law, 8 bits"}, {SF_FORMAT_ALAW, 0}},
    };
    return names;
}

// Each extension gets a leading space and dot, so that extensions a and b give " .a .b", ready to
// follow "writes".
std::string extensionList()
{
    std::string list;
    for (const std::string& ext : writableExtensions())
        list += " ." + ext;
    return list;
}

// Bits of an integer PCM subtype; 0 for every other kind of sample.
int integerBits(int subtype)
{
    switch (subtype)
    {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8:
            return 8;
        case SF_FORMAT_PCM_16:
            return 16;
        case SF_FORMAT_PCM_24:
            return 24;
        case SF_FORMAT_PCM_32:
            return 32;
        default:
            return 0;
    }
}

//------------------------------------------------------------------------------
// Writers

// Any format through libsndfile.
class SndfileWriter : public AudioWriter
{
public:
    // A nonzero bits selects the integer path of write; every other subtype, floats and codecs
    // alike, takes the float path.
    SndfileWriter(SNDFILE* f, const FileFormat& format, int channels)
        : file(f), channelCount(channels), bits(integerBits(format.subtype)), isFloat(format.isFloat())
    {
        // The float path of non-float formats clips instead of wrapping round.
        sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    }

    ~SndfileWriter() override
    {
        if (file != nullptr)
            sf_close(file);
    }

    // Both paths interleave the channels frame by frame into a reused buffer.
    bool write(const float* const* channelData, long frames) override
    {
        const auto samples = static_cast<std::size_t>(frames) * static_cast<std::size_t>(channelCount);
        if (bits > 0)
        {
            // Rounded to the file's own steps and shifted up to 32 bits, which
            // libsndfile shifts down again exactly.
            const double scale = std::ldexp(1.0, bits - 1);
            const double top = scale - 1.0;
            const int shift = 32 - bits;
            ints.resize(samples);
            for (long f = 0; f < frames; ++f)
                for (int c = 0; c < channelCount; ++c)
                {
                    const float x = channelData[c][f];
                    double v = std::isfinite(x) ? std::floor(static_cast<double>(x) * scale + 0.5) : 0.0;
                    // Full scale itself rounds to one step above the top: no clip to speak of.
                    if (v > top || v < -scale)
                    {
                        // Only samples above 1 in magnitude count as clipped, although full scale
                        // is clamped too.
                        clipped += std::fabs(x) > 1.0f ? 1 : 0;
                        v = v > top ? top : -scale;
                    }
                    // The shift is done on an unsigned value, so negative steps keep a defined
                    // shift: -32768 becomes 0x80000000.
                    const auto step = static_cast<std::int64_t>(v);
                    ints[static_cast<std::size_t>(f) * static_cast<std::size_t>(channelCount) +
                         static_cast<std::size_t>(c)] = static_cast<int>(static_cast<std::uint32_t>(step) << shift);
                }
            // Fails unless every frame is taken.
            return sf_writef_int(file, ints.data(), frames) == frames;
        }

        // The float path is used for float formats and for coded or companded ones. For non-float
        // formats, non-finite samples become 0 and samples above 1 in magnitude are counted before
        // libsndfile clips them.
        floats.resize(samples);
        for (long f = 0; f < frames; ++f)
            for (int c = 0; c < channelCount; ++c)
            {
                float x = channelData[c][f];
                if (!isFloat)
                {
                    if (!std::isfinite(x))
                        x = 0.0f;
                    else if (std::fabs(x) > 1.0f)
                        ++clipped;
                }
                floats[static_cast<std::size_t>(f) * static_cast<std::size_t>(channelCount) +
                       static_cast<std::size_t>(c)] = x;
            }
        return sf_writef_float(file, floats.data(), frames) == frames;
    }

    // Clearing the handle keeps the destructor from closing the file a second time; a failing
    // status is turned into libsndfile's text.
    bool close(std::string& error) override
    {
        const int status = sf_close(file);
        file = nullptr;
        if (status != 0)
        {
            error = sf_error_number(status);
            return false;
        }
        return true;
    }

private:
    SNDFILE* file;
    int channelCount;
    int bits;
    bool isFloat;
    std::vector<int> ints;
    std::vector<float> floats;
};

// Float WAV files with the header that the format's rules ask for: a format
// chunk of 18 bytes (with its extension size, 0, as every non-PCM format
// has), a fact chunk, then the samples. libsndfile writes a 16-byte format
// chunk, which sox and other readers warn about.
class FloatWavWriter : public AudioWriter
{
public:
    // RIFF and WAVE take 12 bytes, the fmt header and body 8 + 18, the fact chunk 8 + 4 and the
    // data header 8: 58 bytes in all.
    static constexpr std::uint32_t headerBytes = 12 + 8 + 18 + 8 + 4 + 8;

    FloatWavWriter(std::FILE* f, int channels, int sampleRate, int bytesPerSample)
        : file(f), channelCount(channels), rate(sampleRate), sampleBytes(bytesPerSample)
    {
    }

    ~FloatWavWriter() override
    {
        if (file != nullptr)
            std::fclose(file);
    }

    // This is called once at open with no frames, as a placeholder, and again at close with the
    // final counts. It seeks to the start each time. All fields are little-endian, built from u16
    // and u32.
    bool writeHeader()
    {
        std::vector<unsigned char> h;
        auto text = [&](const char* s) { h.insert(h.end(), s, s + 4); };
        auto u16 = [&](std::uint32_t v)
        {
            h.push_back(static_cast<unsigned char>(v & 0xff));
            h.push_back(static_cast<unsigned char>((v >> 8) & 0xff));
        };
        auto u32 = [&](std::uint32_t v)
        {
            u16(v & 0xffff);
            u16(v >> 16);
        };
        // Stereo float gives a block of 8 bytes; the RIFF size that follows is 50 plus the data
        // bytes.
        const auto blockAlign = static_cast<std::uint32_t>(channelCount * sampleBytes);
        const auto dataBytes = static_cast<std::uint32_t>(framesWritten * blockAlign);
        text("RIFF");
        u32(headerBytes - 8 + dataBytes);
        text("WAVE");
        text("fmt ");
        u32(18);
        u16(3); // IEEE float
        u16(static_cast<std::uint32_t>(channelCount));
        u32(static_cast<std::uint32_t>(rate));
        // The byte rate: 48000 Hz times 8 bytes gives 384000.
        u32(static_cast<std::uint32_t>(rate) * blockAlign);
        u16(blockAlign);
        u16(static_cast<std::uint32_t>(sampleBytes * 8));
        u16(0); // no extension
        text("fact");
        u32(4);
        u32(static_cast<std::uint32_t>(framesWritten));
        text("data");
        u32(dataBytes);
        return std::fseek(file, 0, SEEK_SET) == 0 && std::fwrite(h.data(), 1, h.size(), file) == h.size();
    }

    // The largest frame count whose data still fits with the header under 0xffffffff bytes. Stereo
    // float gives (4294967295 - 58) / 8 = 536870904 frames. A block that would pass it is refused
    // whole, and tooLong makes close report it.
    bool write(const float* const* channelData, long frames) override
    {
        const std::uint64_t limit =
            (0xffffffffull - headerBytes) / static_cast<std::uint64_t>(channelCount * sampleBytes);
        if (framesWritten + static_cast<std::uint64_t>(frames) > limit)
        {
            tooLong = true;
            return false;
        }
        bytes.resize(static_cast<std::size_t>(frames) * static_cast<std::size_t>(channelCount * sampleBytes));
        unsigned char* out = bytes.data();
        for (long f = 0; f < frames; ++f)
            for (int c = 0; c < channelCount; ++c)
            {
                std::uint64_t bits = 0;
                // Float samples are written as their own bits; doubles are the float widened,
                // which is exact. The bytes are written low first, whatever the machine's byte
                // order.
                if (sampleBytes == 4)
                {
                    std::uint32_t b32 = 0;
                    std::memcpy(&b32, &channelData[c][f], 4);
                    bits = b32;
                }
                else
                {
                    const double d = channelData[c][f];
                    std::memcpy(&bits, &d, 8);
                }
                for (int i = 0; i < sampleBytes; ++i)
                    *out++ = static_cast<unsigned char>((bits >> (8 * i)) & 0xff);
            }
        // The count grows before fwrite, so after a failed write the header would count the frames
        // as written.
        framesWritten += static_cast<std::uint64_t>(frames);
        return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    }

    bool close(std::string& error) override
    {
        // The header is rewritten only when nothing was refused and the flush succeeded. fclose
        // runs in every case, as it comes first in the next line. errno holds the reason when the
        // failure came from a call that sets it.
        bool ok = !tooLong && std::fflush(file) == 0 && writeHeader();
        ok = std::fclose(file) == 0 && ok;
        file = nullptr;
        if (!ok)
            error = tooLong ? "a WAV file ends at 4 GB (.w64, .rf64 and .caf hold more)" : std::strerror(errno);
        return ok;
    }

private:
    std::FILE* file;
    int channelCount;
    int rate;
    int sampleBytes;
    std::uint64_t framesWritten = 0;
    bool tooLong = false;
    std::vector<unsigned char> bytes;
};
} // namespace

//------------------------------------------------------------------------------

std::string majorName(int major)
{
    SF_FORMAT_INFO info{};
    info.format = major;
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) == 0 && info.name != nullptr)
        return info.name;
    // Major codes sit in the high bits, so an unnamed SF_FORMAT_WAV (0x010000) would read "format
    // 1".
    return "format " + std::to_string(major >> 16);
}

std::string subtypeName(int subtype)
{
    SF_FORMAT_INFO info{};
    info.format = subtype;
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) == 0 && info.name != nullptr)
        return info.name;
    return "sample format " + std::to_string(subtype);
}

std::string FileFormat::describe() const
{
    return majorName(major) + ", " + subtypeName(subtype);
}

bool FileFormat::isFloat() const
{
    // Only FLOAT and DOUBLE count: codecs that decode to floats still take SndfileWriter's
    // non-float handling.
    return subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE;
}

// An alias can repeat an extension of libsndfile's own list, hence the sort and unique.
std::vector<std::string> writableExtensions()
{
    std::vector<std::string> list;
    const int count = countOf(SFC_GET_FORMAT_MAJOR_COUNT);
    for (int i = 0; i < count; ++i)
    {
        const SF_FORMAT_INFO info = formatInfo(SFC_GET_FORMAT_MAJOR, i);
        if (info.extension != nullptr && isWritable(info.format))
            list.emplace_back(info.extension);
    }
    for (const Alias& a : aliases)
        if (isWritable(a.major))
            list.emplace_back(a.extension);
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    return list;
}

// "dir.v2/out" gives an empty extension because its dot lies before the last separator, as does
// "a." with nothing after its dot. "Mix.WAV" gives "wav".
std::string extensionOf(const std::string& path)
{
    const auto dot = path.rfind('.');
    const auto slash = path.find_last_of("/\\");
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot + 1 == path.size())
        return {};
    std::string ext = path.substr(dot + 1);
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

const std::vector<SampleFormatName>& sampleFormatNames()
{
    // Built once, in the order of namedSubtypes.
    static const std::vector<SampleFormatName> names = []
    {
        std::vector<SampleFormatName> n;
        for (const NamedSubtype& s : namedSubtypes())
            n.push_back(s.name);
        return n;
    }();
    return names;
}

// There are two paths. A --format name picks a subtype from that name's pair, or fails with a
// message saying why. Otherwise a list of candidates is tried in order. Either way major is set
// once the extension is known, even when the call fails.
bool chooseOutputFormat(const std::string& path, const std::string& formatName, int inputSubtype, int channels,
    int sampleRate, FileFormat& format, std::string& note, std::string& error)
{
    note.clear();
    const std::string ext = extensionOf(path);
    if (ext.empty())
    {
        error = "cannot tell the output format: \"" + path + "\" has no extension; the audio library writes" +
                extensionList();
        return false;
    }
    int implied = 0;
    const int major = majorForExtension(ext, implied);
    if (major == 0)
    {
        error = "cannot write ." + ext + " files (\"" + path + "\"); the audio library writes" + extensionList();
        return false;
    }
    format.major = major;
    const std::string files = "." + ext + " files";
    const std::string layout = std::to_string(channels) + " channel" + (channels == 1 ? "" : "s") + " at " +
                               std::to_string(sampleRate) + " Hz";

    // The reason the first candidate that passes libsndfile's check is refused.
    std::string problem;
    // Zero candidates, from a missing implied or nearest subtype, are skipped. problem keeps only
    // the first encoder refusal that follows a passed check.
    auto works = [&](int subtype)
    {
        if (subtype == 0 || !formatChecks(major | subtype, channels, sampleRate))
            return false;
        const std::string why = encoderProblem(major | subtype, channels, sampleRate);
        if (problem.empty())
            problem = why;
        return why.empty();
    };

    // Every name is tried in order, collecting those the container takes for the error message.
    // The requested name returns as soon as one of its subtypes works.
    if (!formatName.empty())
    {
        std::string takes;
        for (const NamedSubtype& s : namedSubtypes())
        {
            int taken = 0;
            for (int subtype : s.subtypes)
                if (taken == 0 && works(subtype))
                    taken = subtype;
            if (taken != 0)
                takes += (takes.empty() ? "" : ", ") + std::string(s.name.name);
            if (formatName == s.name.name && taken != 0)
            {
                format.subtype = taken;
                return true;
            }
        }
        const NamedSubtype* named = nullptr;
        std::string names;
        for (const NamedSubtype& s : namedSubtypes())
        {
            names += (names.empty() ? "" : ", ") + std::string(s.name.name);
            if (formatName == s.name.name)
                named = &s;
        }
        // The message depends on the case: an unknown name; no name works and an encoder gave a
        // reason; no name works and there is no reason, so the container has its own samples; or
        // else the names that do work.
        if (named == nullptr)
            error = "--format " + formatName + ": no such sample format; the names are " + names;
        else if (takes.empty() && !problem.empty())
            error = "--format " + formatName + ": " + files + " cannot hold " + layout + ": " + problem;
        else if (takes.empty())
            error = "--format " + formatName + ": " + files + " have a sample format of their own; leave --format out";
        else
            error = "--format " + formatName + ": " + files + " cannot hold " + named->name.meaning +
                    " samples; for ." + ext + " --format takes " + takes;
        return false;
    }

    // An extension that names a codec (.ogg, .opus, .mp3) has that codec or
    // nothing; else the input's samples, the nearest plain ones, the usual.
    std::vector<int> candidates = {implied};
    if (implied == 0)
    {
        // The input's subtype comes first (float when unknown, as 0), then its nearest plain one,
        // 24-bit, 16-bit, float, the container's codec, then every subtype libsndfile lists.
        // Repeats are simply tried again.
        candidates = {inputSubtype != 0 ? inputSubtype : SF_FORMAT_FLOAT, nearestPlainSubtype(inputSubtype),
            SF_FORMAT_PCM_24, SF_FORMAT_PCM_16, SF_FORMAT_FLOAT, preferredSubtype(major)};
        for (int subtype : allSubtypes())
            candidates.push_back(subtype);
    }
    for (int subtype : candidates)
        if (works(subtype))
        {
            format.subtype = subtype;
            // The note is given only when a known input subtype had to be replaced and the
            // extension implied no codec.
            if (inputSubtype != 0 && subtype != inputSubtype && implied == 0)
                note = files + " cannot hold the input's " + subtypeName(inputSubtype) +
                       " samples; --format chooses another";
            return true;
        }
    error = files + " cannot hold " + layout + (problem.empty() ? "" : ": " + problem);
    return false;
}

// Only WAV, WAVEX and AIFF with a fixed-size subtype are checked; all else passes. 4096 bytes are
// reserved for headers. Stereo 24-bit at 48000 Hz for 5 hours is 864,000,000 frames, or
// 5,184,004,096 bytes, above 4294967295, which reports "5.2 GB".
bool checkLength(const FileFormat& format, int channels, std::int64_t frames, std::string& error)
{
    if (format.major != SF_FORMAT_WAV && format.major != SF_FORMAT_WAVEX && format.major != SF_FORMAT_AIFF)
        return true;
    int bytes = 0;
    switch (format.subtype)
    {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8:
        case SF_FORMAT_ULAW:
        case SF_FORMAT_ALAW:
            bytes = 1;
            break;
        case SF_FORMAT_PCM_16:
            bytes = 2;
            break;
        case SF_FORMAT_PCM_24:
            bytes = 3;
            break;
        case SF_FORMAT_PCM_32:
        case SF_FORMAT_FLOAT:
            bytes = 4;
            break;
        case SF_FORMAT_DOUBLE:
            bytes = 8;
            break;
        default:
            return true;
    }
    // Room for the header and its chunks.
    const double size = static_cast<double>(frames) * channels * bytes + 4096.0;
    if (size <= 4294967295.0)
        return true;
    char gb[32];
    std::snprintf(gb, sizeof gb, "%.1f", size / 1e9);
    error = "the output would be " + std::string(gb) + " GB, and a " + majorName(format.major) +
            " file ends at 4 GB; .w64, .rf64 and .caf files hold more";
    return false;
}

//------------------------------------------------------------------------------

std::unique_ptr<AudioReader> AudioReader::open(const std::string& path, std::string& error)
{
    // info starts zeroed, as libsndfile expects for reading a file that names its own format.
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr)
    {
        error = "cannot read " + path + ": " + sf_strerror(nullptr);
        return nullptr;
    }
    std::unique_ptr<AudioReader> reader(new AudioReader());
    reader->file = file;
    reader->channelCount = info.channels;
    reader->rate = info.samplerate;
    // An unknown length, whether negative or SF_COUNT_MAX, is stored as 0.
    reader->frameCount = info.frames < 0 || info.frames == SF_COUNT_MAX ? 0 : info.frames; // 0: not known
    reader->fileFormat.major = info.format & SF_FORMAT_TYPEMASK;
    reader->fileFormat.subtype = info.format & SF_FORMAT_SUBMASK;
    return reader;
}

AudioReader::~AudioReader()
{
    sf_close(static_cast<SNDFILE*>(file));
}

// Only the frames actually read are spread into channelData; an error or the end of the file gives
// 0.
long AudioReader::read(float* const* channelData, long frames)
{
    const auto channels = static_cast<std::size_t>(channelCount);
    interleaved.resize(static_cast<std::size_t>(frames) * channels);
    const sf_count_t got = sf_readf_float(static_cast<SNDFILE*>(file), interleaved.data(), frames);
    for (sf_count_t f = 0; f < got; ++f)
        for (std::size_t c = 0; c < channels; ++c)
            channelData[c][f] = interleaved[static_cast<std::size_t>(f) * channels + c];
    return got > 0 ? static_cast<long>(got) : 0;
}

std::unique_ptr<AudioWriter> AudioWriter::open(const std::string& path, const FileFormat& format, int channels,
    int sampleRate, std::string& error, const std::string& shownName)
{
    const std::string name = shownName.empty() ? path : shownName;
    // Float and double WAV go to FloatWavWriter, whose placeholder header puts the samples at byte
    // 58. A failed header write leaves the file to the writer's destructor to close.
    if (format.major == SF_FORMAT_WAV && format.isFloat())
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (f == nullptr)
        {
            error = "cannot write " + name + ": " + std::strerror(errno);
            return nullptr;
        }
        auto writer =
            std::make_unique<FloatWavWriter>(f, channels, sampleRate, format.subtype == SF_FORMAT_DOUBLE ? 8 : 4);
        if (!writer->writeHeader())
        {
            error = "cannot write " + name + ": " + std::strerror(errno);
            return nullptr;
        }
        return writer;
    }

    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = format.code();
    // Other formats are checked before the file is created, so a refused layout leaves no file
    // behind.
    if (!sf_format_check(&info))
    {
        error = "cannot write " + name + ": " + format.describe() + " cannot hold " + std::to_string(channels) +
                " channels at " + std::to_string(sampleRate) + " Hz";
        return nullptr;
    }
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr)
    {
        error = "cannot write " + name + ": " + sf_strerror(nullptr);
        return nullptr;
    }
    return std::make_unique<SndfileWriter>(file, format, channels);
}

//------------------------------------------------------------------------------

bool readAudio(const std::string& path, Audio& audio, std::string& error)
{
    // Each channel grows by chunk frames and the read fills the new tail. A short read ends the
    // loop and trims. 100000 frames: the first read gives 65536 and the second 34464, trimmed to
    // 100000. Exactly 65536 frames needs a second read that returns 0.
    auto reader = AudioReader::open(path, error);
    if (!reader)
        return false;
    audio.sampleRate = reader->sampleRate();
    audio.channels.assign(static_cast<std::size_t>(reader->channels()), {});
    constexpr long chunk = 65536;
    std::vector<float*> pointers(audio.channels.size());
    for (long done = 0;;)
    {
        for (std::size_t c = 0; c < audio.channels.size(); ++c)
        {
            audio.channels[c].resize(static_cast<std::size_t>(done + chunk));
            pointers[c] = audio.channels[c].data() + done;
        }
        const long got = reader->read(pointers.data(), chunk);
        done += got;
        if (got < chunk)
        {
            for (auto& channel : audio.channels)
                channel.resize(static_cast<std::size_t>(done));
            return true;
        }
    }
}

bool writeAudio(const std::string& path, const Audio& audio, std::string& error, const std::string& formatName)
{
    const int channels = static_cast<int>(audio.channels.size());
    // The rate is rounded to whole hertz: 44100.4 becomes 44100.
    const int rate = static_cast<int>(std::lround(audio.sampleRate));
    FileFormat format;
    std::string note;
    // channels == 0 is tested first, so chooseOutputFormat is not called and the no-channels
    // message stands. The input subtype is passed as 0, so float is the first candidate; the note
    // is dropped.
    if (channels == 0 || !chooseOutputFormat(path, formatName, 0, channels, rate, format, note, error))
    {
        if (channels == 0)
            error = "cannot write " + path + ": no channels";
        return false;
    }
    auto writer = AudioWriter::open(path, format, channels, rate, error);
    if (!writer)
        return false;
    std::vector<const float*> pointers;
    for (const auto& channel : audio.channels)
        pointers.push_back(channel.data());
    // All frames go in a single write call.
    if (!writer->write(pointers.data(), audio.frames()))
    {
        error = "cannot write " + path + ": incomplete file";
        return false;
    }
    return writer->close(error);
}

//------------------------------------------------------------------------------

TestSignal::TestSignal(double sampleRate) : rate(sampleRate) {}

// position persists across calls, so consecutive blocks continue the same signal. At 120 bpm a
// beat is 0.5 s.
void TestSignal::generate(float* left, float* right, long frames)
{
    constexpr double twoPi = 6.283185307179586;
    constexpr double bpm = 120.0;
    const double beat = 60.0 / bpm;
    static const double bassNotes[] = {55.0, 55.0, 65.41, 73.42, 55.0, 82.41, 73.42, 65.41};

    for (long n = 0; n < frames; ++n, ++position)
    {
        const double t = static_cast<double>(position) / rate;
        const double inBeat = std::fmod(t, beat);
        const double inHalfBeat = std::fmod(t + beat / 2.0, beat);
        // Counts half beats: t = 1.3 s gives step 5, and the eight bass notes repeat every 2 s.
        const auto step = static_cast<std::size_t>(t / (beat / 2.0));

        // Kick: a falling sine with a fast decay, on every beat.
        const double kickFreq = 50.0 + 100.0 * std::exp(-inBeat * 30.0);
        const double kick = std::sin(twoPi * kickFreq * inBeat) * std::exp(-inBeat * 8.0);

        // Hats: bursts of noise between the beats, a little louder on the right.
        noiseState = noiseState * 1664525u + 1013904223u;
        const double noise = static_cast<float>(static_cast<double>(noiseState) / 2147483648.0 - 1.0);
        // inHalfBeat is 0 halfway between beats, so the hats fall off beat.
        const double hat = noise * std::exp(-inHalfBeat * 60.0);

        // Bass: a plucked saw-like tone on every half beat.
        const double freq = bassNotes[step % 8];
        const double inStep = std::fmod(t, beat / 2.0);
        const double phase = std::fmod(freq * t, 1.0);
        const double bass = (2.0 * phase - 1.0) * std::exp(-inStep * 6.0);

        left[n] = static_cast<float>(0.30 * kick + 0.06 * hat + 0.18 * bass);
        right[n] = static_cast<float>(0.30 * kick + 0.10 * hat + 0.12 * bass);
    }
}

Audio makeTestSignal(double sampleRate, double seconds)
{
    // Negative durations give no frames.
    const auto frames = static_cast<std::size_t>(std::max(0.0, seconds * sampleRate));
    Audio audio;
    audio.sampleRate = sampleRate;
    audio.channels.assign(2, std::vector<float>(frames));
    TestSignal(sampleRate).generate(audio.channels[0].data(), audio.channels[1].data(), static_cast<long>(frames));
    return audio;
}

Level levelOf(const std::vector<float>& samples)
{
    LevelMeter meter;
    meter.add(samples.data(), static_cast<long>(samples.size()));
    return meter.level();
}

// Non-finite samples are only counted, and are kept out of the peak and the RMS.
void LevelMeter::add(const float* samples, long n)
{
    for (long i = 0; i < n; ++i)
    {
        const float s = samples[i];
        if (!std::isfinite(s))
        {
            ++nonFiniteCount;
            continue;
        }
        peak = std::max(peak, std::fabs(s));
        sum += static_cast<double>(s) * static_cast<double>(s);
        ++count;
    }
}

Level LevelMeter::level() const
{
    Level level;
    level.peak = peak;
    // With no finite samples the RMS is 0.
    level.rms = count == 0 ? 0.0 : std::sqrt(sum / static_cast<double>(count));
    return level;
}

std::string dbfsText(double linear)
{
    // The negated test also catches NaN along with zero and negatives; 0.5 gives "-6.0 dBFS".
    if (!(linear > 0.0))
        return "-inf dBFS";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f dBFS", 20.0 * std::log10(linear));
    return text;
}
} // namespace velmohost
