/*
 * Works out, once a run has ended, whether a data file stopped or spoiled it. ExplainRun picks one
 * case from the console output: a runtime error report first, then the texture message, then the
 * palette message, and only without these a zero exit code. It then looks at the files in the
 * run's folder to say what is wrong. They are looked at after the run, so a file may have changed
 * since, and the helpers have answers for one that now seems in order. ExplanationLines turns the
 * result into text.
 */
#include "diagnosis/data_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

#include "datafiles/data_files.h"
#include "native/files.h"
#include "native/paths.h"
#include "platform/dos_names.h"
#include "reading/regular_file.h"

namespace diagnosis {

namespace {

using datafiles::JascHeader;
using datafiles::LibraryBytes;
using datafiles::PaletteEntries;
constexpr const char* TextureFile = datafiles::LibraryName;
constexpr const char* PaletteFile = datafiles::PaletteName;
constexpr std::size_t LineLimit = 255;  // what the program keeps of a line

// Where the program finds the file: the names of its disk take no account
// of case.
std::string PathIn(const std::string& folder, const char* name) {
    return pc::DosPath(native::JoinPath(folder, name));
}

// The error numbers the runtime error report gives, by name.
std::string ErrorName(int code) {
    // A number without a name here gets a general phrase; the caller prints the number beside it.
    switch (code) {
        case 2: return "file not found";
        case 3: return "path not found";
        case 4: return "too many open files";
        case 5: return "access denied";
        case 6: return "invalid file handle";
        case 8: return "not enough memory";
        case 30: return "read fault";
        default: return "a DOS error code";
    }
}

// The number of the report at the start of a line of output, if any.
std::optional<int> ReportNumber(std::string_view output) {
    constexpr std::string_view head = "Runtime error ";
    // Tries the start of the output and the place after each LF, so the words in the middle of a
    // line do not count. The first complete report wins.
    for (std::size_t at = 0; at < output.size();) {
        if (output.substr(at, head.size()) == head) {
            int code = 0;
            std::size_t i = at + head.size(), digits = 0;
            // Six digits at most keep the number well inside an int. A seventh would stand where "
            // at " is wanted, so such a line is passed over.
            while (i < output.size() && output[i] >= '0' && output[i] <= '9' && digits < 6) {
                code = code * 10 + (output[i++] - '0');
                ++digits;
            }
            if (digits > 0 && output.substr(i, 4) == " at ") return code;
        }
        std::size_t next = output.find('\n', at);
        if (next == std::string_view::npos) break;
        at = next + 1;
    }
    return std::nullopt;
}

// The text has to end its line with CR LF, but other output may stand before it on the same line.
bool Holds(std::string_view output, std::string_view line) {
    return output.find(std::string(line) + "\r\n") != std::string_view::npos;
}

// Whether the program could open the file: it opens files and pipes only.
bool Opens(const std::string& path) {
    int error = 0;
    const native::Kind kind = native::LookAt(path).kind;
    // The kind is tested first, so opening is not even tried on a folder or a device.
    return (kind == native::Kind::File || kind == native::Kind::Pipe) && native::CanOpen(path, error);
}

bool Missing(const std::string& path) {
    const native::Look look = native::LookAt(path);
    // ENOTDIR means that a part of the path is not a folder, so the file cannot be there either.
    // Other errors, such as a refused permission, leave open whether it exists.
    return look.kind == native::Kind::Missing && (look.error == ENOENT || look.error == ENOTDIR);
}

// Why the program could not open or read the file, as "NAME ...".
std::string RefusedFile(const std::string& folder, const char* name, int code, bool& missing) {
    const std::string path = PathIn(folder, name);
    const std::string named = name;
    missing = false;
    // This look is at the name itself, the next one at what a link leads to. A link whose target
    // is gone passes here and is caught below with ENOENT.
    if (native::LookAt(path, false).kind == native::Kind::Missing) {
        missing = true;
        return named + " is missing";
    }
    const native::Look look = native::LookAt(path);
    if (look.kind == native::Kind::Missing) {
        if (look.error == ENOENT) {
            missing = true;
            return named + " is a symbolic link to a file that is missing";
        }
        // The flag stays false here: the file may exist behind the error.
        return named + " cannot be reached: " + native::Reason(look.error);
    }
    if (look.kind == native::Kind::Folder) return named + " is a folder, not a file";
    if (look.kind != native::Kind::File && look.kind != native::Kind::Pipe) return named + " is not a plain file";
    int error = 0;
    if (!native::CanOpen(path, error)) return named + " cannot be opened: " + native::Reason(error);
    // Nothing seen from here explains the refusal, so the number from the program's own report is
    // all there is to give.
    return named + " could not be read (error " + std::to_string(code) + ")";
}

// A line as it may be quoted: printable ASCII as it is, the rest as \xNN,
// no more than 40 characters of it.
std::string Quoted(std::string_view line) {
    std::string text = "\"";
    std::size_t shown = 0;
    // Taken as unsigned, so that a byte above 127 prints as two hex digits and not as a negative
    // number widened to eight.
    for (unsigned char c : line) {
        // The limit counts bytes of the line, not characters written: 40 bytes shown as \xNN make
        // 160 characters. A line of exactly 40 gets no dots.
        if (shown++ == 40) {
            text += "...";
            break;
        }
        // Both are escaped so that a backslash in the line cannot be taken for the start of a
        // \xNN, nor a quote for the end.
        if (c == '"' || c == '\\') {
            text += '\\';
            text += static_cast<char>(c);
        } else if (c >= 32 && c < 127) {
            text += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            text += hex;
        }
    }
    return text + "\"";
}

// A plain file's text (never a pipe's, which would wait for a writer), up
// to far more than the program reads of a palette.
std::optional<std::string> ReadWhole(const std::string& path) {
    std::string text;
    reading::Refusal refusal;
    // The reason for a refusal is dropped; callers learn only that there is no text.
    if (!reading::ReadRegularFile(path, 64 << 20, text, refusal)) return std::nullopt;
    return text;
}

// The file's text lines as the program splits them: at LF, CR LF or a lone
// CR; only the first `count` are wanted.
std::vector<std::string> TextLines(const std::string& text, std::size_t count) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    // A line end at the very end of the text adds no empty line after it, while one in the middle
    // can: "a\r\n\nb" gives "a", "" and "b". An empty text gives no lines.
    while (at < text.size() && lines.size() < count) {
        std::size_t end = text.find_first_of("\r\n", at);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end;
        if (at < text.size()) at += text.compare(at, 2, "\r\n") == 0 ? 2 : 1;
    }
    return lines;
}

std::string HeaderProblem(const std::string& folder) {
    const std::string named = PaletteFile;
    std::optional<std::string> text = ReadWhole(PathIn(folder, PaletteFile));
    if (!text) return named + " is not a JASC palette";
    const std::string header = std::string("\"") + JascHeader + "\"";
    if (text->empty()) return named + " is empty, where the program wants a JASC palette (a first line " + header + ")";
    // A text that is not empty has at least one line, if only an empty one, so at(0) finds it.
    std::string first = TextLines(*text, 1).at(0);
    std::string why = named + " is not a JASC palette: its first line is " + Quoted(first.substr(0, LineLimit)) +
                      ", where the program wants exactly " + header;
    auto upper = [](std::string s) {
        for (char& c : s)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        return s;
    };
    // At most one hint is added, tried in this order: byte-order mark, blanks, capitals. For "
    // JASC-PAL " from is 1 and to is 8, which cuts out the eight characters of the header. A line
    // of blanks alone gives npos and skips that test.
    std::size_t from = first.find_first_not_of(" \t"), to = first.find_last_not_of(" \t");
    if (first.rfind("\xEF\xBB\xBF", 0) == 0) why += " (with no byte-order mark before it)";
    else if (from != std::string::npos && first.substr(from, to - from + 1) == JascHeader)
        why += " (with no blank before or after it)";
    else if (upper(first) == JascHeader) why += " (in capitals)";
    return why;
}

// An entry line as the format has it: three decimal numbers from 0 to 255,
// single blanks between them.
bool GoodEntry(const std::string& line) {
    int fields = 0;
    std::size_t at = 0;
    while (fields < 3) {
        std::size_t end = at;
        int value = 0;
        // Reads up to four digits, one more than allowed, so that "1234" is seen to be too long
        // while value stays small. Leading zeros pass within three digits: "007" is good, "0255"
        // is not.
        while (end < line.size() && line[end] >= '0' && line[end] <= '9' && end - at < 4)
            value = value * 10 + (line[end++] - '0');
        if (end == at || end - at > 3 || value > 255) return false;
        ++fields;
        // The third number must end the line; even a trailing blank makes the entry bad.
        if (fields == 3) return end == line.size();
        if (end >= line.size() || line[end] != ' ') return false;
        at = end + 1;
    }
    return false;
}

// The palette of a run that went on: its entry lines checked.
std::string EntryNote(const std::string& folder) {
    std::optional<std::string> text = ReadWhole(PathIn(folder, PaletteFile));
    if (!text) return {};
    // The header, the version and the count, then the colour lines.
    constexpr std::size_t Lines = 3 + PaletteEntries;
    std::vector<std::string> lines = TextLines(*text, Lines);
    // The entries are judged only below an exact header. The version and count lines are not
    // checked.
    if (lines.empty() || lines[0] != JascHeader) return {};
    const std::string named = PaletteFile;
    if (lines.size() < Lines) {
        // The sizes are unsigned, so two lines less three would wrap to a huge number; 40 lines
        // give 37 entries.
        std::size_t entries = lines.size() > 3 ? lines.size() - 3 : 0;
        return named + " holds " + std::to_string(entries) + " of its " + std::to_string(PaletteEntries) +
               " colour lines: the program shows the missing colours as black";
    }
    std::size_t bad = 0, first = 0;
    for (std::size_t i = 3; i < lines.size(); ++i)
        if (!GoodEntry(lines[i]) && bad++ == 0) first = i;
    if (bad == 0) return {};
    std::string note = named + " line " + std::to_string(first + 1) + ", " + Quoted(lines[first]) +
                       ", is not three numbers from 0 to 255 with one blank between them";
    if (bad > 1) note += " (nor are " + std::to_string(bad - 1) + " more of its colour lines)";
    return note + ": the program takes what it can from such a line and says nothing";
}

}  // namespace

