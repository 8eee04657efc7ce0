/*
 * Turns a Picture into RGB bytes by way of a cairo image surface. RenderRgb loads cairo, makes the
 * surface and its context, lets DrawShapes paint the background and shapes, and has SurfaceRgb
 * repack the pixels; WritePng passes those bytes on to the PNG writer. Cairo is called through the
 * table LoadCairo gives, so loading must come first. Source, dash and line width stay set in the
 * context from one shape to the next, so Paint and DrawText set them again before they stroke.
 */
#include "drawing/cairo_painter.h"

#include <cmath>
#include <memory>

#include "drawing/cairo_library.h"
#include "drawing/font_faces.h"
#include "pictures/capture.h"
#include "platform/arith.h"

namespace drawing {

namespace {

void SetColour(const Cairo& c, cairo_t* cr, const Colour& colour) {
    // Cairo takes channels from 0 to 1, so an alpha of 255 becomes 1.0 and 51 becomes 0.2.
    c.cairo_set_source_rgba(cr, colour.r / 255.0, colour.g / 255.0, colour.b / 255.0, colour.a / 255.0);
}

// Fills and strokes the current path as the shape asks, then clears it.
void Paint(const Cairo& c, cairo_t* cr, const Shape& s) {
    if (s.fill.a > 0) {
        SetColour(c, cr, s.fill);
        // The path is kept, so that the stroke below can follow the same outline.
        c.cairo_fill_preserve(cr);
    }
    if (s.stroke.a > 0 && s.width > 0) {
        SetColour(c, cr, s.stroke);
        c.cairo_set_line_width(cr, s.width);
        if (s.dashed) {
            static const double dashes[] = {4, 3};
            c.cairo_set_dash(cr, dashes, 2, 0);
            // Round caps would lengthen each dash by half the line width at both ends: at width 3
            // they would close the 3-pixel gaps.
            c.cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
        } else {
            // Clears the dashes an earlier shape may have left in the context.
            c.cairo_set_dash(cr, nullptr, 0, 0);
            c.cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        }
        c.cairo_stroke_preserve(cr);
    }
    // Both calls above preserve the path; left in place, it would be drawn again as part of the
    // next shape.
    c.cairo_new_path(cr);
}

// The letters as every machine draws them: grey anti-aliasing, outlines
// slightly hinted (vertically only), advances rounded to whole pixels.
void SetFontOptions(const Cairo& c, cairo_t* cr) {
    // Cairo copies the options into the context, so these can be freed on return.
    std::unique_ptr<cairo_font_options_t, void (*)(cairo_font_options_t*)> options(c.cairo_font_options_create(),
                                                                                   c.cairo_font_options_destroy);
    c.cairo_font_options_set_antialias(options.get(), CAIRO_ANTIALIAS_GRAY);
    c.cairo_font_options_set_subpixel_order(options.get(), CAIRO_SUBPIXEL_ORDER_DEFAULT);
    c.cairo_font_options_set_hint_style(options.get(), CAIRO_HINT_STYLE_SLIGHT);
    c.cairo_font_options_set_hint_metrics(options.get(), CAIRO_HINT_METRICS_ON);
    c.cairo_set_font_options(cr, options.get());
}

void DrawText(const Cairo& c, cairo_t* cr, const FontFaces& faces, const Shape& s) {
    if (s.points.empty() || s.text.empty()) return;
    // UseFontFolder stores both faces or neither, so a regular face means there is a bold one too.
    if (faces.regular) {
        c.cairo_set_font_face(cr, s.bold ? faces.bold : faces.regular);
    } else {
        // cairo's own font (the "@cairo:" family), drawn without asking
        // the system for one.
        c.cairo_select_font_face(cr, "@cairo:sans-serif", CAIRO_FONT_SLANT_NORMAL,
                                 s.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    }
    c.cairo_set_font_size(cr, s.size);
    cairo_text_extents_t extents;
    // Measured only now, because the advance depends on the face and size set above.
    c.cairo_text_extents(cr, s.text.c_str(), &extents);
    double x = s.points[0].x, y = s.points[0].y;
    // With an advance of 40 and an anchor at x = 100, centred text starts at 80 and right-aligned
    // text at 60.
    if (s.align == Shape::Centre) x -= extents.x_advance / 2;
    if (s.align == Shape::Right) x -= extents.x_advance;
    // The halo goes first, so that the letters cover the inner half of its stroke.
    if (s.stroke.a > 0 && s.width > 0) {
        c.cairo_move_to(cr, x, y);
        c.cairo_text_path(cr, s.text.c_str());
        SetColour(c, cr, s.stroke);
        c.cairo_set_line_width(cr, s.width);
        c.cairo_set_dash(cr, nullptr, 0, 0);
        c.cairo_stroke(cr);
    }
    // cairo_stroke cleared the path and the current point with it, so the start is set again.
    c.cairo_move_to(cr, x, y);
    SetColour(c, cr, s.fill);
    c.cairo_show_text(cr, s.text.c_str());
    c.cairo_new_path(cr);
}

// The background, then every shape in order.
void DrawShapes(const Cairo& c, cairo_t* cr, const Picture& picture) {
    // Holds references of its own until the return, so a UseFontFolder on another thread cannot
    // free the faces in the middle of a picture.
    FontFaces faces;
    TakeFontFaces(faces);
    SetFontOptions(c, cr);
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
                // Without a new sub-path, cairo_arc would draw a line from any current point to
                // the start of the arc.
                c.cairo_new_sub_path(cr);
                c.cairo_arc(cr, s.points[0].x, s.points[0].y, s.radius, 0, 2 * PiDouble);
                Paint(c, cr, s);
                break;
            case Shape::Text: DrawText(c, cr, faces, s); break;
        }
    }
}

// The surface's pixels as 8-bit RGB, row by row. Each pixel of the surface
// is a native 32-bit word 0x00RRGGBB.
std::vector<std::uint8_t> SurfaceRgb(const Cairo& c, cairo_surface_t* surface, int w, int h) {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * h * 3);
    const unsigned char* data = c.cairo_image_surface_get_data(surface);
    // The stride is in bytes and may be more than w * 4, so rows are found by it and not by the
    // width.
    int stride = c.cairo_image_surface_get_stride(surface);
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
        std::uint8_t* out = &rgb[static_cast<std::size_t>(y) * w * 3];
        for (int x = 0; x < w; ++x) {
            // Shifting the whole word gives the same order on any byte order: 0x00336699 becomes
            // 0x33, 0x66, 0x99.
            out[x * 3 + 0] = static_cast<std::uint8_t>(row[x] >> 16);
            out[x * 3 + 1] = static_cast<std::uint8_t>(row[x] >> 8);
            out[x * 3 + 2] = static_cast<std::uint8_t>(row[x]);
        }
    }
    return rgb;
}

}  // namespace

