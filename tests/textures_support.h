// Shared by the pillars-textures tests: a private folder, files in and out,
// running a tool as a user runs it, and a folder's contents for comparing.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "run_program.h"

namespace textures_testing {

namespace fs = std::filesystem;

// A fresh folder of its own, removed at the end; the current folder stays.
class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "pillars-textures-test-XXXXXX").string();
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (!mkdtemp(name.data())) std::abort();
        path_ = name.data();
    }
    ~TempDir() {
        std::error_code ec;
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
    fs::path path_;
};

inline void WriteBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline void WriteText(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

inline std::vector<std::uint8_t> ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string ReadText(const fs::path& path) {
    std::vector<std::uint8_t> bytes = ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

using ToolRun = testing_run::ProgramRun;

// Runs program with args in folder cwd, no standard input.
inline ToolRun RunTool(const std::string& program, const std::vector<std::string>& args, const fs::path& cwd) {
    return testing_run::RunProgram(program, args, cwd);
}

// Every file and folder under dir (hidden ones too) with its size and
// CRC-32, for seeing that nothing changed.
inline std::map<std::string, std::string> Listing(const fs::path& dir) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        std::string name = fs::relative(entry.path(), dir).string();
        if (entry.is_directory()) {
            entries[name] = "folder";
        } else {
            std::vector<std::uint8_t> bytes = ReadBytes(entry.path());
            uLong crc = crc32(crc32(0L, Z_NULL, 0), bytes.data(), static_cast<uInt>(bytes.size()));
            entries[name] = std::to_string(bytes.size()) + " " + std::to_string(crc);
        }
    }
    return entries;
}

}  // namespace textures_testing
