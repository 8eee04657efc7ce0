#include "web/page_level.h"

#include <emscripten.h>

namespace {

// The text (0), the file's name (1) or the digest (2) of the level the page
// has staged, as bytes: its size, with up to capacity bytes copied to into;
// -1 when the page has none of it (the built-in level has no text).
EM_JS(int, PageLevelPart, (int part, char* into, int capacity), {
    const bytes = Module.pillarsPage.levelPart(part);
    if (!bytes) return -1;
    if (into) HEAPU8.set(bytes.subarray(0, capacity), into);
    return bytes.length;
});
EM_JS(int, PageLevelNew, (), { return Module.pillarsPage.levelChanged() ? 1 : 0; });
EM_JS(void, PageLevelRefused, (const char* bytes, int size), {
    Module.pillarsPage.levelRefused(new TextDecoder().decode(HEAPU8.subarray(bytes, bytes + size)));
});
EM_JS(void, PageLevelTaken, (), { Module.pillarsPage.levelTaken(); });
// The walk to play, handed out as PageLevelPart hands out the level's text.
EM_JS(int, PageWalkPart, (char* into, int capacity), {
    const bytes = Module.pillarsPage.walkToPlay();
    if (!bytes) return -1;
    if (into) HEAPU8.set(bytes.subarray(0, capacity), into);
    return bytes.length;
});
EM_JS(double, PageWalkRate, (), { return Module.pillarsPage.playRate(); });
EM_JS(void, PageWalkPlayed, (double played, double total, int done), {
    Module.pillarsPage.played(played, total, done !== 0);
});
EM_JS(void, PageWalkRefused, (const char* bytes, int size), {
    Module.pillarsPage.walkRefused(new TextDecoder().decode(HEAPU8.subarray(bytes, bytes + size)));
});
EM_JS(void, PageWalkNote, (const char* bytes, int size), {
    Module.pillarsPage.walkNote(new TextDecoder().decode(HEAPU8.subarray(bytes, bytes + size)));
});
EM_ASYNC_JS(void, PageKeyWithin, (double ms), { await Module.pillarsPage.keyQueued(ms); });

// Bytes the page hands out by size first, then into a buffer of that size.
template <typename Take>
std::optional<std::string> Bytes(Take take) {
    const int size = take(nullptr, 0);
    if (size < 0) return std::nullopt;
    std::string bytes(static_cast<std::size_t>(size), '\0');
    if (size > 0) take(bytes.data(), size);
    return bytes;
}

}  // namespace

namespace web {

PageLevel TakePageLevel() {
    auto part = [](int n) { return Bytes([n](char* into, int capacity) { return PageLevelPart(n, into, capacity); }); };
    return PageLevel{part(0), part(1).value_or("level"), part(2).value_or("")};
}

bool PageLevelChanged() { return PageLevelNew() != 0; }

void RefusePageLevel(const std::string& error) { PageLevelRefused(error.data(), static_cast<int>(error.size())); }

void TellPageLevelTaken() { PageLevelTaken(); }

std::optional<std::string> PageWalkToPlay() { return Bytes(PageWalkPart); }

double PagePlayRate() { return PageWalkRate(); }

void TellPagePlayed(std::uint64_t played, std::uint64_t total, bool done) {
    PageWalkPlayed(static_cast<double>(played), static_cast<double>(total), done ? 1 : 0);
}

void RefusePageWalk(const std::string& error) { PageWalkRefused(error.data(), static_cast<int>(error.size())); }

void NotePageWalk(const std::string& note) { PageWalkNote(note.data(), static_cast<int>(note.size())); }

void WaitForPageKeyWithin(double ms) { PageKeyWithin(ms); }

}  // namespace web
