// The command lines of pillars, pillars-snap, pillars-textures and
// pillars-make-assets: one table of options a program, read the same way
// everywhere and listed in --help from the same table.
//
// An option with a value takes it as the next argument (--play walk.txt) or,
// for a long option, after "=" (--play=walk.txt); a flag takes none
// (--force=yes is refused). Arguments that do not start with "-" are the
// program's operands, where it takes any; "--" then ends the options, and a
// lone "-" is an operand.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cmdline {

struct Option {
    std::string_view name = {};   // "--play", or a short one, "-o"
    std::string_view value = {};  // what --help calls the value ("FILE"); empty: a flag
    // What --help says of it; lines after the first are indented as the
    // first. Empty: --help lists only the name.
    std::string_view help = {};
    std::string_view alias = {};   // another name for it, not listed ("-h", "--output")
    std::string_view listed = {};  // how --help names it, when not by its name and value
    bool unlisted = false;         // --help leaves it out
    // The rest of the command line is not read after it (--help and
    // --version where they win over whatever follows).
    bool stops = false;
};

struct Grammar {
    std::span<const Option> options;
    bool operands = false;  // arguments that are not options are taken
};

struct Given {
    const Option* option;
    std::string value;  // empty for a flag
};

struct Arguments {
    std::vector<Given> options;         // in the order given
    std::vector<std::string> operands;  // in the order given

    // Whether the option of this name was given.
    bool Has(std::string_view name) const;
    // The value it was given last, or nothing.
    std::optional<std::string> Value(std::string_view name) const;
};

// Reads args (the command line after the program's name). On a bad one
// returns nothing and says why in error: unknown option "--x", --x needs a
// value, --x takes no value, unknown argument "x".
std::optional<Arguments> Parse(const Grammar& grammar, const std::vector<std::string>& args, std::string& error);

// The options as a synopsis: " [--help] [--record FILE] ...".
std::string Synopsis(std::span<const Option> options);

// The options as --help lists them, one to a line: two blanks, the name and
// value, the help from column `column` on (on a line of its own below a name
// that reaches the column).
std::string Listing(std::span<const Option> options, std::size_t column);

// What a bad command line gets on standard error: "PROGRAM: MESSAGE (see
// PROGRAM --help)", or, from a program that answers with its usage line,
// "PROGRAM: MESSAGE" and then that line.
std::string ErrorLines(std::string_view program, std::string_view message, std::string_view usage = {});

// The exit code of a bad command line.
inline constexpr int UsageExitCode = 2;

}  // namespace cmdline
