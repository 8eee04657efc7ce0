// The command line of pillars-snap: scripted keys and adapter settings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host.h"

namespace frontend {

// A key press repeated some number of times.
struct ScriptedKey {
    pc::KeyPress key;
    std::uint64_t count;
};

// Parses blank-separated key tokens: up, down, left, right, esc, enter,
// space, code:N, ext:N or one printable character, each optionally followed
// by *N. On a bad token returns nothing and says why in error.
std::optional<std::vector<ScriptedKey>> ParseKeys(std::string_view text, std::string& error);

// Parses comma-separated adapter settings: vbe=none|1.2|2.0|3.0, gran=N,
// lfb=no, refuse=dosmem|window|modeset.
std::optional<pc::AdapterConfig> ParseAdapter(std::string_view text, std::string& error);

// Hands out the scripted keys in order, then Escape for ever.
class KeyFeed {
public:
    explicit KeyFeed(std::vector<ScriptedKey> keys) : keys_(std::move(keys)) {}
    pc::KeyPress Next();

private:
    std::vector<ScriptedKey> keys_;
    std::size_t index_ = 0;
    std::uint64_t used_ = 0;
};

}  // namespace frontend
