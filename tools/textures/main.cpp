// pillars-textures: your own pictures on the walls, and any texture library
// and palette as pictures.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "pillars_version.h"
#include "tools/textures/output.h"
#include "tools/textures/program_io.h"
#include "tools/textures/sheets.h"
#include "tools/textures/texture_set.h"

using namespace textures;

namespace {

constexpr const char* Usage =
    "Usage: pillars-textures unpack [DIR] [-o OUTDIR] [--force]\n"
    "       pillars-textures pack [-o OUTDIR] [--force] [--background COLOUR] [--fit crop|stretch]\n"
    "                             [--no-dither] [--preview FILE.png] PICTURE0 PICTURE1 PICTURE2 PICTURE3 [PICTURE4]\n"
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
    "Each picture is scaled to 128x128 in linear light, and one palette of 255\n"
    "colours the 6-bit display can show is chosen for all of them; entry 0 is\n"
    "the background. When every picture is a 128x128 indexed PNG and all share\n"
    "one palette (unpack's own texture-N.png), indices and colours are kept.\n"
    "  --fit crop|stretch   crop: the largest centred square (default); stretch: all of it\n"
    "  --background COLOUR  the colour between the walls, also under transparent parts,\n"
    "                       as #RRGGBB or #RGB (default #101428, night blue)\n"
    "  --no-dither          map each pixel to its nearest colour, without dithering\n"
    "  --preview FILE.png   also write the program's first frame with the new files\n"
    "\n"
    "Both commands:\n"
    "  -o OUTDIR            the folder to write into (it must exist)\n"
    "  --force              replace output files that exist already\n"
    "  --help, --version\n"
    "\n"
    "Files are written in full under temporary names and put in place together;\n"
    "nothing is changed when anything fails. Exit code: 0 done, 1 a file could\n"
    "not be read, used or written, 2 a bad command line.\n";

struct UsageError {
    std::string message;
};

int Fail(const std::string& message, int code) {
    std::cerr << "pillars-textures: " << message << "\n";
    return code;
}

bool ReadFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = errno == ENOENT ? "no such file" : std::strerror(errno);
        return false;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        error = std::strerror(errno);
        close(fd);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = S_ISDIR(st.st_mode) ? "a folder, not a picture" : "not a regular file";
        close(fd);
        return false;
    }
    // No picture within the size limits comes near this.
    constexpr off_t MaxFile = off_t{1} << 30;
    if (st.st_size > MaxFile) {
        error = "too large a file for a picture (over 1 GiB)";
        close(fd);
        return false;
    }
    bytes.resize(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = std::strerror(errno);
            close(fd);
            return false;
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    bytes.resize(done);
    close(fd);
    return true;
}

bool ParseColour(const std::string& text, Rgb& colour) {
    std::string hex = text[0] == '#' ? text.substr(1) : text;
    if (hex.size() != 3 && hex.size() != 6) return false;
    int v[6];
    for (std::size_t i = 0; i < hex.size(); ++i) {
        char c = hex[i];
        if (c >= '0' && c <= '9') v[i] = c - '0';
        else if (c >= 'a' && c <= 'f') v[i] = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') v[i] = c - 'A' + 10;
        else return false;
    }
    auto component = [&](int i) {
        return static_cast<std::uint8_t>(hex.size() == 3 ? v[i] * 17 : v[i * 2] * 16 + v[i * 2 + 1]);
    };
    colour = Rgb{component(0), component(1), component(2)};
    return true;
}

std::string Join(const std::string& dir, const std::string& name) {
    return dir == "." ? name : dir + (dir.back() == '/' ? "" : "/") + name;
}

// The command line after the command word: options (with their values,
// "--opt value" or "--opt=value") and the other arguments in order.
struct Arguments {
    std::vector<std::string> positional;
    std::string outDir = ".";
    bool force = false;
    std::string background, fit, preview;
    bool noDither = false;
};

Arguments Parse(const std::vector<std::string>& args, bool pack) {
    Arguments a;
    bool options = true;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        if (!options || arg.empty() || arg[0] != '-' || arg == "-") {
            a.positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            options = false;
            continue;
        }
        std::string value;
        bool inlineValue = false;
        if (arg.rfind("--", 0) == 0 && arg.find('=') != std::string::npos) {
            value = arg.substr(arg.find('=') + 1);
            arg = arg.substr(0, arg.find('='));
            inlineValue = true;
        }
        auto takeValue = [&]() {
            if (inlineValue) return value;
            if (i + 1 >= args.size()) throw UsageError{arg + " needs a value"};
            return args[++i];
        };
        auto noValue = [&]() {
            if (inlineValue) throw UsageError{arg + " takes no value"};
        };
        if (arg == "-o" || arg == "--output") {
            a.outDir = takeValue();
            if (a.outDir.empty()) throw UsageError{"-o needs a folder"};
        } else if (arg == "--force") {
            noValue();
            a.force = true;
        } else if (pack && arg == "--background") {
            a.background = takeValue();
        } else if (pack && arg == "--fit") {
            a.fit = takeValue();
        } else if (pack && arg == "--no-dither") {
            noValue();
            a.noDither = true;
        } else if (pack && arg == "--preview") {
            a.preview = takeValue();
            if (a.preview.empty()) throw UsageError{"--preview needs a file name"};
        } else {
            throw UsageError{"unknown option \"" + arg + "\""};
        }
    }
    return a;
}

