// pillars-level: levels of your own for the pillars walk-through. Writes
// the built-in level as a level file, checks a level file as the front ends
// read it, lists the installed levels and prints rings of walls to write
// rooms and pillars with.
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "cmdline/options.h"
#include "frontends/data_folder.h"
#include "frontends/level_choice.h"
#include "native/program.h"
#include "output/output.h"
#include "output/signals.h"
#include "pillars_version.h"
#include "tools/level_tool/commands.h"

namespace {

// Serves twice: Operands parses export's arguments against this table and HelpText lists it, so a
// new entry is accepted and documented at once, but does nothing until Run asks for it with Has.
constexpr cmdline::Option ExportOptions[] = {
    {.name = "--force", .help = "replace FILE if it exists"},
};

// The ranges and limits in this text are written out by hand, so a change to what the level parser
// accepts has to be repeated here. Only the option list is generated, from ExportOptions.
std::string HelpText() {
    return "Usage: pillars-level export [FILE] [--force]\n"
           "       pillars-level check FILE\n"
           "       pillars-level list\n"
           "       pillars-level ring CX CY RX RY SIDES TEXTURE inside|outside [USTEP USPAN]\n"
           "       pillars-level --help | --version\n"
           "\n"
           "Levels of your own: a level file gives pillars and pillars-snap their walls\n"
           "(--level FILE or NAME). It is plain text, one statement a line:\n"
           "  pillars-level 1                        the first statement\n"
           "  start X Y HEADING                      where the camera starts (at most once)\n"
           "  wall X1 Y1 X2 Y2 USTART UEND TEXTURE   one wall, seen from its right-hand side\n"
           "with # starting a comment; coordinates from -11250 to 11250, headings 0 to\n"
           "2047, texture columns 0 to 255, textures 0 to 4, 1 to 4096 walls.\n"
           "\n"
           "export   write the built-in level as a level file (to standard output\n"
           "         without FILE); walking it draws the built-in level's frames\n"
           "check    read FILE as the front ends do: its first error as FILE:LINE: what\n"
           "         is wrong (exit code 1), or one line on its walls\n"
           "list     the names of the installed levels, one a line\n"
           "ring     the wall lines of a closed ring of SIDES walls round the ellipse of\n"
           "         radii RX, RY about (CX, CY), in TEXTURE: seen from inside (a room)\n"
           "         or from outside (a pillar); each wall shows the whole texture, or\n"
           "         with USTEP USPAN the texture runs on round the ring, wall k taking\n"
           "         columns USTEP*k to USTEP*k + USPAN\n"
           "\n" +
           cmdline::Listing(ExportOptions, 11) +
           "\n"
           "Exit code: 0 done, 1 a file that is no level or cannot be read or written,\n"
           "2 a bad command line.\n";
}

// Returns the exit code as well as printing, so that a caller can refuse and leave in one
// statement, as in return Refuse(...).
int Refuse(const std::string& message) {
    std::cerr << cmdline::ErrorLines("pillars-level", message);
    return cmdline::UsageExitCode;
}

// The command's operands, its options read against options; nothing when
// the line is bad, as said.
std::optional<cmdline::Arguments> Operands(std::span<const cmdline::Option> options,
                                           const std::vector<std::string>& args, std::size_t most,
                                           const std::string& command) {
    std::string error;
    std::optional<cmdline::Arguments> given = cmdline::Parse({options, true}, args, error);
    if (!given) {
        // The exit code is dropped because this function returns an optional; callers see nullopt
        // and return UsageExitCode themselves, without printing a second message.
        Refuse(error);
        return std::nullopt;
    }
    // Only the upper bound is checked here. Too few operands is the caller's business, since
    // export may go without a file while check may not.
    if (given->operands.size() > most) {
        Refuse(command + " takes " + (most == 0 ? "no arguments" : most == 1 ? "one file" : "more"));
        return std::nullopt;
    }
    return given;
}

// Expects args without the command name. Each branch turns the arguments into plain values and
// hands over the standard streams, so the level_tool routines never see the command line's syntax,
// except for ring, which parses its own.
int Run(const std::string& command, const std::vector<std::string>& args) {
    // The arguments go over unparsed, so a negative coordinate such as -300 never meets the option
    // parser.
    if (command == "ring") return level_tool::Ring(args, std::cout, std::cerr);
    if (command == "export") {
        auto given = Operands(ExportOptions, args, 1, "export");
        if (!given) return cmdline::UsageExitCode;
        std::optional<std::string> file;
        // With no operand, file stays empty, which Export takes to mean standard output.
        if (!given->operands.empty()) file = given->operands[0];
        return level_tool::Export(file, given->Has("--force"), std::cout, std::cerr);
    }
    if (command == "check") {
        // The empty option table means check has no options of its own; the same goes for list.
        auto given = Operands({}, args, 1, "check");
        if (!given) return cmdline::UsageExitCode;
        // Operands lets an empty list through, so the missing file is caught here, before
        // operands[0] is read.
        if (given->operands.empty()) return Refuse("check needs the level file to check");
        return level_tool::Check(given->operands[0], std::cout, std::cerr);
    }
    if (command == "list") {
        // Called only for its verdict: with a limit of zero operands there is nothing in the
        // result to use.
        if (!Operands({}, args, 0, "list")) return cmdline::UsageExitCode;
        // Where pillars --level NAME looks, without --data.
        const frontends::DataSearch search = frontends::ThisProgramsDataSearch("pillars-level");
        // The nullopt stands for a data folder named by the user, which this tool has no option
        // for, so the choice rests on the search alone.
        return level_tool::List(frontends::LevelFolders(search, frontends::ChooseDataFolder(search, std::nullopt)),
                                std::cout);
    }
    return Refuse("unknown command \"" + output::PrintableName(command) + "\" (export, check, list or ring)");
}

}  // namespace

int main(int argc, char** argv) {
    // Past the limit on file sizes a write fails, is said, and leaves nothing.
    output::IgnoreFileSizeLimit();
    std::vector<std::string> args = native::StartProgram(argc, argv);
    // Has to come before args[0] is read below.
    if (args.empty()) return Refuse("a command is needed: export, check, list or ring");
    const std::string command = args[0];
    // Help and version are recognised only as the first argument. In "export --help" the word goes
    // to export's own option parsing instead.
    if (command == "--help" || command == "-h" || command == "help") {
        std::cout << HelpText();
        return 0;
    }
    if (command == "--version") {
        // The version is joined to the text by literal concatenation, so PILLARS_VERSION must be a
        // string literal macro.
        std::cout << "pillars-level " PILLARS_VERSION "\n";
        return 0;
    }
    // Leaves just the command's own arguments: "export a.level --force" becomes "a.level --force",
    // with the file as operand 0. The command was copied out above, so erasing the first element
    // doesn't disturb it.
    args.erase(args.begin());
    return Run(command, args);
}
