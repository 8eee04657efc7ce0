// The running program: its arguments and its own path.
#pragma once

#include <string>
#include <vector>

namespace native {

// The arguments after the program's name, as the program keeps text: argv
// on POSIX systems; on Windows the command line as the system has it, in
// UTF-16, converted to UTF-8 (argv has only the characters of the
// system's code page). On Windows it also makes the console show UTF-8.
std::vector<std::string> Arguments(int argc, char** argv);

// The running executable's path; empty when the system does not tell it.
std::string ExecutablePath();

// The folder part of a path to a file: everything before its last
// separator; "." for a bare name.
std::string FolderOf(const std::string& path);

}  // namespace native
