// iTerm2's inline images, through Chafa's canvas: the image fills whole
// cells, so that the terminal shows it without scaling.
#include "frontends/terminal/chafa_support.h"
#include "frontends/terminal/pixel_painter.h"

namespace frontend {

namespace {

class ItermPainter : public PixelPainter {
public:
    // The image moves the cursor below it: the last row stays free so that
    // the screen never scrolls.
    explicit ItermPainter(TermInfo info) : PixelPainter(0, 0, true, true), info_(std::move(info)) {}

    TerminalMode Mode() const override { return TerminalMode::Iterm; }

    bool Ready() { return info_ && MakeCanvas(1, 1, 1, 1) != nullptr; }

private:
    void Image(std::string& out, const pc::Screen& screen, const PixelPlacement& placement,
               const TerminalGeometry& geometry) override {
        int cols = placement.imageWidth / geometry.cellWidth, rows = placement.imageHeight / geometry.cellHeight;
        if (!canvas_ || cols != canvasCols_ || rows != canvasRows_ || geometry.cellWidth != canvasCellWidth_ ||
            geometry.cellHeight != canvasCellHeight_) {
            canvas_ = MakeCanvas(cols, rows, geometry.cellWidth, geometry.cellHeight);
            canvasCols_ = cols;
            canvasRows_ = rows;
            canvasCellWidth_ = geometry.cellWidth;
            canvasCellHeight_ = geometry.cellHeight;
        }
        if (!canvas_) return;
        std::string rgba = PlacedImage(screen, placement, 4);
        chafa_canvas_draw_all_pixels(canvas_.get(), CHAFA_PIXEL_RGBA8_UNASSOCIATED,
                                     reinterpret_cast<const guint8*>(rgba.data()), placement.imageWidth,
                                     placement.imageHeight, placement.imageWidth * 4);
        out += TakeString(chafa_canvas_print(canvas_.get(), info_.get()));
    }

    static Canvas MakeCanvas(int cols, int rows, int cellWidth, int cellHeight) {
        CanvasConfig config(chafa_canvas_config_new());
        if (!config) return nullptr;
        chafa_canvas_config_set_pixel_mode(config.get(), CHAFA_PIXEL_MODE_ITERM2);
        chafa_canvas_config_set_geometry(config.get(), cols, rows);
        chafa_canvas_config_set_cell_geometry(config.get(), cellWidth, cellHeight);
        return Canvas(chafa_canvas_new(config.get()));
    }

    TermInfo info_;
    Canvas canvas_;
    int canvasCols_ = 0, canvasRows_ = 0, canvasCellWidth_ = 0, canvasCellHeight_ = 0;
};

}  // namespace

std::unique_ptr<TerminalPainter> MakeItermPainter() {
    auto painter = std::make_unique<ItermPainter>(OurTermInfo());
    if (!painter->Ready()) return nullptr;
    return painter;
}

}  // namespace frontend
