/* JPEG reading with libjpeg-turbo. Its errors, and its warnings about
 * corrupt or missing data, longjmp back to the setjmp in read_jpeg; the
 * state that must be freed afterwards lives in its caller. */
#include <stdio.h>
/* jpeglib.h needs stdio.h first */
#include <jerror.h>
#include <jpeglib.h>
#include <libexif/exif-data.h>
#include <setjmp.h>
#include <stdlib.h>
#include <string.h>

#include "codecs.h"

/* A progressive picture has a dozen scans or so; thousands of them only
 * make decoding slow. */
enum { max_scans = 1000 };

typedef struct jpeg_state {
    struct jpeg_error_mgr errors; /* first, so that cinfo->err finds the state */
    jmp_buf jump;
    char* error;
    struct jpeg_decompress_struct cinfo;
    struct jpeg_progress_mgr progress;
    int created;
    int out_of_memory;
} jpeg_state;

static void on_error(j_common_ptr cinfo) {
    jpeg_state* s = (jpeg_state*)cinfo->err;
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    if (!s->error[0]) snprintf(s->error, tex_error_size, "%s", text);
    if (cinfo->err->msg_code == JERR_OUT_OF_MEMORY) s->out_of_memory = 1;
    longjmp(s->jump, 1);
}

/* A warning means the data is damaged or cut short: the picture would come
 * out partly grey, so it is refused. Only stray bytes between markers,
 * which many cameras write and which lose nothing, are let through. */
static void on_message(j_common_ptr cinfo, int level) {
    if (level < 0 && cinfo->err->msg_code != JWRN_EXTRANEOUS_DATA) on_error(cinfo);
}

static void on_progress(j_common_ptr cinfo) {
    jpeg_state* s = (jpeg_state*)cinfo->err;
    if (s->cinfo.input_scan_number > max_scans) {
        snprintf(s->error, tex_error_size, "more than %d scans", max_scans);
        longjmp(s->jump, 1);
    }
}

/* The Exif orientation in an APP1 marker's data, or 0. A camera that was
 * held upright stores its picture lying on its side and says so here. */
static int exif_orientation(const unsigned char* data, unsigned length) {
    ExifData* exif;
    ExifEntry* entry;
    int orientation = 0;
    if (length < 6 || memcmp(data, "Exif\0\0", 6) != 0) return 0;
    exif = exif_data_new_from_data(data, length);
    if (!exif) return 0;
    entry = exif_data_get_entry(exif, EXIF_TAG_ORIENTATION);
    if (entry && entry->format == EXIF_FORMAT_SHORT && entry->components >= 1 && entry->size >= 2) {
        orientation = exif_get_short(entry->data, exif_data_get_byte_order(exif));
        if (orientation < 1 || orientation > 8) orientation = 0;
    }
    exif_data_unref(exif);
    return orientation;
}

/* The steps of read_jpeg. The decoder's errors jump back to read_jpeg;
 * what they allocate is kept in the state or the picture. */

/* The decompressor over the file's bytes, up to the end of its header. */
static void read_header(jpeg_state* s, const unsigned char* data, size_t size) {
    jpeg_create_decompress(&s->cinfo);
    s->created = 1;
    s->progress.progress_monitor = on_progress;
    s->cinfo.progress = &s->progress;
    jpeg_mem_src(&s->cinfo, data, (unsigned long)size);
    jpeg_save_markers(&s->cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&s->cinfo, TRUE);
}

/* The orientation from the first APP1 marker that gives one. */
static void read_orientation(jpeg_state* s, tex_picture* p) {
    jpeg_saved_marker_ptr marker;
    for (marker = s->cinfo.marker_list; marker && !p->orientation; marker = marker->next)
        if (marker->marker == JPEG_APP0 + 1) p->orientation = exif_orientation(marker->data, marker->data_length);
}

/* The decoded rows into p->rgba; 0 with the message on failure. */
static int read_rows(jpeg_state* s, JDIMENSION width, JDIMENSION height, tex_picture* p) {
    p->rgba = (unsigned char*)malloc((size_t)width * height * 4);
    if (!p->rgba) {
        snprintf(s->error, tex_error_size, "out of memory");
        s->out_of_memory = 1;
        return 0;
    }
    while (s->cinfo.output_scanline < height) {
        JSAMPROW row = p->rgba + (size_t)s->cinfo.output_scanline * width * 4;
        if (jpeg_read_scanlines(&s->cinfo, &row, 1) != 1) {
            snprintf(s->error, tex_error_size, "the file ends too soon (truncated)");
            return 0;
        }
    }
    return 1;
}

/* CMYK pixels, decoded into the four bytes of each, as RGB with full
 * alpha. Adobe's CMYK files (the ones with an Adobe marker, which is nearly
 * all of them) store the inks inverted. */
static void cmyk_to_rgba(unsigned char* rgba, size_t total, int inverted) {
    size_t n;
    for (n = 0; n < total; ++n) {
        unsigned char* px = rgba + n * 4;
        unsigned c = px[0], m = px[1], yl = px[2], k = px[3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            yl = 255 - yl;
            k = 255 - k;
        }
        px[0] = (unsigned char)((c * k + 127) / 255);
        px[1] = (unsigned char)((m * k + 127) / 255);
        px[2] = (unsigned char)((yl * k + 127) / 255);
        px[3] = 255;
    }
}

/* The only function that calls setjmp. */
static int read_jpeg(jpeg_state* s, const unsigned char* data, size_t size, const tex_limits* limits,
                     tex_picture* p) {
    JDIMENSION width, height;
    int cmyk;
    if (setjmp(s->jump)) return 0;

    read_header(s, data, size);
    read_orientation(s, p);
    width = s->cinfo.image_width;
    height = s->cinfo.image_height;
    if (!tex_check_size(limits, width, height, p)) return 0;
    cmyk = s->cinfo.jpeg_color_space == JCS_CMYK || s->cinfo.jpeg_color_space == JCS_YCCK;
    s->cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    jpeg_start_decompress(&s->cinfo);
    if (s->cinfo.output_width != width || s->cinfo.output_height != height || s->cinfo.output_components != 4) {
        snprintf(s->error, tex_error_size, "unexpected decoder output");
        return 0;
    }
    p->width = width;
    p->height = height;
    if (!read_rows(s, width, height, p)) return 0;
    jpeg_finish_decompress(&s->cinfo);
    if (cmyk) cmyk_to_rgba(p->rgba, (size_t)width * height, s->cinfo.saw_Adobe_marker);
    return 1;
}

int tex_decode_jpeg(const unsigned char* data, size_t size, const tex_limits* limits, tex_picture* picture) {
    jpeg_state* s;
    int ok;
    memset(picture, 0, sizeof *picture);
    /* On the heap: jmp_buf and the decompressor make a large record. */
    s = (jpeg_state*)calloc(1, sizeof *s);
    if (!s) {
        snprintf(picture->error, tex_error_size, "out of memory");
        picture->out_of_memory = 1;
        return 0;
    }
    s->error = picture->error;
    s->cinfo.err = jpeg_std_error(&s->errors);
    s->errors.error_exit = on_error;
    s->errors.emit_message = on_message;
    ok = read_jpeg(s, data, size, limits, picture);
    if (s->created) jpeg_destroy_decompress(&s->cinfo);
    if (!ok) picture->out_of_memory = s->out_of_memory;
    free(s);
    if (!ok) {
        tex_picture_free(picture);
        if (!picture->error[0]) snprintf(picture->error, tex_error_size, "cannot decode it");
    }
    return ok;
}
