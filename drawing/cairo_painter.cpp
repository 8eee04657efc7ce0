#include "drawing/cairo_painter.h"

#include <cairo.h>
#include <dlfcn.h>
#include <fontconfig/fontconfig.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "pictures/capture.h"
#include "platform/arith.h"

namespace drawing {

namespace {

// cairo and fontconfig are loaded when the first picture is drawn: a run
// that draws none (pillars-snap without --map, the terminal view) does not
// load them, nor the fifteen more they bring (X11's among them), which
// would take a third of pillars-snap's start.
#define PILLARS_CAIRO_FUNCTIONS(F)                                                                                   \
    F(cairo_arc) F(cairo_close_path) F(cairo_create) F(cairo_debug_reset_static_data) F(cairo_destroy)              \
    F(cairo_fill_preserve) F(cairo_image_surface_create) F(cairo_image_surface_get_data)                           \
    F(cairo_image_surface_get_stride) F(cairo_line_to) F(cairo_move_to) F(cairo_new_path) F(cairo_new_sub_path)    \
    F(cairo_paint) F(cairo_select_font_face) F(cairo_set_dash) F(cairo_set_font_size) F(cairo_set_line_cap)        \
    F(cairo_set_line_join) F(cairo_set_line_width) F(cairo_set_source_rgba) F(cairo_show_text) F(cairo_status)     \
    F(cairo_status_to_string) F(cairo_stroke) F(cairo_stroke_preserve) F(cairo_surface_destroy)                    \
    F(cairo_surface_flush) F(cairo_text_extents) F(cairo_text_path)

struct Cairo {
#define PILLARS_DECLARE(name) decltype(&::name) name = nullptr;
    PILLARS_CAIRO_FUNCTIONS(PILLARS_DECLARE)
#undef PILLARS_DECLARE
    decltype(&::FcFini) FcFini = nullptr;
};

// The libraries' functions, loaded once; null, with the reason in error,
// when they cannot be.
const Cairo* LoadCairo(std::string& error) {
    static Cairo cairo;
    static std::string failure;
    static std::once_flag loaded;
    std::call_once(loaded, [] {
        void* library = dlopen("libcairo.so.2", RTLD_NOW | RTLD_LOCAL);
        void* fonts = library ? dlopen("libfontconfig.so.1", RTLD_NOW | RTLD_LOCAL) : nullptr;
        if (!fonts) {
            failure = dlerror();
            return;
        }
        Cairo found;
        bool complete = true;
#define PILLARS_LOAD(name)                                                        \
    found.name = reinterpret_cast<decltype(found.name)>(dlsym(library, #name));  \
    complete = complete && found.name;
        PILLARS_CAIRO_FUNCTIONS(PILLARS_LOAD)
#undef PILLARS_LOAD
        found.FcFini = reinterpret_cast<decltype(found.FcFini)>(dlsym(fonts, "FcFini"));
        if (!complete || !found.FcFini) {
            failure = "libcairo.so.2 or libfontconfig.so.1 lacks a function";
            return;
        }
        cairo = found;
    });
    if (!failure.empty()) {
        error = "cannot draw the map: " + failure;
        return nullptr;
    }
    return &cairo;
}
#undef PILLARS_CAIRO_FUNCTIONS

void SetColour(const Cairo& c, cairo_t* cr, const Colour& colour) {
    c.cairo_set_source_rgba(cr, colour.r / 255.0, colour.g / 255.0, colour.b / 255.0, colour.a / 255.0);
}

// Fills and strokes the current path as the shape asks, then clears it.
void Paint(const Cairo& c, cairo_t* cr, const Shape& s) {
    if (s.fill.a > 0) {
        SetColour(c, cr, s.fill);
        c.cairo_fill_preserve(cr);
    }
    if (s.stroke.a > 0 && s.width > 0) {
        SetColour(c, cr, s.stroke);
        c.cairo_set_line_width(cr, s.width);
        if (s.dashed) {
            static const double dashes[] = {4, 3};
            c.cairo_set_dash(cr, dashes, 2, 0);
            c.cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
        } else {
            c.cairo_set_dash(cr, nullptr, 0, 0);
            c.cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        }
        c.cairo_stroke_preserve(cr);
    }
    c.cairo_new_path(cr);
}

void DrawText(const Cairo& c, cairo_t* cr, const Shape& s) {
    if (s.points.empty() || s.text.empty()) return;
    c.cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL,
                             s.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    c.cairo_set_font_size(cr, s.size);
    cairo_text_extents_t extents;
    c.cairo_text_extents(cr, s.text.c_str(), &extents);
    double x = s.points[0].x, y = s.points[0].y;
    if (s.align == Shape::Centre) x -= extents.x_advance / 2;
    if (s.align == Shape::Right) x -= extents.x_advance;
    if (s.stroke.a > 0 && s.width > 0) {
        c.cairo_move_to(cr, x, y);
        c.cairo_text_path(cr, s.text.c_str());
        SetColour(c, cr, s.stroke);
        c.cairo_set_line_width(cr, s.width);
        c.cairo_set_dash(cr, nullptr, 0, 0);
        c.cairo_stroke(cr);
    }
    c.cairo_move_to(cr, x, y);
    SetColour(c, cr, s.fill);
    c.cairo_show_text(cr, s.text.c_str());
    c.cairo_new_path(cr);
}

// The background, then every shape in order.
void DrawShapes(const Cairo& c, cairo_t* cr, const Picture& picture) {
    SetColour(c, cr, picture.background);
    c.cairo_paint(cr);
    c.cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    for (const Shape& s : picture.shapes) {
        switch (s.kind) {
            case Shape::Path:
                if (s.points.empty()) break;
                c.cairo_move_to(cr, s.points[0].x, s.points[0].y);
                for (std::size_t i = 1; i < s.points.size(); ++i) c.cairo_line_to(cr, s.points[i].x, s.points[i].y);
                if (s.closed) c.cairo_close_path(cr);
                Paint(c, cr, s);
                break;
            case Shape::Circle:
                if (s.points.empty()) break;
                c.cairo_new_sub_path(cr);
                c.cairo_arc(cr, s.points[0].x, s.points[0].y, s.radius, 0, 2 * PiDouble);
                Paint(c, cr, s);
                break;
            case Shape::Text: DrawText(c, cr, s); break;
        }
    }
}

// The surface's pixels as 8-bit RGB, row by row. Each pixel of the surface
// is a native 32-bit word 0x00RRGGBB.
std::vector<std::uint8_t> SurfaceRgb(const Cairo& c, cairo_surface_t* surface, int w, int h) {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * h * 3);
    const unsigned char* data = c.cairo_image_surface_get_data(surface);
    int stride = c.cairo_image_surface_get_stride(surface);
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
        std::uint8_t* out = &rgb[static_cast<std::size_t>(y) * w * 3];
        for (int x = 0; x < w; ++x) {
            out[x * 3 + 0] = static_cast<std::uint8_t>(row[x] >> 16);
            out[x * 3 + 1] = static_cast<std::uint8_t>(row[x] >> 8);
            out[x * 3 + 2] = static_cast<std::uint8_t>(row[x]);
        }
    }
    return rgb;
}

// Cairo's font caches and fontconfig's state, given back when the process
// ends, so that leak checkers see every allocation freed.
void ReleaseFonts() {
    std::string error;
    if (const Cairo* c = LoadCairo(error)) {
        c->cairo_debug_reset_static_data();
        c->FcFini();
    }
}

}  // namespace

bool CanPaint(std::string& why) { return LoadCairo(why) != nullptr; }

std::vector<std::uint8_t> RenderRgb(const Picture& picture, std::string& error) {
    int w = picture.width, h = picture.height;
    if (w <= 0 || h <= 0 || w > 16384 || h > 16384) {
        error = "cannot draw a picture of " + std::to_string(w) + "x" + std::to_string(h) + " pixels";
        return {};
    }
    const Cairo* loaded = LoadCairo(error);
    if (!loaded) return {};
    const Cairo& c = *loaded;
    static std::once_flag atExit;
    std::call_once(atExit, [] { std::atexit(&ReleaseFonts); });
    std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)> surface(
        c.cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h), c.cairo_surface_destroy);
    std::unique_ptr<cairo_t, void (*)(cairo_t*)> context(c.cairo_create(surface.get()), c.cairo_destroy);
    cairo_t* cr = context.get();
    if (c.cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
        error = std::string("cannot draw the map: ") + c.cairo_status_to_string(c.cairo_status(cr));
        return {};
    }
    DrawShapes(c, cr, picture);
    c.cairo_surface_flush(surface.get());
    if (c.cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
        error = std::string("cannot draw the map: ") + c.cairo_status_to_string(c.cairo_status(cr));
        return {};
    }
    return SurfaceRgb(c, surface.get(), w, h);
}

bool WritePng(const std::string& path, const Picture& picture, std::string& error) {
    std::vector<std::uint8_t> rgb = RenderRgb(picture, error);
    if (rgb.empty()) {
        error = path + ": " + error;
        return false;
    }
    return pictures::WriteRgbPng(path, rgb.data(), picture.width, picture.height, error);
}

}  // namespace drawing
