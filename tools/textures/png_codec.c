/* PNG reading and writing with libpng. libpng reports errors by longjmp to
 * the setjmp in the one function per direction that calls it; everything
 * that must be freed afterwards lives in a state record owned by that
 * function's caller, so nothing is lost when the jump lands. */
#include <png.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "codecs.h"

void tex_picture_free(tex_picture* picture) {
    free(picture->rgba);
    free(picture->indices);
    picture->rgba = NULL;
    picture->indices = NULL;
}

int tex_size_allowed(const tex_limits* limits, unsigned long width, unsigned long height) {
    return width != 0 && height != 0 && width <= limits->max_side && height <= limits->max_side &&
           (unsigned long long)width * height <= limits->max_pixels;
}

int tex_check_size(const tex_limits* limits, unsigned long width, unsigned long height, tex_picture* picture) {
    if (tex_size_allowed(limits, width, height)) return 1;
    picture->size_refused = 1;
    picture->width = width;
    picture->height = height;
    return 0;
}

typedef struct png_state {
    const unsigned char* data;
    size_t size, pos;
    char* error;
    png_structp png;
    png_infop info;
    png_bytep* rows;
    unsigned char* out;       /* encoder: the growing output */
    size_t out_size, out_capacity;
    int out_of_memory;
} png_state;

/* libpng says "Out of memory" or "Insufficient memory" (and zlib's own
 * failures come through as "insufficient memory" too). */
static int is_out_of_memory(const char* message) {
    return strstr(message, "ut of memory") || strstr(message, "nsufficient memory");
}

static void on_error(png_structp png, png_const_charp message) {
    png_state* s = (png_state*)png_get_error_ptr(png);
    if (!s->error[0]) snprintf(s->error, tex_error_size, "%s", message);
    if (is_out_of_memory(message)) s->out_of_memory = 1;
    png_longjmp(png, 1);
}

/* Warnings (a damaged ancillary chunk, say) do not stop the picture. */
static void on_warning(png_structp png, png_const_charp message) {
    (void)png;
    (void)message;
}

static void read_bytes(png_structp png, png_bytep out, png_size_t count) {
    png_state* s = (png_state*)png_get_io_ptr(png);
    if (count > s->size - s->pos) png_error(png, "the file ends too soon (truncated)");
    memcpy(out, s->data + s->pos, count);
    s->pos += count;
}

static unsigned long be32(const unsigned char* p) {
    return ((unsigned long)p[0] << 24) | ((unsigned long)p[1] << 16) | ((unsigned long)p[2] << 8) | p[3];
}

/* The steps of read_png. Each may end in png_error, which jumps back to
 * read_png; what they allocate is kept in the state or the picture. */

/* The reader's input and its limits. */
static void set_up_reading(png_state* s) {
    png_set_read_fn(s->png, s, read_bytes);
    /* The size was checked before; these only keep libpng's own limits
     * from refusing first, and bound what ancillary chunks may take. */
    png_set_user_limits(s->png, 0x7fffffffUL, 0x7fffffffUL);
    png_set_chunk_malloc_max(s->png, 8UL * 1024 * 1024);
    png_set_chunk_cache_max(s->png, 1000);
    /* Only IHDR, PLTE, tRNS and IDAT make the picture: every other chunk is
     * skipped unread. libpng reads a text or profile chunk whole into memory
     * first, and a chunk declaring more than the limit above is only a
     * warning when reading, so a few bytes declaring a gigabyte of text
     * would otherwise have it allocated before the file is found short. */
    png_set_keep_unknown_chunks(s->png, PNG_HANDLE_CHUNK_NEVER, NULL, -1);
}

/* Rows of 8-bit RGBA, or of one palette index a byte. */
static void set_transforms(png_state* s, int bit_depth, int color_type, int interlace) {
    if (bit_depth == 16) png_set_scale_16(s->png);
    if (color_type == PNG_COLOR_TYPE_PALETTE) {
        png_set_packing(s->png);
    } else {
        png_set_expand(s->png);
        if (color_type == PNG_COLOR_TYPE_GRAY || color_type == PNG_COLOR_TYPE_GRAY_ALPHA)
            png_set_gray_to_rgb(s->png);
        if (!(color_type & PNG_COLOR_MASK_ALPHA) && !png_get_valid(s->png, s->info, PNG_INFO_tRNS))
            png_set_filler(s->png, 0xFF, PNG_FILLER_AFTER);
    }
    if (interlace != PNG_INTERLACE_NONE) png_set_interlace_handling(s->png);
    png_read_update_info(s->png, s->info);
}

