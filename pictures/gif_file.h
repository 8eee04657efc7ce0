// A clip written into its file frame by frame (pillars-snap --gif, F11's
// clips), so that memory stays the same however long it runs: aside, and
// put in place whole at the end (output::WholeFile).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "output/output.h"
#include "pictures/gif.h"

namespace pictures {

class GifFile {
public:
    // rate is the pace of the frames added without a time of their own.
    explicit GifFile(GifClipOptions options);
    GifFile(const GifFile&) = delete;
    GifFile& operator=(const GifFile&) = delete;

    // The clip to be put at path (output::WholeFile::Open: a destination
    // that cannot take it is refused here), or named in folder at the end.
    bool Open(const std::string& path, std::string& error);
    bool OpenIn(const std::string& folder, std::string& error);

    // Adds a frame on screen from shown (hundredths of a second from the
    // clip's start), or, without it, at the clip's rate (frame k from
    // GifFrameStart(k, rate)). False, with the reason ("cannot write it:
    // No space left on device"), once the file cannot take the clip.
    bool Add(const pc::Screen& screen, std::uint64_t shown, std::string& error);
    bool Add(const pc::Screen& screen, std::string& error) {
        return Add(screen, GifFrameStart(Frames(), rate_), error);
    }
    std::uint64_t Frames() const { return writer_.Frames(); }

    // Ends the clip, its last frame on screen until end (or, without it,
    // until the next frame's time at the rate), and writes the whole of it
    // into the file; false as Add.
    bool Finish(std::uint64_t end, std::string& error);
    bool Finish(std::string& error) { return Finish(GifFrameStart(Frames(), rate_), error); }

    // Puts the finished clip in place: at the name of Open, or under the
    // first free name of those in folder (output::TempFile::CommitNew).
    bool Commit(std::string& error) { return file_.Commit(error); }
    std::optional<std::string> CommitNew(const std::function<std::string(long long)>& name, long long first,
                                         std::string& error) {
        return file_.CommitNew(name, first, error);
    }

private:
    double rate_;
    output::WholeFile file_;
    std::string failure_;
    GifWriter writer_;
};

}  // namespace pictures
