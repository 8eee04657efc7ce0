// The Windows packages' smoke program (scripts/windows-test): it calls every
// library the Windows programs bundle, so that the cross build, the DLLs
// collected beside it, the zip and the installer are shown to work under
// Wine, and it draws what the map needs: text from the font file beside the
// program through cairo and FreeType, shown in an SDL window on the dummy
// driver, read back and written as a PNG; and the order in which
// libimagequant lists colours that are equally popular, which is the C
// library's sort's unless the project's is built in.
//
//   smoke OUT.png
//
// prints one line of what it found, ending in the pixels' CRC-32, which a
// build for this machine of the same source prints too; exits 0 when every
// step worked and the text left ink.
#include <SDL.h>
#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <gif_lib.h>
#include <jpeglib.h>
#include <libexif/exif-data.h>
#include <libimagequant.h>
#include <png.h>
#include <stb_image_resize.h>
#include <webp/decode.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 240;
constexpr int kHeight = 64;

// Straight 0xAARRGGBB pixels, a row after another.
using Pixels = std::vector<std::uint32_t>;

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "smoke: %s\n", what.c_str());
    std::exit(1);
}

// The font file beside the program.
std::string FontPath() {
    char* base = SDL_GetBasePath();
    if (base == nullptr) Fail(std::string("no folder of the program: ") + SDL_GetError());
    std::string path = std::string(base) + "DejaVuSans.ttf";
    SDL_free(base);
    return path;
}

// Dark text on a light ground, drawn by cairo with the font file's face.
Pixels DrawText(const std::string& font_path) {
    FT_Library library;
    FT_Face face;
    if (FT_Init_FreeType(&library) != 0) Fail("FreeType did not start");
    if (FT_New_Face(library, font_path.c_str(), 0, &face) != 0) Fail("cannot read the font " + font_path);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0.95, 0.93, 0.85);
    cairo_paint(cr);
    cairo_font_face_t* cairo_face = cairo_ft_font_face_create_for_ft_face(face, 0);
    cairo_set_font_face(cr, cairo_face);
    cairo_set_font_size(cr, 28);
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.3);
    cairo_move_to(cr, 12, 44);
    cairo_show_text(cr, "Pillars 1.1");
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) Fail(cairo_status_to_string(cairo_status(cr)));
    cairo_surface_flush(surface);
    Pixels pixels(kWidth * kHeight);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < kHeight; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
        for (int x = 0; x < kWidth; ++x) pixels[y * kWidth + x] = row[x] | 0xff000000u;
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    cairo_font_face_destroy(cairo_face);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return pixels;
}

// The pixels shown in a window by SDL's software renderer and read back.
Pixels ShowInWindow(const Pixels& pixels, std::string& driver) {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) Fail(std::string("SDL_Init: ") + SDL_GetError());
    driver = SDL_GetCurrentVideoDriver();
    SDL_Window* window = SDL_CreateWindow("smoke", 0, 0, kWidth, kHeight, 0);
    if (window == nullptr) Fail(std::string("SDL_CreateWindow: ") + SDL_GetError());
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (renderer == nullptr) Fail(std::string("SDL_CreateRenderer: ") + SDL_GetError());
    SDL_Texture* texture =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, kWidth, kHeight);
    SDL_UpdateTexture(texture, nullptr, pixels.data(), kWidth * 4);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    Pixels shown(kWidth * kHeight);
    if (SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, shown.data(), kWidth * 4) != 0) {
        Fail(std::string("SDL_RenderReadPixels: ") + SDL_GetError());
    }
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return shown;
}

std::vector<unsigned char> ToRgb(const Pixels& pixels) {
    std::vector<unsigned char> rgb;
    rgb.reserve(pixels.size() * 3);
    for (std::uint32_t p : pixels) {
        rgb.push_back(static_cast<unsigned char>(p >> 16));
        rgb.push_back(static_cast<unsigned char>(p >> 8));
        rgb.push_back(static_cast<unsigned char>(p));
    }
    return rgb;
}