/* The picture's rows into p->indices (a palette picture) or p->rgba. */
static void read_rows(png_state* s, png_uint_32 width, png_uint_32 height, int palette, tex_picture* p) {
    png_uint_32 y;
    size_t rowbytes = png_get_rowbytes(s->png, s->info);
    if (rowbytes != (palette ? (size_t)width : (size_t)width * 4)) png_error(s->png, "unexpected row layout");
    s->rows = (png_bytep*)malloc(sizeof(png_bytep) * height);
    if (palette) p->indices = (unsigned char*)malloc((size_t)width * height);
    p->rgba = (unsigned char*)malloc((size_t)width * height * 4);
    if (!s->rows || !p->rgba || (palette && !p->indices)) png_error(s->png, "out of memory");
    for (y = 0; y < height; ++y)
        s->rows[y] = (palette ? p->indices + (size_t)y * width : p->rgba + (size_t)y * width * 4);
    png_read_image(s->png, s->rows);
    png_read_end(s->png, NULL);
}

/* The palette as stored into p, and each entry's alpha (255 where the
 * tRNS chunk gives none). */
static void read_palette(png_state* s, tex_picture* p, unsigned char alpha[256]) {
    png_colorp plte = NULL;
    int count = 0, i;
    png_bytep trans = NULL;
    int trans_count = 0;
    if (!png_get_PLTE(s->png, s->info, &plte, &count) || count < 1 || count > 256)
        png_error(s->png, "a palette picture without its palette");
    p->palette_count = count;
    for (i = 0; i < count; ++i) {
        p->palette[i * 3] = plte[i].red;
        p->palette[i * 3 + 1] = plte[i].green;
        p->palette[i * 3 + 2] = plte[i].blue;
    }
    memset(alpha, 255, 256);
    if (png_get_tRNS(s->png, s->info, &trans, &trans_count, NULL) && trans) {
        for (i = 0; i < trans_count && i < 256; ++i) {
            alpha[i] = trans[i];
            if (trans[i] != 255) p->palette_has_alpha = 1;
        }
    }
}

/* A palette picture's indices as RGBA; 0 with the message if a pixel
 * names a colour past the palette's end. */
static int palette_to_rgba(png_state* s, tex_picture* p, size_t total) {
    unsigned char alpha[256];
    int count;
    size_t n;
    read_palette(s, p, alpha);
    count = p->palette_count;
    for (n = 0; n < total; ++n) {
        unsigned index = p->indices[n];
        if ((int)index >= count) {
            snprintf(s->error, tex_error_size, "a pixel uses colour %u of a palette of %d", index, count);
            return 0;
        }
        p->rgba[n * 4] = p->palette[index * 3];
        p->rgba[n * 4 + 1] = p->palette[index * 3 + 1];
        p->rgba[n * 4 + 2] = p->palette[index * 3 + 2];
        p->rgba[n * 4 + 3] = alpha[index];
    }
    return 1;
}

/* The only function that calls setjmp for reading. */
static int read_png(png_state* s, const tex_limits* limits, tex_picture* p) {
    png_uint_32 width, height;
    int bit_depth, color_type, interlace;

    if (setjmp(png_jmpbuf(s->png))) return 0;

    set_up_reading(s);
    png_read_info(s->png, s->info);
    png_get_IHDR(s->png, s->info, &width, &height, &bit_depth, &color_type, &interlace, NULL, NULL);
    if (!tex_check_size(limits, width, height, p)) return 0;
    p->width = width;
    p->height = height;
    set_transforms(s, bit_depth, color_type, interlace);
    read_rows(s, width, height, color_type == PNG_COLOR_TYPE_PALETTE, p);
    if (color_type == PNG_COLOR_TYPE_PALETTE) return palette_to_rgba(s, p, (size_t)width * height);
    return 1;
}

