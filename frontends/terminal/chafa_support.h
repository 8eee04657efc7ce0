// Chafa's objects, owned, and the process's terminal as Chafa knows it: for
// the painters that draw through Chafa and for telling what the terminal
// can show.
#pragma once

#include <chafa.h>

#include <memory>
#include <string>

namespace frontend {

struct TermInfoUnref {
    void operator()(ChafaTermInfo* info) const { chafa_term_info_unref(info); }
};
struct CanvasUnref {
    void operator()(ChafaCanvas* canvas) const { chafa_canvas_unref(canvas); }
};
struct ConfigUnref {
    void operator()(ChafaCanvasConfig* config) const { chafa_canvas_config_unref(config); }
};
struct SymbolMapUnref {
    void operator()(ChafaSymbolMap* map) const { chafa_symbol_map_unref(map); }
};
using TermInfo = std::unique_ptr<ChafaTermInfo, TermInfoUnref>;
using Canvas = std::unique_ptr<ChafaCanvas, CanvasUnref>;
using CanvasConfig = std::unique_ptr<ChafaCanvasConfig, ConfigUnref>;
using SymbolMap = std::unique_ptr<ChafaSymbolMap, SymbolMapUnref>;

// The terminal that the environment envp (NAME=value strings, ending with a
// null pointer) tells of, from Chafa's database.
TermInfo DetectTermInfo(const char* const* envp);

// The process's terminal as Chafa knows it, with the sequences of the
// modes we may use where its database lacks them: 24-bit colour (tmux
// passes it on, or turns it into what the terminal outside has) and
// iTerm2's images (when asked for by name).
TermInfo OurTermInfo();

// The text of a GString Chafa made, which is freed.
std::string TakeString(GString* text);

}  // namespace frontend
