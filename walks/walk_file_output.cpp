// WalkFile: a walk written to its file as it is recorded, through the one
// way of writing the user's files. Native builds only.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "output/output.h"
#include "walks/walk_file.h"

namespace walks {

std::unique_ptr<WalkFile> WalkFile::Create(const std::string& path, std::string& error, std::string header,
                                           bool replace) {
    auto file = std::make_unique<output::StreamFile>();
    if (!file->Open(path, replace ? output::Existing::Replace : output::Existing::Keep, error)) return nullptr;
    bool seekable = std::fseek(file->file(), 0, SEEK_SET) == 0;
    std::unique_ptr<WalkFile> walk(
        new WalkFile(std::move(file), output::PrintableName(path), seekable, std::move(header)));
    const std::string& text = walk->recorder_.Text();
    if (!walk->Write(0, text.size(), error)) return nullptr;
    walk->written_ = text.size();
    return walk;
}

WalkFile::WalkFile(std::unique_ptr<output::StreamFile> file, std::string shown, bool seekable, std::string header)
    : file_(std::move(file)), shown_(std::move(shown)), seekable_(seekable), recorder_(std::move(header)) {}

WalkFile::~WalkFile() {
    std::string ignored;
    Close(ignored);
}

bool WalkFile::PutInPlace(std::string& error) {
    if (!file_ || !file_->file()) {
        error = shown_ + ": the walk file is closed";
        return false;
    }
    return file_->PutInPlace(error);
}

bool WalkFile::Write(std::size_t from, std::size_t to, std::string& error) {
    std::string_view bytes = std::string_view(recorder_.Text()).substr(from, to - from);
    // A last line rewritten shorter blanks the rest of the longer one in
    // the same write (blanks are nothing to a walk file, so that a walk
    // killed before the file is cut short reads the same), then cuts it.
    std::string covered;
    if (seekable_ && extent_ > to) {
        covered.assign(bytes);
        covered.append(extent_ - to - 1, ' ');
        covered += '\n';
        bytes = covered;
    }
    std::FILE* file = file_->file();
    bool ok = true;
    errno = 0;
    if (seekable_ && std::fseek(file, static_cast<long>(from), SEEK_SET) != 0) ok = false;
    if (ok && !bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) ok = false;
    if (ok && std::fflush(file) != 0) ok = false;
    if (ok && seekable_ && extent_ > to && ftruncate(fileno(file), static_cast<off_t>(to)) != 0) ok = false;
    if (ok && seekable_) extent_ = to;
    if (!ok) error = shown_ + ": " + std::strerror(errno ? errno : EIO);
    return ok;
}

bool WalkFile::Press(const pc::KeyPress& key, std::optional<Ticks> at, std::string& error) {
    // Everything before the last line is in the file already; the press
    // changes the last line and may start new ones.
    std::size_t changed = recorder_.LastLineStart();
    recorder_.Press(key, at);
    if (!file_ || !file_->file()) {
        error = shown_ + ": the walk file is closed";
        return false;
    }
    if (seekable_) return Write(changed, recorder_.Text().size(), error);
    // A pipe takes whole lines once their run has ended.
    std::size_t finished = recorder_.LastLineStart();
    if (finished == written_) return true;
    if (!Write(written_, finished, error)) return false;
    written_ = finished;
    return true;
}

bool WalkFile::Close(std::string& error) {
    if (!file_ || !file_->file()) return true;
    bool ok = true;
    if (!seekable_ && written_ < recorder_.Text().size()) {
        ok = Write(written_, recorder_.Text().size(), error);
        if (ok) written_ = recorder_.Text().size();
    }
    std::string why;
    if (!file_->Finish(why) && ok) {
        error = why;
        ok = false;
    }
    file_.reset();
    return ok;
}

void WalkFile::Abandon() { file_.reset(); }

}  // namespace walks
