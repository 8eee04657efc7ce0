// The kitty graphics protocol: RGB, zlib-compressed, base64 in chunks. The
// image replaces the one before it (same image and placement id); the
// terminal sends no answers (q=2) and the cursor stays (C=1).
#include <glib.h>
#include <zlib.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "frontends/terminal/pixel_painter.h"

namespace frontends::terminal {

namespace {

// Base64 characters per chunk, as the protocol asks.
constexpr std::size_t Chunk = 4096;

class KittyPainter : public PixelPainter {
public:
    // A kitty image leaves the cursor where it is: the last row can be used.
    KittyPainter() : PixelPainter(0, 0, false, false) {}

    TerminalMode Mode() const override { return TerminalMode::Kitty; }

private:
    void Image(std::string& out, const pc::Screen& screen, const PixelPlacement& placement,
               const TerminalGeometry&) override {
        gchar* text = Packed(PlacedImage(screen, placement, 3));
        if (!text) return;
        AppendChunks(out, text, placement);
        g_free(text);
    }

    // The image compressed, in base64; nothing where zlib fails.
    gchar* Packed(const std::string& rgb) {
        uLongf packedSize = compressBound(static_cast<uLong>(rgb.size()));
        packed_.resize(packedSize);
        if (compress2(packed_.data(), &packedSize, reinterpret_cast<const Bytef*>(rgb.data()),
                      static_cast<uLong>(rgb.size()), 1) != Z_OK)
            return nullptr;
        return g_base64_encode(packed_.data(), packedSize);
    }

    // The first chunk carries the image's keys; m=1 says more follow.
    static void AppendChunks(std::string& out, std::string_view data, const PixelPlacement& placement) {
        std::size_t at = 0;
        do {
            std::size_t n = std::min(Chunk, data.size() - at);
            out += "\x1b_G";
            if (at == 0) {
                out += "a=T,f=24,o=z,i=1,p=1,q=2,C=1,s=";
                AppendNumber(out, placement.imageWidth);
                out += ",v=";
                AppendNumber(out, placement.imageHeight);
                out += ',';
            }
            out += at + n < data.size() ? "m=1;" : "m=0;";
            out += data.substr(at, n);
            out += "\x1b\\";
            at += n;
        } while (at < data.size());
    }

    std::vector<Bytef> packed_;
};

}  // namespace

std::unique_ptr<TerminalPainter> MakeKittyPainter() { return std::make_unique<KittyPainter>(); }

}  // namespace frontends::terminal
