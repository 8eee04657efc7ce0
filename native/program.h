// The running program: its arguments and its own path.
#pragma once

#include <string>
#include <vector>

namespace native {

// The program's start, first thing in main: its arguments after its name,
// as the program keeps text: argv on POSIX systems; on Windows the command
// line as the system has it, in UTF-16, converted to UTF-8 (argv has only
// the characters of the system's code page). On Windows it also puts the
// standard streams in binary mode, so that what the program writes is
// written byte for byte as elsewhere (the program's console lines end in
// CR LF of their own), and has the console show UTF-8.
std::vector<std::string> StartProgram(int argc, char** argv);

// The running executable's path; empty when the system does not tell it.
std::string ExecutablePath();

// The folder part of a path to a file: everything before its last
// separator; "." for a bare name.
std::string FolderOf(const std::string& path);

}  // namespace native
