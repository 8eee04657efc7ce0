// Chafa's terminal database, for telling what the terminal can show.
#pragma once

#include <chafa.h>

#include <memory>

namespace frontends::terminal {

struct TermInfoUnref {
    void operator()(ChafaTermInfo* info) const { chafa_term_info_unref(info); }
};
using TermInfo = std::unique_ptr<ChafaTermInfo, TermInfoUnref>;

// The terminal that the environment envp (NAME=value strings, ending with a
// null pointer) tells of, from Chafa's database.
TermInfo DetectTermInfo(const char* const* envp);

}  // namespace frontends::terminal
