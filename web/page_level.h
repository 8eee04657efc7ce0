// What the page hands a run of the program besides its keys: the level to
// walk (the text of a level file, the name of the file it came from, and
// the SHA-256 of the text that walk files name it by), a level that takes
// its place while the run goes on (the map's editor), and a walk to play
// before the keys take over (a link's walk). The page's side is
// Module.pillarsPage (web/page/program.js).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace web {

struct PageLevel {
    std::optional<std::string> text;  // the level file's bytes; nothing for the built-in level
    std::string fileName;             // as messages name it: "mine.level"
    std::string sha256;               // the text's digest in hexadecimal; empty when the page has none
};

// The level the page has for the run, or for the change it asked for.
PageLevel TakePageLevel();
// Whether the page has a new level for the running program (asked once:
// the answer is true only the first time).
bool PageLevelChanged();
// The level the page asked for could not be read: why.
void RefusePageLevel(const std::string& error);
// The running program walks the level the page asked for now, and the frame
// on show has been drawn again in it.
void TellPageLevelTaken();

// The walk the page has the run play first, a walk file's text; nothing
// when it has none.
std::optional<std::string> PageWalkToPlay();
// Keys a second to play it at; 0 for at once; below 0 at the walk's own
// pace.
double PagePlayRate();
// How far the walk has been played (keys played of its total); when it is
// over, or the keyboard took over, done.
void TellPagePlayed(std::uint64_t played, std::uint64_t total, bool done);
// The walk could not be read: why (it is not played).
void RefusePageWalk(const std::string& error);
// Something the page is to say about the walk it plays.
void NotePageWalk(const std::string& note);

// Suspends the program until the page queues a key or pokes it, or ms
// milliseconds have passed.
void WaitForPageKeyWithin(double ms);

}  // namespace web
