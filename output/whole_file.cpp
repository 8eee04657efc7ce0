// WholeFile: a file written aside in pieces and put in place whole.
#include <cstring>

#include "output/output.h"

namespace output {

namespace {

// What is held before it goes to the file in one write.
constexpr std::size_t HeldBytes = 1 << 16;

}  // namespace

bool WholeFile::Open(const std::string& path, std::string& error) {
    if (!CheckWholeFileDestination(path, error)) return false;
    if (!temp_.Create(DirName(path), error)) return false;
    path_ = path;
    return true;
}

// Leaves path_ unset, so a file opened this way is put in place by CommitNew, which takes its
// names from the caller; Commit needs path_.
bool WholeFile::OpenIn(const std::string& folder, std::string& error) { return temp_.Create(folder, error); }

// The first failure stays in failure_: every later Flush or Write returns that message and writes
// nothing, so no file with a gap is committed. held_ is emptied either way.
bool WholeFile::Flush(std::string& error) {
    if (failure_.empty() && !held_.empty() && !temp_.Write(held_.data(), held_.size(), failure_) && failure_.empty())
        failure_ = "cannot write it";
    held_.clear();
    if (failure_.empty()) return true;
    error = failure_;
    return false;
}

bool WholeFile::Write(const void* data, std::size_t size, std::string& error) {
    if (!failure_.empty()) {
        error = failure_;
        return false;
    }
    // With 60000 bytes held, 10000 more would pass 65536, so the 60000 go out first and the 10000
    // are then held. A piece of 65536 or more finds held_ empty after this step, so writing it
    // directly keeps the order.
    if (held_.size() + size > HeldBytes && !Flush(error)) return false;
    if (size >= HeldBytes) {
        if (temp_.Write(data, size, failure_)) return true;
        error = failure_;
        return false;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    held_.insert(held_.end(), bytes, bytes + size);
    return true;
}

bool WholeFile::Commit(std::string& error) {
    std::string why;
    // Messages from Flush carry no file name, so it is added here; temp_.Commit names the
    // destination itself.
    if (!Flush(why)) {
        error = PrintableName(path_) + ": " + why;
        return false;
    }
    return temp_.Commit(path_, Existing::Replace, error);
}

std::optional<std::string> WholeFile::CommitNew(const std::function<std::string(long long)>& name, long long first,
                                                std::string& error) {
    if (!Flush(error)) return std::nullopt;
    return temp_.CommitNew(name, first, error);
}

}  // namespace output
