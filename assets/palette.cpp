#include "assets/palette.h"

#include <string>

#include "display/vesa.h"
#include "platform/console.h"
#include "platform/files.h"

using namespace pc;

u8 Palette[256][3];

namespace {

// Cuts the token that starts at position p (0-based) of the line: it takes
// the character at p, whatever it is, and every following one up to the end
// of the line or the next blank. The next token starts two past its end, so
// exactly one character is skipped. A token that would start beyond the end
// of the line is empty.
void CutToken(const ShortString& line, u32& p, ShortString& token) {
    token.Length = 0;
    if (p >= line.Length) {
        p = line.Length + 1;
        return;
    }
    u32 e = p;
    while (e + 1 < line.Length && line.Chars[e + 1] != ' ') ++e;
    for (u32 i = p; i <= e; ++i) token.Chars[token.Length++] = line.Chars[i];
    p = e + 2;
}

u32 DigitValue(char c) {
    if (c >= '0' && c <= '9') return static_cast<u32>(c - '0');
    if (c >= 'A' && c <= 'F') return static_cast<u32>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') return static_cast<u32>(c - 'a' + 10);
    return 99;
}

// The number a token stands for: leading blanks and tabs are skipped, a "+"
// may follow, "$" selects hexadecimal and "%" binary digits. A "-", a token
// without digits, or any character that is not a digit of its base gives 0
// for the whole token. So does a number that does not fit in 32 bits, since
// it is just as malformed.
u32 TokenValue(const ShortString& token) {
    u32 i = 0;
    while (i < token.Length && (token.Chars[i] == ' ' || token.Chars[i] == '\t')) ++i;
    if (i < token.Length && token.Chars[i] == '+') {
        ++i;
    } else if (i < token.Length && token.Chars[i] == '-') {
        return 0;
    }
    u32 base = 10;
    if (i < token.Length && token.Chars[i] == '$') {
        base = 16;
        ++i;
    } else if (i < token.Length && token.Chars[i] == '%') {
        base = 2;
        ++i;
    }
    if (i == token.Length) return 0;
    u64 value = 0;
    for (; i < token.Length; ++i) {
        u32 digit = DigitValue(token.Chars[i]);
        if (digit >= base) return 0;
        value = value * base + digit;
        if (value > 0xFFFFFFFFu) return 0;
    }
    return static_cast<u32>(value);
}

}  // namespace

void LoadPalette(const char* fileName) {
    DosFile file;
    ShortString line, token;
    FileOpen(file, fileName, FileAccess::ReadOnly);
    FileReadLine(file, line);
    if (line.View() != "JASC-PAL") {
        ConsoleWriteLine("Hiba a palettabeolvasasnal!!!!!!");
        ConsoleWriteLine(std::string(fileName) + " hibas, vagy nem talalhato");
        ConsoleWriteLine("AAAAAAAAAA!!!!!!!!!!!!!!!!!!!!!!");
        ExitProgram(1);  // a failure, not a normal end
    }
    FileReadLine(file, line);  // version
    FileReadLine(file, line);  // colour count: 256 entries are read whatever it says
    for (int i = 0; i < 256; ++i) {
        FileReadLine(file, line);
        u32 p = 0;
        for (int c = 0; c < 3; ++c) {
            CutToken(line, p, token);
            Palette[i][c] = static_cast<u8>(TokenValue(token) & 0xFF);
        }
        for (int c = 0; c < 3; ++c) Palette[i][c] = static_cast<u8>(Palette[i][c] >> 2);
    }
    FileClose(file);
    SetPalette(&Palette[0][0]);
}
