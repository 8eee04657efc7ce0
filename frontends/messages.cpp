/*
 * Hands the exit code back unchanged and shows nothing itself.
 */
#include "frontends/messages.h"

namespace frontends {

MessagesShown::MessagesShown() = default;

int MessagesShown::End(int code) { return code; }

}  // namespace frontends
