// The Windows packages' smoke program (scripts/windows-test): it calls every
// library the Windows programs bundle, so that the cross build, the DLLs
// collected beside it, the zip and the installer are shown to work under
// Wine, and it draws what the map needs: text from the font file beside the
// program through cairo and FreeType, shown in an SDL window on the dummy
// driver, read back and written as a PNG.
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

// The libraries that the map's text does not need, each asked for
// something small: their DLLs are loaded and answer.
std::string OtherLibraries(const std::vector<unsigned char>& rgb) {
    jpeg_compress_struct jpeg{};
    jpeg_error_mgr jerr{};
    jpeg.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&jpeg);
    jpeg_destroy_compress(&jpeg);
    liq_attr* attr = liq_attr_create();
    if (attr == nullptr) Fail("libimagequant did not start");
    liq_attr_destroy(attr);
    ExifData* exif = exif_data_new();
    if (exif == nullptr) Fail("libexif did not start");
    exif_data_unref(exif);
    std::vector<unsigned char> half((kWidth / 2) * (kHeight / 2) * 3);
    if (!stbir_resize_uint8(rgb.data(), kWidth, kHeight, 0, half.data(), kWidth / 2, kHeight / 2, 0, 3)) {
        Fail("stb_image_resize failed");
    }
    char line[160];
    std::snprintf(line, sizeof line, "zlib %s, webp %x, giflib \"%s\", jpeg %d", zlibVersion(),
                  static_cast<unsigned>(WebPGetDecoderVersion()), GifErrorString(E_GIF_ERR_OPEN_FAILED),
                  JPEG_LIB_VERSION);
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
