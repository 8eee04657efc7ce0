// pillars-textures: your own pictures on the walls, and any texture library
// and palette as pictures.
#include <cstdio>
#include <exception>
#include <iostream>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "cmdline/options.h"
#include "native/program.h"
#include "output/output.h"
#include "output/signals.h"
#include "pillars_version.h"
#include "tools/textures/commands.h"

using namespace textures;

namespace {

// The options of both commands, of pack alone, and --help and --version,
// each in the order --help lists them.
constexpr cmdline::Option CommonOptions[] = {
    {.name = "-o", .value = "OUTDIR", .help = "the folder to write into (it must exist)", .alias = "--output"},
    {.name = "--force", .help = "replace output files that exist already"},
};
// Parse adds these to its list for pack alone. The defaults named in the help texts are written
// out by hand, so they must be changed together with the values they describe.
constexpr cmdline::Option PackOptions[] = {
    {.name = "--fit", .value = "crop|stretch", .help = "crop: the largest centred square (default); stretch: all of it"},
    {.name = "--background",
     .value = "COLOUR",
     .help = "the colour between the walls, also under transparent parts,\n"
             "as #RRGGBB or #RGB (default #101428, night blue)"},
    {.name = "--no-dither", .help = "map each pixel to its nearest colour, without dithering"},
    {.name = "--preview", .value = "FILE.png", .help = "also write the program's first frame with the new files"},
};
// main picks these by position, [0] for help and [1] for the version, so their order must stay.
// Neither is in the list that Parse works from: main answers --help wherever it stands, and
// --version only as the first word.
constexpr cmdline::Option HelpOptions[] = {
    {.name = "--help", .alias = "-h", .listed = "--help, --version"},
    {.name = "--version", .unlisted = true},
};

// Shared by the three Listing calls in HelpText, so that the option lists line up with each other.
constexpr std::size_t HelpColumn = 23;

// The option lists come from the same tables that Parse uses, so an option added to a table is
// listed without further work. The usage lines at the top are fixed text and need it added by
// hand.
std::string HelpText() {
    return "Usage: pillars-textures unpack [DIR] [-o OUTDIR] [--force]\n"
           "       pillars-textures pack [-o OUTDIR] [--force] [--background COLOUR] [--fit crop|stretch]\n"
           "                             [--no-dither] [--preview FILE.png] PICTURE0 PICTURE1 PICTURE2 PICTURE3 "
           "[PICTURE4]\n"
           "\n"
           "unpack reads texlib3.raw and 3.pal from DIR (default: the current folder)\n"
           "exactly as the program reads them, and writes into OUTDIR (default: the\n"
           "current folder):\n"
           "  texture-0.png ... texture-4.png  each texture, 128x128 indexed, in the palette's colours\n"
           "  palette.png                      the 256 colours as a 16x16 grid, entry 0 top left\n"
           "  sheet.png                        the five textures side by side, labelled with where\n"
           "                                   they show: 0 the room, 1 and 2 the first two pillars,\n"
           "                                   3 the other two, 4 is unused\n"
           "\n"
           "pack makes texlib3.raw and 3.pal in OUTDIR from four or five pictures (PNG,\n"
           "JPEG or WebP, any size): PICTURE0 for the room, 1 and 2 for the first two\n"
           "pillars, 3 for the other two, 4 (a copy of 0 when not given) unused.\n"
           "Photos are turned the way their camera recorded (Exif orientation).\n"
           "Each picture is scaled to 128x128 in linear light, and one palette of 255\n"
           "colours the 6-bit display can show is chosen for all of them; entry 0 is\n"
           "the background. When every picture is a 128x128 indexed PNG and all share\n"
           "one palette (unpack's own texture-N.png), indices and colours are kept.\n" +
           cmdline::Listing(PackOptions, HelpColumn) +
           "\n"
           "Both commands:\n" +
           cmdline::Listing(CommonOptions, HelpColumn) + cmdline::Listing(HelpOptions, HelpColumn) +
           "\n"
           "Files are written in full under temporary names and put in place together;\n"
           "nothing is changed when anything fails. Exit code: 0 done, 1 a file could\n"
           "not be read, used or written, 2 a bad command line.\n";
}

// Whether arg asks for this option by one of its names.
bool Names(const cmdline::Option& option, const std::string& arg) {
    // An option without a second name has an empty alias. Without the test for that, an empty
    // first argument would equal the alias of --version and print the version.
    return arg == option.name || (!option.alias.empty() && arg == option.alias);
}

// Thrown for any mistake in the command line and caught in main. It does not derive from
// std::exception, so the handler for ordinary failures, which ends with exit code 1, cannot take
// it.
struct UsageError {
    std::string message;
};

// Returns the code it is given, so a caller can report and leave in one statement.
int Fail(const std::string& message, int code) {
    std::cerr << "pillars-textures: " << message << "\n";
    return code;
}

int RefuseCommandLine(const std::string& message) {
    std::cerr << cmdline::ErrorLines("pillars-textures", message);
    return cmdline::UsageExitCode;
}

// Takes three or six hex digits in either case, with or without the leading #. An empty text is
// refused as well: text[0] is then the terminating zero, and the length 0 fails the size test.
// colour is written only on success.
bool ParseColour(const std::string& text, packing::Rgb& colour) {
    std::string hex = text[0] == '#' ? text.substr(1) : text;
    if (hex.size() != 3 && hex.size() != 6) return false;
    int v[6];
    // Three digits fill only v[0] to v[2]; the rest stay unset, and component does not read them
    // in that case.
    for (std::size_t i = 0; i < hex.size(); ++i) {
        char c = hex[i];
        if (c >= '0' && c <= '9') v[i] = c - '0';
        else if (c >= 'a' && c <= 'f') v[i] = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') v[i] = c - 'A' + 10;
        else return false;
    }
    // A single digit is doubled by the factor 17: in #48c the 4 becomes 68, which is 0x44, and the
    // c becomes 204, which is 0xCC. With six digits two make one component: the 28 in #101428 is 2
    // * 16 + 8 = 40.
    auto component = [&](int i) {
        return static_cast<std::uint8_t>(hex.size() == 3 ? v[i] * 17 : v[i * 2] * 16 + v[i * 2 + 1]);
    };
    colour = packing::Rgb{component(0), component(1), component(2)};
    return true;
}

// The command line after the command word: the options with their values
// and the other arguments in order.
struct Arguments {
    std::vector<std::string> positional;
    std::string outDir = ".";
    bool force = false;
    // Empty means not given. Parse therefore refuses an empty value for any of these; otherwise
    // Pack would take it for an absent option and quietly use the default.
    std::string background, fit, preview;
    bool noDither = false;
};

// Turns the words after the command into Arguments, or throws UsageError. Only emptiness is
// checked here; what a colour or a fit may be is checked in Pack.
Arguments Parse(const std::vector<std::string>& args, bool pack) {
    std::vector<cmdline::Option> options(std::begin(CommonOptions), std::end(CommonOptions));
    // For unpack the list ends with the common options, so the fields that belong to pack keep
    // their defaults.
    if (pack) options.insert(options.end(), std::begin(PackOptions), std::end(PackOptions));
    std::string error;
    std::optional<cmdline::Arguments> given = cmdline::Parse({options, true}, args, error);
    if (!given) throw UsageError{error};
    Arguments a;
    a.positional = given->operands;
    // Each value is checked where it was given, in order.
    for (const cmdline::Given& g : given->options) {
        // This is the name in the table, not the word that was typed, so --output arrives here as
        // -o.
        const std::string_view name = g.option->name;
        if (name == "-o") {
            a.outDir = g.value;
            if (a.outDir.empty()) throw UsageError{"-o needs a folder"};
        } else if (name == "--force") {
            a.force = true;
        } else if (name == "--background") {
            a.background = g.value;
            if (a.background.empty()) throw UsageError{"--background needs a colour"};
        } else if (name == "--fit") {
            a.fit = g.value;
            if (a.fit.empty()) throw UsageError{"--fit takes crop or stretch"};
        } else if (name == "--no-dither") {
            a.noDither = true;
        } else if (name == "--preview") {
            a.preview = g.value;
            if (a.preview.empty()) throw UsageError{"--preview needs a file name"};
        }
    }
    return a;
}

int Unpack(const std::vector<std::string>& args) {
    Arguments a = Parse(args, false);
    // No folder at all is fine: job.dir then keeps its default, the current folder.
    if (a.positional.size() > 1) throw UsageError{"unpack takes one folder, not " + std::to_string(a.positional.size())};
    UnpackJob job;
    if (!a.positional.empty()) job.dir = a.positional[0];
    job.outDir = a.outDir;
    job.force = a.force;
    std::string error;
    return textures::Unpack(job, error) ? 0 : Fail(error, 1);
}

// Everything that can be wrong with the command line is found before textures::Pack is called, so
// a usage error comes before any picture is read. The fit is checked first, then the colour, then
// the number of pictures.
int Pack(const std::vector<std::string>& args) {
    Arguments a = Parse(args, true);
    PackJob job;
    if (!a.fit.empty()) {
        if (a.fit == "crop") job.options.fit = packing::Fit::Crop;
        else if (a.fit == "stretch") job.options.fit = packing::Fit::Stretch;
        else throw UsageError{"--fit takes crop or stretch, not \"" + a.fit + "\""};
    }
    if (!a.background.empty()) {
        if (!ParseColour(a.background, job.options.background))
            throw UsageError{"--background takes a colour as #RRGGBB or #RGB, not \"" + a.background + "\""};
        // Set even when the colour given equals the default, so that the packing can tell a chosen
        // background from an assumed one.
        job.options.backgroundGiven = true;
    }
    job.options.dither = !a.noDither;
    // The order of the pictures decides where each one shows, so they are handed on exactly as
    // given.
    if (a.positional.size() != 4 && a.positional.size() != 5)
        throw UsageError{"pack takes four or five pictures, not " + std::to_string(a.positional.size())};
    job.pictures = a.positional;
    job.outDir = a.outDir;
    job.preview = a.preview;
    job.force = a.force;
    std::string error;
    return textures::Pack(job, error) ? 0 : Fail(error, 1);
}

}  // namespace