int tex_decode_png(const unsigned char* data, size_t size, const tex_limits* limits, tex_picture* picture) {
    png_state s;
    int ok;
    memset(picture, 0, sizeof *picture);
    memset(&s, 0, sizeof s);
    s.data = data;
    s.size = size;
    s.error = picture->error;

    /* The size comes from the header chunk, which must come first; it is
     * checked here before libpng sees anything. */
    if (size >= 24 && memcmp(data + 12, "IHDR", 4) == 0) {
        unsigned long width = be32(data + 16), height = be32(data + 20);
        if (!tex_check_size(limits, width, height, picture)) return 0;
    }

    s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &s, on_error, on_warning);
    if (s.png) s.info = png_create_info_struct(s.png);
    if (!s.png || !s.info) {
        png_destroy_read_struct(&s.png, NULL, NULL);
        snprintf(picture->error, tex_error_size, "out of memory");
        picture->out_of_memory = 1;
        return 0;
    }
    ok = read_png(&s, limits, picture);
    png_destroy_read_struct(&s.png, &s.info, NULL);
    free(s.rows);
    if (!ok) {
        picture->out_of_memory = s.out_of_memory;
        tex_picture_free(picture);
        if (!picture->error[0]) snprintf(picture->error, tex_error_size, "cannot decode it");
    }
    return ok;
}

static void write_bytes(png_structp png, png_bytep data, png_size_t count) {
    png_state* s = (png_state*)png_get_io_ptr(png);
    if (count > s->out_capacity - s->out_size) {
        size_t capacity = s->out_capacity ? s->out_capacity : 65536;
        unsigned char* grown;
        while (count > capacity - s->out_size) capacity *= 2;
        grown = (unsigned char*)realloc(s->out, capacity);
        if (!grown) png_error(png, "out of memory");
        s->out = grown;
        s->out_capacity = capacity;
    }
    memcpy(s->out + s->out_size, data, count);
    s->out_size += count;
}

static void flush_bytes(png_structp png) { (void)png; }

/* The only function that calls setjmp for writing. */
static int write_png(png_state* s, unsigned long width, unsigned long height, const unsigned char* pixels,
                     const unsigned char* palette, int palette_count) {
    unsigned long y;
    size_t rowbytes = palette ? width : width * 3;
    if (setjmp(png_jmpbuf(s->png))) return 0;
    png_set_write_fn(s->png, s, write_bytes, flush_bytes);
    png_set_IHDR(s->png, s->info, (png_uint_32)width, (png_uint_32)height, 8,
                 palette ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (palette) {
        png_color plte[256];
        int i;
        for (i = 0; i < palette_count; ++i) {
            plte[i].red = palette[i * 3];
            plte[i].green = palette[i * 3 + 1];
            plte[i].blue = palette[i * 3 + 2];
        }
        png_set_PLTE(s->png, s->info, plte, palette_count);
    }
    png_write_info(s->png, s->info);
    for (y = 0; y < height; ++y) png_write_row(s->png, (png_const_bytep)(pixels + y * rowbytes));
    png_write_end(s->png, NULL);
    return 1;
}

int tex_encode_png(unsigned long width, unsigned long height, const unsigned char* pixels,
                   const unsigned char* palette, int palette_count, unsigned char** out, size_t* out_size,
                   char error[tex_error_size]) {
    png_state s;
    int ok;
    memset(&s, 0, sizeof s);
    error[0] = 0;
    s.error = error;
    *out = NULL;
    *out_size = 0;
    s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &s, on_error, on_warning);
    if (s.png) s.info = png_create_info_struct(s.png);
    if (!s.png || !s.info) {
        png_destroy_write_struct(&s.png, NULL);
        snprintf(error, tex_error_size, "out of memory");
        return 0;
    }
    ok = write_png(&s, width, height, pixels, palette, palette_count);
    png_destroy_write_struct(&s.png, &s.info);
    if (!ok) {
        free(s.out);
        if (!error[0]) snprintf(error, tex_error_size, "cannot encode the picture");
        return 0;
    }
    *out = s.out;
    *out_size = s.out_size;
    return 1;
}
