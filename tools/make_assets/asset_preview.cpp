#include "tools/make_assets/asset_preview.h"

#include <cmath>
#include <sstream>

namespace assetgen {

namespace {

struct PreviewWall {
    double X1, Y1, X2, Y2;
    int UStart, UEnd, Texture;
};

// The level: the room's 32 walls and the four pillars' rings.
std::vector<PreviewWall> Level() {
    struct Ring {
        int First, Last;
        double D;
        double Rx, Ry, Cx, Cy;
        bool Outward;
        int Texture, UStep, UWidth;
    };
    const Ring rings[] = {
        {1, 32, 16.0, 2000, 1500, 0, 0, false, 0, 0, 0},
        {33, 48, 8.0, 60, 60, 500, 500, true, 1, 8, 7},
        {49, 64, 8.0, 60, 60, 1000, 500, true, 2, 8, 7},
        {65, 80, 8.0, 60, 60, 1000, -1000, true, 3, 8, 7},
        {81, 100, 9.5, 80, 80, -500, -1000, true, 3, 7, 6},
    };
    const double pi = 3.14159265358979323846;
    std::vector<PreviewWall> walls;
    for (const Ring& r : rings) {
        auto point = [&](int k, double& x, double& y) {
            x = std::nearbyint(r.Rx * std::sin(pi * k / r.D)) + r.Cx;
            y = std::nearbyint(r.Ry * std::cos(pi * k / r.D)) + r.Cy;
        };
        for (int i = r.First; i <= r.Last; ++i) {
            PreviewWall w{};
            if (r.Outward) {
                point(i + 1, w.X1, w.Y1);
                point(i, w.X2, w.Y2);
                w.UEnd = (r.UStep * (i - r.First)) & 255;
                w.UStart = (w.UEnd + r.UWidth) & 255;
            } else {
                point(i, w.X1, w.Y1);
                point(i + 1, w.X2, w.Y2);
                w.UStart = 0;
                w.UEnd = 127;
            }
            w.Texture = r.Texture;
            walls.push_back(w);
        }
    }
    return walls;
}

void Put(Image& image, int x, int y, const Rgb& c) {
    std::uint8_t* p = &image.Pixels[(static_cast<size_t>(y) * image.Width + x) * 3];
    p[0] = c.R;
    p[1] = c.G;
    p[2] = c.B;
}

Image Blank(int width, int height, const Rgb& c) {
    Image image{width, height, std::vector<std::uint8_t>(static_cast<size_t>(width) * height * 3)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) Put(image, x, y, c);
    return image;
}

}  // namespace

Image TextureSheet(const std::vector<std::uint8_t>& library, const Palette& palette, int scale) {
    const int gap = 8;
    const int side = TextureSize * scale;
    Image image = Blank(TextureCount * (side + gap) + gap, side + 2 * gap, Rgb{40, 40, 40});
    for (int t = 0; t < TextureCount; ++t)
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                std::uint8_t index =
                    library[t * TextureBytes + (y / scale) * TextureSize + x / scale];
                Put(image, gap + t * (side + gap) + x, gap + y, palette[index]);
            }
    return image;
}

Image RoomView(const std::vector<std::uint8_t>& library, const Palette& palette,
               const std::string& keys) {
    const double pi = 3.14159265358979323846;
    double cx = 0, cy = 0;
    int angle = 0;
    std::istringstream in(keys);
    std::string token;
    while (in >> token) {
        int count = 1;
        size_t star = token.find('*');
        if (star != std::string::npos) {
            count = std::stoi(token.substr(star + 1));
            token = token.substr(0, star);
        }
        for (int i = 0; i < count; ++i) {
            double phi = 2 * pi * angle / 2048;
            if (token == "up" || token == "down") {
                double s = token == "up" ? 20 : -20;
                cx += s * std::sin(phi);
                cy += s * std::cos(phi);
            } else if (token == "left") {
                angle = (angle - 10) & 2047;
            } else if (token == "right") {
                angle = (angle + 10) & 2047;
            }
        }
    }

    // The eye stays 554 units (the focal length) behind the camera's
    // starting point along -y, whichever way the camera turns.
    const std::vector<PreviewWall> walls = Level();
    const double focal = 554;
    cy -= focal;
    double phi = 2 * pi * angle / 2048;
    double fx = std::sin(phi), fy = std::cos(phi);
    double rx = std::cos(phi), ry = -std::sin(phi);

    Image image = Blank(640, 480, palette[0]);
    for (int x = 0; x < 640; ++x) {
        double dx = fx * focal + rx * (x - 320), dy = fy * focal + ry * (x - 320);
        double best = 1e30;
        int u = 0, texture = -1;
        for (const PreviewWall& w : walls) {
            double ex = w.X2 - w.X1, ey = w.Y2 - w.Y1;
            double den = dx * ey - dy * ex;
            if (den == 0) continue;
            double ax = w.X1 - cx, ay = w.Y1 - cy;
            double s = (ax * ey - ay * ex) / den;
            double t = (ax * dy - ay * dx) / den;
            if (s <= 0 || t < 0 || t >= 1) continue;
            double depth = s * focal;
            if (depth < 4.5 || depth >= best) continue;
            best = depth;
            int width = w.UEnd - w.UStart + 1;
            long column = w.UStart + static_cast<long>(std::trunc(t * width));
            u = static_cast<int>(column < 0 ? 0 : (column > 127 ? 127 : column));
            texture = w.Texture;
        }
        if (texture < 0) continue;
        double half = 300 * focal / best;
        long top = 240 - static_cast<long>(half);
        long bottom = 479 - top;
        long step = 32768 / (bottom - top + 1);
        long acc = 0;
        for (long y = top; y <= bottom; ++y, acc += step) {
            if (y < 0 || y >= 480) continue;
            int row = static_cast<int>(acc >> 8);
            if (row > 127) row = 127;
            Put(image, x, static_cast<int>(y),
                palette[library[texture * TextureBytes + row * TextureSize + u]]);
        }
    }
    return image;
}

std::string EncodePpm(const Image& image) {
    std::string out =
        "P6\n" + std::to_string(image.Width) + " " + std::to_string(image.Height) + "\n255\n";
    out.append(image.Pixels.begin(), image.Pixels.end());
    return out;
}

}  // namespace assetgen
