#include "frontends/terminal/chafa_support.h"

extern "C" char** environ;

namespace frontend {

TermInfo DetectTermInfo(const char* const* envp) {
    return TermInfo(chafa_term_db_detect(chafa_term_db_get_default(), const_cast<gchar**>(envp)));
}

TermInfo OurTermInfo() {
    TermInfo info = DetectTermInfo(environ);
    if (!info) return info;
    const char* const standard[] = {"TERM=xterm-256color", "COLORTERM=truecolor", nullptr};
    if (TermInfo fallback = DetectTermInfo(standard)) chafa_term_info_supplement(info.get(), fallback.get());
    if (!chafa_term_info_have_seq(info.get(), CHAFA_TERM_SEQ_BEGIN_ITERM2_IMAGE)) {
        chafa_term_info_set_seq(info.get(), CHAFA_TERM_SEQ_BEGIN_ITERM2_IMAGE,
                                "\x1b]1337;File=inline=1;width=%1;height=%2;preserveAspectRatio=0:", nullptr);
        chafa_term_info_set_seq(info.get(), CHAFA_TERM_SEQ_END_ITERM2_IMAGE, "\a", nullptr);
    }
    return info;
}

std::string TakeString(GString* text) {
    std::string out(text->str, text->len);
    g_string_free(text, TRUE);
    return out;
}

}  // namespace frontend