int Unpack(const std::vector<std::string>& args) {
    Arguments a = Parse(args, false);
    if (a.positional.size() > 1) throw UsageError{"unpack takes one folder, not " + std::to_string(a.positional.size())};
    std::string dir = a.positional.empty() ? "." : a.positional[0];

    std::vector<std::string> names;
    for (int t = 0; t < TextureCount; ++t) names.push_back(Join(a.outDir, "texture-" + std::to_string(t) + ".png"));
    names.push_back(Join(a.outDir, "palette.png"));
    names.push_back(Join(a.outDir, "sheet.png"));
    std::string error;
    if (!StagedOutput::CheckDestinations(names, a.force, error)) return Fail(error, 1);

    std::optional<TextureSet> set = ReadWithProgram(dir, error);
    if (!set) return Fail(error, 1);

    std::vector<OutputFile> files;
    for (int t = 0; t < TextureCount; ++t) files.push_back(OutputFile{names[t], TexturePng(*set, t)});
    files.push_back(OutputFile{names[5], PalettePng(*set)});
    files.push_back(OutputFile{names[6], SheetPng(*set)});
    StagedOutput output;
    if (!output.Stage(files, error) || !output.Commit(a.force, error)) return Fail(error, 1);
    return 0;
}

int Pack(const std::vector<std::string>& args) {
    Arguments a = Parse(args, true);
    PackOptions options;
    if (!a.fit.empty()) {
        if (a.fit == "crop") options.fit = Fit::Crop;
        else if (a.fit == "stretch") options.fit = Fit::Stretch;
        else throw UsageError{"--fit takes crop or stretch, not \"" + a.fit + "\""};
    }
    if (!a.background.empty()) {
        if (!ParseColour(a.background, options.background))
            throw UsageError{"--background takes a colour as #RRGGBB or #RGB, not \"" + a.background + "\""};
        options.backgroundGiven = true;
    }
    options.dither = !a.noDither;
    if (a.positional.size() != 4 && a.positional.size() != 5)
        throw UsageError{"pack takes four or five pictures, not " + std::to_string(a.positional.size())};

    const std::string library = Join(a.outDir, "texlib3.raw"), palette = Join(a.outDir, "3.pal");
    std::vector<std::string> destinations = {library, palette};
    if (!a.preview.empty()) destinations.push_back(a.preview);
    std::string error;
    if (!StagedOutput::CheckDestinations(destinations, a.force, error)) return Fail(error, 1);

    const std::vector<std::string>& pictures = a.positional;
    PictureReader read = [&](std::size_t i, std::vector<std::uint8_t>& bytes, std::string& why) {
        return ReadFile(pictures[i], bytes, why);
    };
    std::optional<PackResult> packed = PackPictures(pictures, read, options, error);
    if (!packed) return Fail(error, 1);

    std::string pal = EncodeJascPalette(packed->set.palette);
    StagedOutput output;
    if (!output.Stage({OutputFile{library, packed->set.library}, OutputFile{palette, {pal.begin(), pal.end()}}},
                      error))
        return Fail(error, 1);
    if (!a.preview.empty()) {
        // The program's first frame, from the very files about to be put in
        // place.
        auto frame = FirstFramePng(output.StagingFolder(DirName(library)), error);
        if (!frame) return Fail(error, 1);
        if (!output.Stage({OutputFile{a.preview, std::move(*frame)}}, error)) return Fail(error, 1);
    }
    if (!output.Commit(a.force, error)) return Fail(error, 1);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    try {
        if (args.empty()) throw UsageError{"say unpack or pack"};
        const std::string command = args[0];
        if (command == "--help" || command == "-h" || command == "help") {
            std::cout << Usage;
            return 0;
        }
        if (command == "--version") {
            std::cout << "pillars-textures " << PILLARS_VERSION << "\n";
            return 0;
        }
        std::vector<std::string> rest(args.begin() + 1, args.end());
        for (const std::string& arg : rest)
            if (arg == "--help" || arg == "-h") {
                std::cout << Usage;
                return 0;
            }
        if (command == "unpack") return Unpack(rest);
        if (command == "pack") return Pack(rest);
        throw UsageError{"unknown command \"" + command + "\""};
    } catch (const UsageError& e) {
        return Fail(e.message + " (see pillars-textures --help)", 2);
    } catch (const std::bad_alloc&) {
        return Fail("out of memory", 1);
    } catch (const std::exception& e) {
        return Fail(e.what(), 1);
    }
}
