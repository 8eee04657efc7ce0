// cairo and FreeType, loaded when the first picture is drawn or the first
// font read: a run that draws none (pillars-snap without --map, the
// terminal view) loads neither, nor the fifteen more libraries cairo brings
// (X11's among them), which would take a third of pillars-snap's start.
// Only their headers are needed to build the painter.
#pragma once

#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>

namespace drawing {

#define PILLARS_CAIRO_FUNCTIONS(F)                                                                                   \
    F(cairo_arc) F(cairo_close_path) F(cairo_create) F(cairo_debug_reset_static_data) F(cairo_destroy)              \
    F(cairo_fill_preserve) F(cairo_font_face_destroy) F(cairo_font_face_reference) F(cairo_font_face_set_user_data) \
    F(cairo_font_options_create) F(cairo_font_options_destroy) F(cairo_font_options_set_antialias)                 \
    F(cairo_font_options_set_hint_metrics) F(cairo_font_options_set_hint_style)                                   \
    F(cairo_font_options_set_subpixel_order) F(cairo_image_surface_create) F(cairo_image_surface_get_data)         \
    F(cairo_image_surface_get_stride) F(cairo_line_to) F(cairo_move_to) F(cairo_new_path) F(cairo_new_sub_path)    \
    F(cairo_paint) F(cairo_select_font_face) F(cairo_set_dash) F(cairo_set_font_face) F(cairo_set_font_options)    \
    F(cairo_set_font_size) F(cairo_set_line_cap) F(cairo_set_line_join) F(cairo_set_line_width)                    \
    F(cairo_set_source_rgba) F(cairo_show_text) F(cairo_status) F(cairo_status_to_string) F(cairo_stroke)          \
    F(cairo_stroke_preserve) F(cairo_surface_destroy) F(cairo_surface_flush) F(cairo_text_extents)                 \
    F(cairo_text_path)

#define PILLARS_FREETYPE_FUNCTIONS(F) F(FT_Init_FreeType) F(FT_New_Memory_Face) F(FT_Done_Face) F(FT_Done_FreeType)

struct Cairo {
#define PILLARS_DECLARE(name) decltype(&::name) name = nullptr;
    PILLARS_CAIRO_FUNCTIONS(PILLARS_DECLARE)
    PILLARS_FREETYPE_FUNCTIONS(PILLARS_DECLARE)
#undef PILLARS_DECLARE
    // cairo-ft's one function, declared here: its header asks for
    // fontconfig's, which the painter has no use for.
    cairo_font_face_t* (*cairo_ft_font_face_create_for_ft_face)(FT_Face face, int load_flags) = nullptr;
};

// The libraries' functions, loaded once; null, with the reason in error,
// when they cannot be.
const Cairo* LoadCairo(std::string& error);

}  // namespace drawing