void WritePng(const char* path, const std::vector<unsigned char>& rgb) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = kWidth;
    image.height = kHeight;
    image.format = PNG_FORMAT_RGB;
    if (!png_image_write_to_file(&image, path, 0, rgb.data(), kWidth * 3, nullptr)) {
        Fail(std::string("cannot write ") + path + ": " + image.message);
    }
}

int CountInk(const std::vector<unsigned char>& rgb) {
    int ink = 0;
    for (std::size_t i = 0; i < rgb.size(); i += 3) ink += rgb[i] < 128 ? 1 : 0;
    return ink;
}

// libimagequant's palette of a picture of eight colours in equal blocks,
// all as popular as each other: the order it lists them in is its qsort's
// (the project's, with glibc's order), as its CRC-32.
unsigned long TiedPalette() {
    constexpr int side = 64;
    std::vector<unsigned char> rgba(side * side * 4);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const int k = (x / 8) % 4 + 4 * ((y / 8) % 2);
            unsigned char* p = &rgba[(y * side + x) * 4];
            p[0] = static_cast<unsigned char>(k * 37);
            p[1] = static_cast<unsigned char>(k * 91);
            p[2] = static_cast<unsigned char>(k * 53);
            p[3] = 255;
        }
    }
    liq_attr* attr = liq_attr_create();
    if (attr == nullptr) Fail("libimagequant did not start");
    liq_set_speed(attr, 3);
    liq_image* image = liq_image_create_rgba(attr, rgba.data(), side, side, 0);
    liq_result* result = nullptr;
    if (image == nullptr || liq_image_quantize(image, attr, &result) != LIQ_OK) Fail("libimagequant failed");
    const liq_palette* palette = liq_get_palette(result);
    if (palette->count != 8) Fail("libimagequant found " + std::to_string(palette->count) + " colours, not 8");
    const unsigned long crc =
        crc32(0, reinterpret_cast<const Bytef*>(palette->entries), static_cast<uInt>(palette->count * sizeof(liq_color)));
    liq_result_destroy(result);
    liq_image_destroy(image);
    liq_attr_destroy(attr);
    return crc;
}

// The libraries that the map's text does not need, each asked for
// something small: their DLLs are loaded and answer.
std::string OtherLibraries(const std::vector<unsigned char>& rgb) {
    jpeg_compress_struct jpeg{};
    jpeg_error_mgr jerr{};
    jpeg.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&jpeg);
    jpeg_destroy_compress(&jpeg);
    ExifData* exif = exif_data_new();
    if (exif == nullptr) Fail("libexif did not start");
    exif_data_unref(exif);
    std::vector<unsigned char> half((kWidth / 2) * (kHeight / 2) * 3);
    if (!stbir_resize_uint8(rgb.data(), kWidth, kHeight, 0, half.data(), kWidth / 2, kHeight / 2, 0, 3)) {
        Fail("stb_image_resize failed");
    }
    char line[200];
    std::snprintf(line, sizeof line, "zlib %s, webp %x, giflib \"%s\", jpeg %d, tied palette %08lx", zlibVersion(),
                  static_cast<unsigned>(WebPGetDecoderVersion()), GifErrorString(E_GIF_ERR_OPEN_FAILED),
                  JPEG_LIB_VERSION, TiedPalette());
    return line;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: smoke OUT.png\n");
        return 2;
    }
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    const Pixels drawn = DrawText(FontPath());
    std::string driver;
    const Pixels shown = ShowInWindow(drawn, driver);
    if (shown != drawn) Fail("the window's pixels differ from the drawn ones");
    const std::vector<unsigned char> rgb = ToRgb(shown);
    WritePng(argv[1], rgb);
    const int ink = CountInk(rgb);
    if (ink == 0) Fail("the text left no ink");
    const std::string others = OtherLibraries(rgb);
    const unsigned long crc = crc32(0, rgb.data(), static_cast<uInt>(rgb.size()));
    std::printf("smoke: video %s, %s, ink %d, pixels %08lx\n", driver.c_str(), others.c_str(), ink, crc);
    return 0;
}
