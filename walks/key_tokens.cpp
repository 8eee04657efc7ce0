#include "walks/key_tokens.h"

#include <charconv>

namespace walks {

bool ParseNumber(std::string_view text, std::uint64_t max, std::uint64_t& value) {
    if (text.empty() || text.size() > 12) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && ptr == text.data() + text.size() && value <= max;
}

namespace {


struct Named {
    std::string_view name;
    pc::KeyPress key;
};
constexpr Named NamedKeys[] = {
    {"up", pc::KeyPress::Extended(72)},   {"down", pc::KeyPress::Extended(80)},
    {"left", pc::KeyPress::Extended(75)}, {"right", pc::KeyPress::Extended(77)},
    {"esc", pc::KeyPress::Char(27)},      {"enter", pc::KeyPress::Char(13)},
    {"space", pc::KeyPress::Char(32)},
};

constexpr std::string_view RestartToken = "restart";

std::optional<pc::KeyPress> ParseKey(std::string_view t) {
    for (const Named& n : NamedKeys)
        if (t == n.name) return n.key;
    if (t == RestartToken) return RestartPress;
    std::uint64_t n;
    if (t.substr(0, 5) == "code:" && ParseNumber(t.substr(5), 255, n))
        return pc::KeyPress{1, {static_cast<std::uint8_t>(n), 0}};
    if (t.substr(0, 4) == "ext:" && ParseNumber(t.substr(4), 255, n))
        return pc::KeyPress::Extended(static_cast<std::uint8_t>(n));
    if (t.size() == 1 && t[0] > ' ' && t[0] < 127) return pc::KeyPress::Char(static_cast<std::uint8_t>(t[0]));
    return std::nullopt;
}

}  // namespace

std::string QuoteToken(std::string_view token) {
    // Shown as typed, except bytes that a terminal would act on or garble;
    // a very long token is cut.
    constexpr std::size_t Shown = 40;
    std::string out = "\"";
    for (std::size_t i = 0; i < token.size() && i < Shown; ++i) {
        auto c = static_cast<unsigned char>(token[i]);
        if (c >= ' ' && c < 127 && c != '"' && c != '\\') {
            out += static_cast<char>(c);
        } else {
            static constexpr char hex[] = "0123456789abcdef";
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    if (token.size() > Shown) out += "...";
    return out + "\"";
}

std::optional<ScriptedKey> ParseKeyToken(std::string_view token, std::string& error) {
    std::string_view name = token;
    std::uint64_t count = 1;
    // A trailing *N repeats the key; a lone "*" is the character itself.
    auto star = token.rfind('*');
    if (star != std::string_view::npos && star > 0) {
        if (!ParseNumber(token.substr(star + 1), MaxRepeat, count)) {
            error = "bad repeat count in key token " + QuoteToken(token);
            return std::nullopt;
        }
        name = token.substr(0, star);
    }
    auto key = ParseKey(name);
    if (!key) {
        error = "unknown key token " + QuoteToken(token);
        return std::nullopt;
    }
    return ScriptedKey{*key, count};
}

bool IsRestart(const pc::KeyPress& key) { return key.count == 0; }

std::string KeyToken(const pc::KeyPress& key) {
    if (IsRestart(key)) return std::string(RestartToken);
    if (key.count >= 2 && key.codes[0] == 0) {
        for (const Named& n : NamedKeys)
            if (n.key.count == 2 && n.key.codes[1] == key.codes[1]) return std::string(n.name);
        return "ext:" + std::to_string(key.codes[1]);
    }
    std::uint8_t c = key.codes[0];
    for (const Named& n : NamedKeys)
        if (n.key.count == 1 && n.key.codes[0] == c) return std::string(n.name);
    // '#' starts a comment in a walk file, so it is written by its code.
    if (key.count == 1 && c > ' ' && c < 127 && c != '#') return std::string(1, static_cast<char>(c));
    return "code:" + std::to_string(c);
}

std::optional<std::vector<ScriptedKey>> ParseKeys(std::string_view text, std::string& error) {
    std::vector<ScriptedKey> keys;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r') {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && text[end] != ' ' && text[end] != '\t' && text[end] != '\n' && text[end] != '\r')
            ++end;
        auto key = ParseKeyToken(text.substr(i, end - i), error);
        if (!key) return std::nullopt;
        i = end;
        if (key->count > 0) keys.push_back(*key);
    }
    return keys;
}

pc::KeyPress KeyFeed::Next() {
    while (index_ < keys_.size() && used_ == keys_[index_].count) {
        ++index_;
        used_ = 0;
    }
    if (index_ == keys_.size()) return pc::EscapeKey;
    ++used_;
    return keys_[index_].key;
}

}  // namespace walks
