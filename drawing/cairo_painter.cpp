#include "drawing/cairo_painter.h"

#include <cairo.h>

#include <cmath>
#include <memory>

#include "drawing/font_faces.h"
#include "pictures/capture.h"
#include "platform/arith.h"

namespace drawing {

namespace {

void SetColour(cairo_t* cr, const Colour& c) {
    cairo_set_source_rgba(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0);
}

// Fills and strokes the current path as the shape asks, then clears it.
void Paint(cairo_t* cr, const Shape& s) {
    if (s.fill.a > 0) {
        SetColour(cr, s.fill);
        cairo_fill_preserve(cr);
    }
    if (s.stroke.a > 0 && s.width > 0) {
        SetColour(cr, s.stroke);
        cairo_set_line_width(cr, s.width);
        if (s.dashed) {
            static const double dashes[] = {4, 3};
            cairo_set_dash(cr, dashes, 2, 0);
            cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
        } else {
            cairo_set_dash(cr, nullptr, 0, 0);
            cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        }
        cairo_stroke_preserve(cr);
    }
    cairo_new_path(cr);
}

// The letters as every machine draws them: grey anti-aliasing, outlines
// slightly hinted (vertically only), advances rounded to whole pixels.
void SetFontOptions(cairo_t* cr) {
    std::unique_ptr<cairo_font_options_t, void (*)(cairo_font_options_t*)> options(cairo_font_options_create(),
                                                                                   &cairo_font_options_destroy);
    cairo_font_options_set_antialias(options.get(), CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_subpixel_order(options.get(), CAIRO_SUBPIXEL_ORDER_DEFAULT);
    cairo_font_options_set_hint_style(options.get(), CAIRO_HINT_STYLE_SLIGHT);
    cairo_font_options_set_hint_metrics(options.get(), CAIRO_HINT_METRICS_ON);
    cairo_set_font_options(cr, options.get());
}

void DrawText(cairo_t* cr, const FontFaces& faces, const Shape& s) {
    if (s.points.empty() || s.text.empty()) return;
    if (faces.regular) {
        cairo_set_font_face(cr, s.bold ? faces.bold : faces.regular);
    } else {
        // cairo's own font (the "@cairo:" family), drawn without asking
        // the system for one.
        cairo_select_font_face(cr, "@cairo:sans-serif", CAIRO_FONT_SLANT_NORMAL,
                               s.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    }
    cairo_set_font_size(cr, s.size);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, s.text.c_str(), &extents);
    double x = s.points[0].x, y = s.points[0].y;
    if (s.align == Shape::Centre) x -= extents.x_advance / 2;
    if (s.align == Shape::Right) x -= extents.x_advance;
    if (s.stroke.a > 0 && s.width > 0) {
        cairo_move_to(cr, x, y);
        cairo_text_path(cr, s.text.c_str());
        SetColour(cr, s.stroke);
        cairo_set_line_width(cr, s.width);
        cairo_set_dash(cr, nullptr, 0, 0);
        cairo_stroke(cr);
    }
    cairo_move_to(cr, x, y);
    SetColour(cr, s.fill);
    cairo_show_text(cr, s.text.c_str());
    cairo_new_path(cr);
}

// The background, then every shape in order.
void DrawShapes(cairo_t* cr, const Picture& picture) {
    FontFaces faces;
    TakeFontFaces(faces);
    SetFontOptions(cr);
    SetColour(cr, picture.background);
    cairo_paint(cr);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    for (const Shape& s : picture.shapes) {
        switch (s.kind) {
            case Shape::Path:
                if (s.points.empty()) break;
                cairo_move_to(cr, s.points[0].x, s.points[0].y);
                for (std::size_t i = 1; i < s.points.size(); ++i) cairo_line_to(cr, s.points[i].x, s.points[i].y);
                if (s.closed) cairo_close_path(cr);
                Paint(cr, s);
                break;
            case Shape::Circle:
                if (s.points.empty()) break;
                cairo_new_sub_path(cr);
                cairo_arc(cr, s.points[0].x, s.points[0].y, s.radius, 0, 2 * PiDouble);
                Paint(cr, s);
                break;
            case Shape::Text: DrawText(cr, faces, s); break;
        }
    }
}

// The surface's pixels as 8-bit RGB, row by row. Each pixel of the surface
// is a native 32-bit word 0x00RRGGBB.
std::vector<std::uint8_t> SurfaceRgb(cairo_surface_t* surface, int w, int h) {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * h * 3);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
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

}  // namespace

bool CanPaint(std::string&) { return true; }

std::vector<std::uint8_t> RenderRgb(const Picture& picture, std::string& error) {
    int w = picture.width, h = picture.height;
    if (w <= 0 || h <= 0 || w > 16384 || h > 16384) {
        error = "cannot draw a picture of " + std::to_string(w) + "x" + std::to_string(h) + " pixels";
        return {};
    }
    ReleaseFontsAtExit();
    std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)> surface(
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h), &cairo_surface_destroy);
    std::unique_ptr<cairo_t, void (*)(cairo_t*)> context(cairo_create(surface.get()), &cairo_destroy);
    cairo_t* cr = context.get();
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
        error = std::string("cannot draw the map: ") + cairo_status_to_string(cairo_status(cr));
        return {};
    }
    DrawShapes(cr, picture);
    cairo_surface_flush(surface.get());
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
        error = std::string("cannot draw the map: ") + cairo_status_to_string(cairo_status(cr));
        return {};
    }
    return SurfaceRgb(surface.get(), w, h);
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
