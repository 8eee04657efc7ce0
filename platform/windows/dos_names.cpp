#include "platform/dos_names.h"

namespace pc {

// Windows finds names without regard to case itself.
std::string DosPath(const std::string& name) { return name; }

}  // namespace pc