RunExplanation ExplainRun(int exitCode, std::string_view output, const std::string& folder) {
    RunExplanation e;
    if (std::optional<int> code = ReportNumber(output)) {
        e.report = "that was the program's report of a refused file operation (error " + std::to_string(*code) +
                   ": " + ErrorName(*code) + ")";
        // The texture library is opened first.
        const char* name = Opens(PathIn(folder, TextureFile)) ? PaletteFile : TextureFile;
        // If the texture library can be opened, the refusal is laid to the palette, which comes
        // after it.
        e.file = name;
        e.problem = RefusedFile(folder, name, *code, e.missing);
        // Names both files at once when neither is there, so that the person does not find the
        // second gap only on the next run.
        if (e.missing && std::strcmp(name, TextureFile) == 0 && Missing(PathIn(folder, PaletteFile)))
            e.problem = std::string(TextureFile) + " and " + PaletteFile + " are missing";
    } else if (Holds(output, "Hiba a texturabeolvasas kozben!!!")) {
        e.file = TextureFile;
        const native::Look look = native::LookAt(PathIn(folder, TextureFile));
        const std::string bytes = std::to_string(LibraryBytes), side = std::to_string(datafiles::TextureSide);
        static_assert(datafiles::TextureCount == 5, "the message says \"five textures\"");
        // Only a plain file that is still short, say 81919 bytes, has a size worth quoting. A
        // pipe, or a file that has its full length by now, gets the general sentence.
        if (look.kind == native::Kind::File && look.size < LibraryBytes) {
            e.problem = std::string(TextureFile) + " is too short: " + std::to_string(look.size) +
                        " bytes, where the program reads " + bytes + " (five textures of " + side + " by " + side +
                        " palette indices)";
        } else {
            e.problem = std::string(TextureFile) + " ended before the program had read its " + bytes + " bytes";
        }
    } else if (Holds(output, "Hiba a palettabeolvasasnal!!!!!!")) {
        e.file = PaletteFile;
        e.problem = HeaderProblem(folder);
    } else if (exitCode == 0) {
        // A run that ended with another exit code and none of these messages leaves every field
        // empty, which means there is nothing to say about the files.
        e.note = EntryNote(folder);
    }
    return e;
}

std::string ExplanationLines(const RunExplanation& e, std::string_view prefix, std::string_view advice) {
    std::string text;
    // An empty text writes nothing, not even the prefix, so advice does not appear without a
    // problem. With prefix "x: ", "bad" and advice "look" give "x: bad; look".
    auto line = [&](const std::string& s, std::string_view more) {
        if (s.empty()) return;
        text += std::string(prefix) + s;
        if (!more.empty()) text += "; " + std::string(more);
        text += "\n";
    };
    line(e.report, {});
    line(e.problem, advice);
    line(e.note, {});
    return text;
}

}  // namespace diagnosis