int main(int argc, char** argv) {
    // Past the limit on file sizes a write fails, is said, and leaves nothing.
    output::IgnoreFileSizeLimit();
    std::vector<std::string> args = native::StartProgram(argc, argv);
    try {
        // Thrown inside the try, so a missing command is reported like any other usage error.
        // After this line args[0] exists.
        if (args.empty()) throw UsageError{"a command is needed: unpack or pack"};
        const std::string command = args[0];
        if (Names(HelpOptions[0], command) || command == "help") {
            std::cout << HelpText();
            return 0;
        }
        if (Names(HelpOptions[1], command)) {
            std::cout << "pillars-textures " << PILLARS_VERSION << "\n";
            return 0;
        }
        // args is not empty here, so begin() + 1 is at most the end, and a command without
        // arguments gives an empty list.
        std::vector<std::string> rest(args.begin() + 1, args.end());
        // --help anywhere after the command is the help, whatever else is there.
        for (const std::string& arg : rest)
            if (Names(HelpOptions[0], arg)) {
                // The search sees plain words and does not know which of them are option values:
                // "pack -o --help" prints the help too, and so does an unknown command followed by
                // --help.
                std::cout << HelpText();
                return 0;
            }
        if (command == "unpack") return Unpack(rest);
        if (command == "pack") return Pack(rest);
        // The name goes through PrintableName because it is whatever was typed and ends up on the
        // terminal.
        throw UsageError{"unknown command \"" + output::PrintableName(command) + "\""};
    } catch (const UsageError& e) {
        return RefuseCommandLine(e.message);
    } catch (const std::bad_alloc&) {
        // std::bad_alloc derives from std::exception, so this handler must stand before the
        // general one to be reached.
        return Fail("out of memory", 1);
    } catch (const std::exception& e) {
        return Fail(e.what(), 1);
    }
}
