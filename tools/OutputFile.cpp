/*
 * Checks that outputs are neither inputs nor each other, and writes each output through a hidden,
 * randomly named temporary file beside its destination that commit renames over it. open follows
 * links to the real destination, checks that an existing file there can be written, and makes the
 * temporary with an exclusive create. commit copies the old file's permissions and renames;
 * discard, run by the destructor and by each open, removes a temporary that was not committed. A
 * temporary is registered with removeOnForcedStop while it exists and released with
 * keepOnForcedStop once renamed or removed.
 */
#include "tools/OutputFile.h"

#include "tools/HostSystem.h"
#include "tools/StopSignals.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <system_error>

namespace velmohost
{
namespace
{
namespace fs = std::filesystem;

// Where a path leads once symbolic links are followed, also a last link that
// points at no file yet: the folder made absolute and without "..".
fs::path destinationOf(const std::string& path)
{
    fs::path p(path);
    std::error_code error;
    // At most 40 links are followed, so a loop of links ends. A relative target counts from the
    // link's folder: out.wav pointing to ../a.wav in /x/y leads to /x/y/../a.wav, which
    // weakly_canonical turns into /x/a.wav.
    for (int links = 0; links < 40 && fs::is_symlink(fs::symlink_status(p, error)); ++links)
    {
        const fs::path target = fs::read_symlink(p, error);
        if (error)
            break;
        p = target.is_absolute() ? target : p.parent_path() / target;
    }
    const fs::path full = fs::weakly_canonical(fs::absolute(p, error), error);
    // When any step failed, the path reached so far is answered as it is.
    return error ? p : full;
}

std::string described(const NamedPath& p)
{
    return p.option + " " + p.path;
}
} // namespace

bool sameFile(const std::string& a, const std::string& b)
{
    std::error_code error;
    const bool aExists = fs::exists(a, error);
    const bool bExists = fs::exists(b, error);
    // Two existing paths are compared as files, so hard links match; two missing ones are compared
    // by place; one existing and one missing never match.
    if (aExists && bExists)
        return fs::equivalent(a, b, error);
    return !aExists && !bExists && destinationOf(a) == destinationOf(b);
}

std::string outputProblem(const std::vector<NamedPath>& inputs, const std::vector<NamedPath>& outputs)
{
    for (std::size_t i = 0; i < outputs.size(); ++i)
    {
        const NamedPath& out = outputs[i];
        if (out.path.empty())
            continue;
        std::error_code error;
        if (fs::is_directory(out.path, error))
            return described(out) + " is a folder; name a file";
        for (const NamedPath& in : inputs)
            if (!in.path.empty() && sameFile(out.path, in.path))
                return described(out) + " is the same file as " + described(in) + "; name another";
        // Each output is compared only with the earlier ones, so each pair is checked once and the
        // earlier one is named in the message.
        for (std::size_t j = 0; j < i; ++j)
            if (!outputs[j].path.empty() && sameFile(out.path, outputs[j].path))
                return described(out) + " is the same file as " + described(outputs[j]) + "; name another";
    }
    return {};
}

OutputFile::~OutputFile()
{
    discard();
}

bool OutputFile::open(const std::string& path, std::string& error)
{
    discard();
    // Here temporary stays empty, so writePath answers the path itself and commit only checks for
    // a stop.
    if (isDeviceOrPipe(path))
    {
        // A device or a pipe takes what comes as it comes.
        name = path;
        return true;
    }
    const fs::path target = destinationOf(path);
    std::error_code code;
    // An error while checking counts as no existing file.
    replaces = fs::exists(target, code);
    if (replaces)
    {
        // A file that cannot be written is not replaced either.
        std::FILE* f = std::fopen(target.string().c_str(), "ab");
        if (f == nullptr)
        {
            error = "cannot write " + path + ": " + std::generic_category().message(errno);
            return false;
        }
        std::fclose(f);
    }

    // The clock and random_device are mixed so that processes started together are unlikely to
    // draw the same names.
    std::mt19937_64 random(static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                           std::random_device()());
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, ".%08llx.part", static_cast<unsigned long long>(random() & 0xffffffffu));
        // For /x/out.wav this gives a name like /x/.out.wav.<8 hex digits>.part, in the same
        // folder, so the rename stays within one file system.
        const fs::path candidate = target.parent_path() / ("." + target.filename().string() + suffix);
        bool exists = false;
        std::string why;
        // Registered first: a forced end right after the file is made removes it.
        removeOnForcedStop(candidate.string());
        if (createNewFile(candidate.string(), exists, why))
        {
            name = path;
            destination = target.string();
            temporary = candidate.string();
            return true;
        }
        // The name is released again; only a taken name leads to another try, at most 100 in all.
        keepOnForcedStop(candidate.string());
        if (!exists)
        {
            error = "cannot write " + path + ": " + why;
            return false;
        }
    }
    error = "cannot write " + path + ": no free name for a temporary file beside it";
    return false;
}

bool OutputFile::commit(std::string& error)
{
    // A pending stop refuses the commit, and the temporary stays until discard removes it.
    if (stopPending())
    {
        error = "interrupted; " + name + " is not written";
        return false;
    }
    if (temporary.empty())
        return true;
    std::error_code code;
    // Replacing keeps the old file's mode; a failure to copy it is ignored.
    if (replaces)
        fs::permissions(temporary, fs::status(destination, code).permissions(), code);
    fs::rename(temporary, destination, code);
    if (code)
    {
        error = "cannot write " + name + ": " + code.message();
        return false;
    }
    // After the rename the name belongs to the destination, so a forced stop must not remove it.
    keepOnForcedStop(temporary);
    temporary.clear();
    return true;
}

void OutputFile::discard()
{
    if (!temporary.empty())
    {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        keepOnForcedStop(temporary);
        temporary.clear();
    }
    name.clear();
    destination.clear();
    replaces = false;
}
} // namespace velmohost
