#include "assets/texture_library.h"

#include <string>

#include "platform/console.h"
#include "platform/files.h"

using namespace pc;

alignas(64) u8 TextureLibrary[TextureCount * TextureSize * TextureSize];

void LoadTextureLibrary(const char* fileName) {
    constexpr u32 textureBytes = TextureSize * TextureSize;
    DosFile file;
    // Read-only: the library is never written, and a read-only install of
    // the data must load.
    FileOpen(file, fileName, FileAccess::ReadOnly);
    for (int t = 0; t < TextureCount; ++t) {
        if (FileRead(file, &TextureLibrary[t * textureBytes], textureBytes) < textureBytes) {
            ConsoleWriteLine("Hiba a texturabeolvasas kozben!!!");
            ConsoleWriteLine(std::string(fileName) + " hibas, vagy nem talalhato");
            ConsoleWriteLine("AAAAAAAAAAAA!!!!!!!!!!!!!!!!!!!!!");
            ExitProgram(1);  // a failure, not a normal end
        }
    }
    FileClose(file);
}
