/*
 * Reads the adapter settings from one line of text into an AdapterConfig. Each pass of the loop
 * cuts out one setting and applies it over the defaults, so a later setting replaces an earlier
 * one of the same name, and the first bad one drops the whole result.
 */
#include "frontends/adapter_settings.h"

#include <cstdint>

#include "output/output.h"
#include "walks/key_tokens.h"

namespace frontends {

std::optional<pc::AdapterConfig> ParseAdapter(std::string_view text, std::string& error) {
    pc::AdapterConfig config;
    std::size_t i = 0;
    while (i <= text.size()) {
        std::size_t end = text.find(',', i);
        if (end == std::string_view::npos) end = text.size();
        std::string_view setting = text.substr(i, end - i);
        i = end + 1;
        if (setting.empty()) {
            // An empty piece at the very end is allowed: empty text gives the defaults and
            // "lfb=no," is accepted, while ",lfb=no" is refused.
            if (end == text.size()) break;
            error = "empty adapter setting";
            return std::nullopt;
        }
        // Set only by ParseNumber; when that refuses the text after "gran=", the chain runs on to
        // the unknown setting error.
        std::uint64_t n;
        if (setting == "vbe=none") config.vbeVersion = 0;
        else if (setting == "vbe=1.2") config.vbeVersion = 0x0102;
        else if (setting == "vbe=2.0") config.vbeVersion = 0x0200;
        else if (setting == "vbe=3.0") config.vbeVersion = 0x0300;
        else if (setting.substr(0, 5) == "gran=" && walks::ParseNumber(setting.substr(5), 0xFFFF, n))
            config.granularityKb = static_cast<std::uint16_t>(n);
        else if (setting == "lfb=no") config.refuseLinearBuffer = true;
        else if (setting == "refuse=dosmem") config.refuseDosMemory = true;
        else if (setting == "refuse=window") config.refuseWindow = true;
        else if (setting == "refuse=modeset") config.refuseModeSet = true;
        else {
            error = "unknown adapter setting \"" + output::PrintableName(setting) + "\"";
            return std::nullopt;
        }
    }
    return config;
}

}  // namespace frontends
