/*
 * Looks up the environment in Chafa's default database and returns an owning pointer.
 */
#include "frontends/terminal/chafa_support.h"

namespace frontends::terminal {

TermInfo DetectTermInfo(const char* const* envp) {
    return TermInfo(chafa_term_db_detect(chafa_term_db_get_default(), const_cast<gchar**>(envp)));
}

}  // namespace frontends::terminal
