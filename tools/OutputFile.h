// The files a command writes: never one of its inputs or another of its
// outputs, and each written to a temporary file beside its place and renamed
// into it only when complete, so that a failed or interrupted command leaves
// the file that was there as it was and nothing half-written.
#pragma once

#include <string>
#include <vector>

namespace velmohost
{
// True when the two paths name the same file: through "..", a symbolic link
// or a hard link; for files that do not exist yet, the same place.
bool sameFile(const std::string& a, const std::string& b);

// A path as the command line names it: "-i", "a.wav".
struct NamedPath
{
    std::string option; // "-i", "--save-state", or "the plug-in"
    std::string path;
};

// Empty when every output is a file that is neither an input nor another
// output (paths left empty are not given); else what is wrong.
std::string outputProblem(const std::vector<NamedPath>& inputs, const std::vector<NamedPath>& outputs);

// One output: a temporary file in the same folder until commit() puts it in
// place. A file that is not a regular one (/dev/null, a pipe) is written in
// place. Without commit() the temporary file is removed.
class OutputFile
{
public:
    OutputFile() = default;
    ~OutputFile();

    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Makes the temporary file for path; false with error set ("cannot write
    // PATH: why") when the folder or the file there cannot be written.
    bool open(const std::string& path, std::string& error);
    bool isOpen() const { return !name.empty(); }

    // The path as given, and the file to write to until commit().
    const std::string& path() const { return name; }
    const std::string& writePath() const { return temporary.empty() ? name : temporary; }

    // Puts the written file in place, with the permissions of the file it
    // replaces; false with error set. Refused once a stop signal is pending.
    bool commit(std::string& error);

private:
    void discard();

    std::string name;
    std::string destination;
    std::string temporary; // empty: written in place
    bool replaces = false;
};
} // namespace velmohost
