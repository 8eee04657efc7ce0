// The plan a commit leaves in each staging folder while it puts files in
// place: NUL-separated fields, four for each file (see PlanEntry).
#include <cstdlib>

#include "output/internal.h"

namespace output::internal {

std::string EncodePlan(const std::vector<PlanEntry>& entries) {
    std::string text;
    for (const PlanEntry& e : entries) {
        text += e.name;
        text += '\0';
        text += e.existed ? "1" : "0";
        text += '\0';
        text += std::to_string(e.device);
        text += '\0';
        text += std::to_string(e.inode);
        text += '\0';
    }
    return text;
}

std::vector<PlanEntry> DecodePlan(const std::string& text) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\0') {
            fields.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    std::vector<PlanEntry> entries;
    for (std::size_t i = 0; i + 3 < fields.size(); i += 4) {
        PlanEntry e;
        e.name = fields[i];
        if (e.name.empty() || e.name.find('/') != std::string::npos) return {};
        e.existed = fields[i + 1] == "1";
        e.device = std::strtoull(fields[i + 2].c_str(), nullptr, 10);
        e.inode = std::strtoull(fields[i + 3].c_str(), nullptr, 10);
        entries.push_back(e);
    }
    return entries;
}

}  // namespace output::internal