bool CanPaint(std::string& why) { return LoadCairo(why) != nullptr; }

std::vector<std::uint8_t> RenderRgb(const Picture& picture, std::string& error) {
    int w = picture.width, h = picture.height;
    // Both sides are at least 1 from here on, so a drawn picture has at least 3 bytes and WritePng
    // can take an empty result as failure.
    if (w <= 0 || h <= 0 || w > 16384 || h > 16384) {
        error = "cannot draw a picture of " + std::to_string(w) + "x" + std::to_string(h) + " pixels";
        return {};
    }
    const Cairo* loaded = LoadCairo(error);
    if (!loaded) return {};
    const Cairo& c = *loaded;
    ReleaseFontsAtExit();
    std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)> surface(
        c.cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h), c.cairo_surface_destroy);
    // Declared after the surface, so it is destroyed before it. A surface that could not be made
    // yields a context in an error state, which the check below catches.
    std::unique_ptr<cairo_t, void (*)(cairo_t*)> context(c.cairo_create(surface.get()), c.cairo_destroy);
    cairo_t* cr = context.get();
    if (c.cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
        error = std::string("cannot draw the map: ") + c.cairo_status_to_string(c.cairo_status(cr));
        return {};
    }
    DrawShapes(c, cr, picture);
    // Finishes pending drawing before the pixels are read straight from memory.
    c.cairo_surface_flush(surface.get());
    // A cairo error stays in the context, so one check here covers every drawing call before it.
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
