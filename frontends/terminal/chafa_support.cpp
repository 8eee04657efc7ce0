/*
 * Asks Chafa's terminal database about an environment and owns the result.
 */
#include "frontends/terminal/chafa_support.h"

namespace frontend {

TermInfo DetectTermInfo(const char* const* envp) {
    return TermInfo(chafa_term_db_detect(chafa_term_db_get_default(), const_cast<gchar**>(envp)));
}

}  // namespace frontend
