// Writing a set of output files all or nothing: each file is written in
// full under a temporary name beside its destination, and only when every
// one is complete are they renamed into place. Without force no existing
// file is replaced; on any failure every destination is left as it was.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace textures {

struct OutputFile {
    std::string path;
    std::vector<std::uint8_t> bytes;
};

class StagedOutput {
public:
    StagedOutput() = default;
    ~StagedOutput();  // removes whatever is still staged
    StagedOutput(const StagedOutput&) = delete;
    StagedOutput& operator=(const StagedOutput&) = delete;

    // Without force: false, with error naming it, when a destination
    // exists already. Also refuses a destination named twice, or in a
    // folder that does not exist.
    static bool CheckDestinations(const std::vector<std::string>& paths, bool force, std::string& error);

    // Writes the files under temporary names (in a hidden folder made
    // beside each destination). False with error on any failure; what was
    // written so far is removed by the destructor.
    bool Stage(const std::vector<OutputFile>& files, std::string& error);

    // The staging folder that holds the files destined for folder dir, for
    // reading them back before they are in place; empty if none.
    std::string StagingFolder(const std::string& dir) const;

    // Moves every staged file into place. Without force an existing
    // destination is never replaced, even one that appeared since the
    // check. On failure the destinations already moved are put back.
    bool Commit(bool force, std::string& error);

private:
    struct Staged {
        std::string destination, staged, backup;
        bool placed = false;
        // The file it replaced could not be kept aside (no links here).
        bool replacedForGood = false;
    };
    struct Folder {
        std::string dir, staging;
    };
    std::string FolderFor(const std::string& dir, std::string& error);
    void Cleanup();

    std::vector<Folder> folders_;
    std::vector<Staged> files_;
};

// The folder part of a path ("." for a bare name) and the name part.
std::string DirName(const std::string& path);
std::string BaseName(const std::string& path);

}  // namespace textures
