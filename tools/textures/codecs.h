/* The picture codecs that report errors with setjmp/longjmp (libpng,
 * libjpeg). They are written in C so that no C++ object ever lives in a
 * frame that a longjmp skips; the C++ side sees plain return codes. */
#ifndef PILLARS_TEXTURES_CODECS_H
#define PILLARS_TEXTURES_CODECS_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { tex_error_size = 200 };

/* Limits checked against the header before any pixel memory is allocated. */
typedef struct tex_limits {
    unsigned long max_side;   /* pixels on either side */
    unsigned long max_pixels; /* width times height */
} tex_limits;

/* A decoded picture: 8-bit RGBA rows (sRGB, alpha not premultiplied), and
 * for palette PNGs the palette indices and the palette as stored. The
 * buffers come from malloc; tex_picture_free releases them. */
typedef struct tex_picture {
    unsigned long width, height;
    unsigned char* rgba;         /* width * height * 4 */
    unsigned char* indices;      /* width * height, palette PNGs only */
    int palette_count;           /* 0 unless palette PNG */
    unsigned char palette[256 * 3];
    int palette_has_alpha;       /* a tRNS chunk gave some entry alpha < 255 */
    int orientation;             /* how to turn the pixels for showing them: the Exif
                                    orientation, 1 (as stored) to 8; 0 if none given */
    int size_refused;            /* the header gave a size over the limits or zero;
                                    width and height then hold it */
    int out_of_memory;           /* decoding failed for want of memory, not for
                                    anything in the file */
    char error[tex_error_size];  /* why decoding failed */
} tex_picture;

void tex_picture_free(tex_picture* picture);

/* 1 when a picture of width by height pixels is within limits, neither side
 * zero; 0 otherwise. */
int tex_size_allowed(const tex_limits* limits, unsigned long width, unsigned long height);

/* For a decoder that has read the size from the header: 1 when it is
 * allowed; otherwise 0, with picture marked size_refused and the size kept. */
int tex_check_size(const tex_limits* limits, unsigned long width, unsigned long height, tex_picture* picture);

/* Each returns 1 and fills picture, or returns 0 with picture->error set
 * and no memory held. */
int tex_decode_png(const unsigned char* data, size_t size, const tex_limits* limits, tex_picture* picture);
int tex_decode_jpeg(const unsigned char* data, size_t size, const tex_limits* limits, tex_picture* picture);

/* Encodes an 8-bit PNG into a malloc'd buffer: indexed (pixels are indices
 * into palette, palette_count entries of RGB) when palette is given,
 * otherwise RGB (3 bytes a pixel). Returns 1, or 0 with error set. */
int tex_encode_png(unsigned long width, unsigned long height, const unsigned char* pixels,
                   const unsigned char* palette, int palette_count, unsigned char** out, size_t* out_size,
                   char error[tex_error_size]);

#ifdef __cplusplus
}
#endif

#endif
