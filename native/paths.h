// Paths as the program keeps them: std::string, in the bytes the system
// gives on POSIX systems and in UTF-8 on Windows, where they become UTF-16
// only at the system's edge (here and in the other routines of native/).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace native {

// The path as std::filesystem takes it, and back.
std::filesystem::path FsPath(const std::string& path);
std::string PathString(const std::filesystem::path& path);

// The separator between a folder and a name that the system writes ('/';
// '\' on Windows), and whether c separates them ('/'; '/' or '\').
char Separator();
bool IsSeparator(char c);

// name in the folder dir: dir, the system's separator (none after one that
// dir ends in) and name; name alone for an empty dir or ".".
std::string JoinPath(const std::string& dir, const std::string& name);

// A folder's path without a separator at its end, but for a root ("/";
// "C:\", "\").
std::string WithoutEndSeparator(const std::string& folder);

// Where the last separator in path is; std::string::npos for none.
std::size_t LastSeparator(std::string_view path);

// Whether path names the same place from any current folder ("/..." ;
// "C:\...", "\\server\share\...").
bool IsAbsolute(const std::string& path);

// The separator between the folders of a list in one variable (':'; ';').
char ListSeparator();

// text as a command line shows it, for a message that tells the user what
// to type: as it is when it needs no quotes, else quoted for the system's
// shell (POSIX sh; Windows' cmd). shown is text as the message may show it
// (control characters escaped): where it differs, POSIX's $'...' takes it.
std::string ShellQuoted(const std::string& text, const std::string& shown);

}  // namespace native
