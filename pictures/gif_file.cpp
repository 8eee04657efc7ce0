/*
 * Passes a clip's bytes from the GIF writer into an output file as they are made, keeping the
 * reason for a failed write in failure_, as the writer itself reports only false.
 */
#include "pictures/gif_file.h"

namespace pictures {

GifFile::GifFile(GifClipOptions options)
    : rate_(options.rate), writer_(options, [this](const std::uint8_t* data, std::size_t size) {
          return file_.Write(data, size, failure_);
      }) {}

bool GifFile::Open(const std::string& path, std::string& error) { return file_.Open(path, error); }

bool GifFile::OpenIn(const std::string& folder, std::string& error) { return file_.OpenIn(folder, error); }

bool GifFile::Add(const pc::Screen& screen, std::uint64_t shown, std::string& error) {
    if (writer_.Add(screen, shown)) return true;
    error = failure_;
    return false;
}

bool GifFile::Finish(std::uint64_t end, std::string& error) {
    // The writer's last bytes go to file_ here, so this comes before the flush.
    if (!writer_.Finish(end)) {
        error = failure_;
        return false;
    }
    return file_.Flush(error);
}

}  // namespace pictures
