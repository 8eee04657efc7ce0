#include "tools/make_assets/asset_generator.h"

#include <algorithm>
#include <cstdlib>

namespace assetgen {

namespace {

using u8 = std::uint8_t;
using u32 = std::uint32_t;
using i64 = std::int64_t;

using datafiles::LibraryBytes;
using datafiles::TextureBytes;
using datafiles::TextureCount;
constexpr int N = datafiles::TextureSide;

// ---------------------------------------------------------------------------
// Integer helpers

int FloorDiv(int a, int b) {
    int q = a / b;
    if (a % b != 0 && ((a < 0) != (b < 0))) --q;
    return q;
}

int Mod(int a, int b) {
    int m = a % b;
    return m < 0 ? m + b : m;
}

// a / b rounded to nearest, halves away from zero; b > 0.
int RoundDiv(i64 a, i64 b) {
    return static_cast<int>(a >= 0 ? (a + b / 2) / b : -((-a + b / 2) / b));
}

// A 32-bit finaliser with good avalanche (every input bit moves every output
// bit about half the time).
u32 Mix(u32 h) {
    h ^= h >> 16;
    h *= 0x7feb352dU;
    h ^= h >> 15;
    h *= 0x846ca68bU;
    h ^= h >> 16;
    return h;
}

u32 Hash(int a, int b, u32 seed) {
    u32 h = Mix(static_cast<u32>(b) * 0x9e3779b1U + seed * 0x632be5abU);
    return Mix(h ^ (static_cast<u32>(a) * 0x85ebca77U));
}

// Smoothstep on 0..4096.
int SmoothWeight(int t) {
    return static_cast<int>(static_cast<i64>(t) * t * (3 * 4096 - 2 * t) >> 24);
}

// Value noise, 0..4095, on a lattice of cellW x cellH cells. Coordinates and
// cell sizes share one unit (callers use 1/16 texel); across, the lattice
// repeats every `period` cells so that textures wrap without a seam.
int Noise(int x, int y, int cellW, int cellH, int period, u32 seed) {
    int ix = FloorDiv(x, cellW);
    int iy = FloorDiv(y, cellH);
    int tx = SmoothWeight((x - ix * cellW) * 4096 / cellW);
    int ty = SmoothWeight((y - iy * cellH) * 4096 / cellH);
    auto at = [&](int i, int j) { return static_cast<int>(Hash(Mod(i, period), j, seed) & 4095U); };
    int a = at(ix, iy), b = at(ix + 1, iy), c = at(ix, iy + 1), d = at(ix + 1, iy + 1);
    int top = a + (b - a) * tx / 4096;
    int bottom = c + (d - c) * tx / 4096;
    return top + (bottom - top) * ty / 4096;
}

// Octaves of value noise, each with half the cell size and half the weight
// of the one before; 0..4095.
int Fractal(int x, int y, int cellW, int cellH, int period, int octaves, u32 seed) {
    i64 sum = 0, weight = 0;
    int amplitude = 1 << (octaves - 1);
    for (int o = 0; o < octaves; ++o) {
        sum += static_cast<i64>(Noise(x, y, cellW, cellH, period, seed + 7919U * o)) * amplitude;
        weight += amplitude;
        amplitude >>= 1;
        cellW >>= 1;
        cellH >>= 1;
        period <<= 1;
    }
    return static_cast<int>(sum / weight);
}

// How close `phase` lies to a multiple of `period`: 256 on it, falling to 0
// at `width` away.
int Vein(int phase, int period, int width) {
    int d = Mod(phase, period);
    d = std::min(d, period - d);
    return d >= width ? 0 : (width - d) * 256 / width;
}

// Noise is sampled at texel centres in 1/16 texel.
int Sx(int u) { return u * 16 + 8; }

// ---------------------------------------------------------------------------
// Palette

struct Key {
    int At;       // shade number
    int R, G, B;  // 6-bit components
};

// Ramps in the order of enum Ramp.
struct RampDef {
    int First, Count;
    Key Keys[4];
};

const RampDef Ramps[RampCount] = {
    {16, 32, {{0, 5, 5, 5}, {12, 24, 23, 20}, {24, 44, 42, 37}, {31, 58, 56, 50}}},    // Limestone
    {48, 32, {{0, 7, 4, 2}, {12, 30, 21, 11}, {24, 52, 41, 25}, {31, 62, 55, 40}}},    // Sandstone
    {80, 32, {{0, 6, 2, 1}, {12, 32, 12, 7}, {24, 52, 28, 17}, {31, 62, 44, 32}}},     // Terracotta
    {112, 32, {{0, 8, 8, 10}, {12, 30, 30, 33}, {24, 52, 52, 53}, {31, 63, 63, 62}}},  // Marble
    {144, 32, {{0, 1, 4, 3}, {12, 8, 22, 15}, {24, 26, 44, 33}, {31, 46, 60, 50}}},    // Verde
    {176, 32, {{0, 2, 3, 5}, {12, 14, 16, 21}, {24, 32, 35, 42}, {31, 48, 51, 57}}},   // Slate
    {208, 32, {{0, 1, 2, 8}, {12, 8, 14, 38}, {24, 26, 36, 58}, {31, 46, 52, 63}}},    // Lapis
    {240, 16, {{0, 8, 5, 1}, {5, 28, 18, 4}, {11, 50, 38, 12}, {15, 63, 54, 26}}},     // Gold
};

// The plain colours of the test card, 6-bit, at indices 0 to 15. Index 0 is
// the night sky that shows above and below every wall.
const int Plain[16][3] = {
    {4, 5, 9},                                              // 0 night
    {0, 0, 0},   {63, 63, 63}, {63, 0, 0},   {0, 63, 0},    // 1 black, 2 white, 3 red, 4 green
    {0, 0, 63},  {63, 63, 0},  {0, 63, 63},  {63, 0, 63},   // 5 blue, 6 yellow, 7 cyan, 8 magenta
    {63, 32, 0}, {16, 16, 16}, {32, 32, 32}, {48, 48, 48},  // 9 orange, 10-12 greys
    {32, 0, 0},  {0, 32, 0},   {0, 0, 32},  // 13 dark red, 14 dark green, 15 dark blue
};

constexpr u8 Black = 1, White = 2, Red = 3, Green = 4, Blue = 5, Yellow = 6, Cyan = 7, Magenta = 8;

u8 Expand6(int v) { return static_cast<u8>(v * 4 + v / 16); }

// ---------------------------------------------------------------------------
// Textures

struct Canvas {
    u8* Texels;
    void Set(int u, int v, u8 index) const { Texels[v * N + u] = index; }
};

// Shade in sixteenths of a step, rounded to the nearest step.
u8 Shade16(Ramp ramp, int level16) { return Shade(ramp, (level16 + 8) >> 4); }

// Pillar shading. A pillar face has one normal, and so would always look
// flat; the textures carry the light instead, from one fixed direction of
// the room, so that every column of a texture is lit as the face it lands on.
//
// A pillar of `faces` faces whose walls are numbered from `firstWall` shows on
// face k the columns step*k + step-1 down to step*k + 2, running from ring
// point firstWall+k+1 back to firstWall+k; ring point i lies at 1/faces turn
// times i. Returns the angle of column u's middle in 1/4096 turn.
int ColumnAngle(int u, int step, int faces, int firstWall) {
    int k = u / step;
    int c = std::max(u % step, 2);  // columns 0 and 1 of a face never show
    int w = step - 2;               // columns a face shows
    // Column c covers t in [(step-1-c)/w, (step-c)/w) from point k+1 towards k.
    i64 twice = 2 * w * (firstWall + k + 1) - (2 * step - 1 - 2 * c);
    return static_cast<int>(4096 * twice / (2 * w * faces));
}

// The light comes from the left of the starting view, a little behind it.
constexpr int LightAngle = 3072 - 256;

// Brightness of a surface whose outward normal points at `angle`, in 1/256:
// a wrapped Lambert term so that the far side keeps some light.
int Lighting(int angle) {
    int h = (4096 + ICos(angle - LightAngle)) / 2;  // 0..4096
    return 72 + static_cast<int>(184LL * h * h / (4096LL * 4096));
}

// Light for each column of a texture worn by 16-faced pillars (pillars 1, 2
// and 3 start at wall 33, 49, 65: all one more than a multiple of 16).
int PillarLight16(int u) { return Lighting(ColumnAngle(u, 8, 16, 1)); }

// Texture 3 is worn by pillar 3 (16 faces, 8 columns apart) and by pillar 4
// (20 walls from wall 81 on a 19-point ring, 7 columns apart). The same
// column lands about 66 degrees further round on pillar 4, so the light is
// set halfway between the two.
int SharedPillarLight(int u) {
    int a3 = ColumnAngle(u, 8, 16, 1);
    int a4 = ColumnAngle(u, 7, 19, 81);
    int diff = Mod(a4 - a3 + 2048, 4096) - 2048;
    return Lighting(a3 + diff / 2);
}

int Lit(int level16, int light) { return level16 * light / 256; }

// -- Texture 0: the room wall ------------------------------------------------
//
// One wall segment is about 380 units long and 600 tall, so a texel is about
// 3 units wide and 4.7 tall. From the top: a cornice, a frieze with a meander
// (one key every 16 columns), a moulding, six courses of ashlar in running
// bond (blocks 32 columns by 15 rows), and a slate skirting.

constexpr int FriezeTop = 5;   // rows 5..17
constexpr int AshlarTop = 21;  // rows 21..110: six courses
constexpr int CourseRows = 15;
constexpr int BlockColumns = 32;
constexpr int SkirtingTop = 111;

// The meander, 8 units across and 7 down; a unit is 2 columns by 1 row.
const char* const Meander[7] = {
    "#######.", "#.....#.", "#.###.#.", "#.#...#.", "#.#####.", "#.......", "########",
};

bool MeanderAt(int u, int v) {
    int y = v - (FriezeTop + 3);
    if (y < 0 || y >= 7) return false;
    return Meander[y][Mod(u, 16) / 2] == '#';
}

u8 RoomWallTexel(int u, int v) {
    const u32 seed = 0x57a11U;
    // A little more light at the top of the wall than at its foot.
    int gradient16 = (64 - v) * 40 / 64;
    int grain = Fractal(Sx(u), Sx(v), 256, 64, 8, 3, seed + 1) - 2048;  // fine streaks

    if (v < FriezeTop) {
        static const int cornice[FriezeTop] = {11, 27, 24, 17, 8};
        return Shade16(Ramp::Sandstone, cornice[v] * 16 + grain / 256 + gradient16);
    }
    if (v < AshlarTop) {
        int r = v - FriezeTop;
        switch (r) {
            case 0:
            case 12:
                return Shade(Ramp::Sandstone, 5);
            case 1:
            case 11:
                return Shade16(Ramp::Sandstone, 25 * 16 + grain / 256);
            case 13:
                return Shade16(Ramp::Sandstone, 23 * 16 + grain / 256);
            case 14:
                return Shade16(Ramp::Sandstone, 16 * 16 + grain / 256);
            case 15:
                return Shade(Ramp::Limestone, 4);
            default:
                break;
        }
        if (MeanderAt(u, v)) return Shade16(Ramp::Sandstone, 24 * 16 + grain / 200);
        // The key stands proud of the ground: a shadow to its lower right.
        int shadow = 0;
        if (MeanderAt(u - 1, v - 1) || MeanderAt(u - 2, v - 1)) shadow = 4 * 16;
        return Shade16(Ramp::Terracotta, 10 * 16 + grain / 256 - shadow);
    }
    if (v < SkirtingTop) {
        int course = (v - AshlarTop) / CourseRows;
        int cv = (v - AshlarTop) % CourseRows;
        int shifted = Mod(u + (course % 2) * (BlockColumns / 2), N);
        int block = shifted / BlockColumns;
        int bu = shifted % BlockColumns;
        int mortarNoise = static_cast<int>(Hash(u, v, seed + 2) % 33U) - 16;
        if (cv == 0)
            return Shade16(Ramp::Limestone,
                           5 * 16 + mortarNoise + gradient16 / 2);  // under a block
        if (bu == 0) return Shade16(Ramp::Limestone, 7 * 16 + mortarNoise + gradient16 / 2);

        u32 b = Hash(block, course, seed + 3);
        int level = (15 + static_cast<int>(b % 5U)) * 16;
        // Each block a slightly different stone: its own mottling.
        int mottle = Fractal(Sx(u), Sx(v), 512, 512, 4, 3, seed + 10 + b % 7U) - 2048;
        level += mottle * 40 / 2048 + grain / 128;
        level += static_cast<int>(Hash(u, v, seed + 4) % 17U) - 8;
        if (Hash(u, v, seed + 5) % 97U == 0) level -= 4 * 16;  // a pit in the stone

        // Chamfered edges: the top catches the light, the bottom is in shade.
        int bv = cv - 1, bc = bu - 1;
        if (bv == 0) level += 5 * 16;
        if (bv == 1) level += 16;
        if (bv == CourseRows - 3) level -= 16;
        if (bv == CourseRows - 2) level -= 6 * 16;
        if (bc == 0) level += 2 * 16;
        if (bc == BlockColumns - 2) level -= 3 * 16;
        return Shade16(Ramp::Limestone, level + gradient16);
    }
    // The skirting: a moulding over polished slate slabs, 64 columns long.
    int r = v - SkirtingTop;
    static const int moulding[5] = {3, 25, 20, 12, 6};
    if (r < 5) return Shade16(Ramp::Slate, moulding[r] * 16 + grain / 256);
    static const int foot[3] = {8, 4, 2};
    if (v >= N - 3) return Shade(Ramp::Slate, foot[v - (N - 3)]);
    if (u % 64 == 0) return Shade(Ramp::Slate, 4);
    int clouds = Fractal(Sx(u), Sx(v), 512, 256, 4, 3, seed + 20) - 2048;
    int net = Fractal(Sx(u), Sx(v), 512, 512, 4, 4, seed + 21) - 2048;
    int vein = Vein(net, 4096, 80);
    return Shade16(Ramp::Slate, 12 * 16 + clouds * 40 / 2048 + vein * 3 * 16 / 256);
}

// -- Texture 1: a fluted white marble column ----------------------------------
//
// Every face of the pillar is one flute: columns 2..6 of each 8-column group
// are the hollow, column 7 the fillet between flutes.

const int MarbleCapital[15] = {18, 26, 28, 27, 24, 9, 28, 26, 23, 19, 14, 25, 11, 24, 9};
const int MarbleBase[15] = {9, 21, 27, 18, 8, 20, 27, 29, 27, 21, 12, 7, 25, 23, 13};
constexpr int FluteTop = 15, FluteBottom = N - 15;  // shaft rows 15..112

u8 FlutedMarbleTexel(int u, int v) {
    const u32 seed = 0xf107eU;

    // Carrara: broad grey veins drifting down and across with feathered
    // edges, a darker thread in each, and soft clouds.
    int turb = Fractal(Sx(u), Sx(v), 512, 1024, 4, 4, seed + 1);
    int phase = Sx(u) * 5 / 16 + Sx(v) + turb / 2;
    int broad = Vein(phase, 640, 56);
    int thread = Vein(phase, 640, 12);
    // A second, rarer family crossing the first the other way.
    int turb2 = Fractal(Sx(u), Sx(v), 1024, 512, 2, 4, seed + 2);
    int cross = Vein(Sx(v) - Sx(u) / 2 + turb2 * 3 / 4, 1024, 20);
    // Veins fade in and out along their length.
    int strength =
        std::clamp((Fractal(Sx(u), Sx(v), 512, 512, 4, 2, seed + 5) - 1200) * 3, 0, 4096);
    int net = Fractal(Sx(u), Sx(v), 512, 512, 4, 4, seed + 3) - 2048;
    int faint = Vein(net, 4096, 70);
    int clouds = Fractal(Sx(u), Sx(v), 1024, 1024, 2, 3, seed + 4) - 2048;
    int veins = broad * broad * 9 * 16 / 65536 + thread * 4 * 16 / 256 + cross * 4 * 16 / 256;
    int marbling = veins * strength / 4096 + faint * 2 * 16 / 256 + clouds * 24 / 2048;

    int level;
    int normal = ColumnAngle(u, 8, 16, 1);
    if (v < FluteTop) {
        level = MarbleCapital[v] * 16;
    } else if (v >= FluteBottom) {
        level = MarbleBase[v - FluteBottom] * 16;
    } else {
        level = 26 * 16;
        // Columns 2..6 of a face are a hollow; the surface there turns to
        // face across the flute, up to 50 degrees each side, and the bottom
        // of the hollow sees less of the room.
        int c = u % 8;
        int depth = std::min({v - FluteTop, FluteBottom - 1 - v, 3});  // rounded stops
        if (c >= 2 && c <= 6 && depth > 0) {
            static const int tilt[7] = {0, 0, 570, 285, 0, -285, -570};
            static const int shade[7] = {0, 0, 16, 40, 56, 40, 16};
            normal += tilt[c] * std::min(depth, 2) / 2;
            level -= shade[c] * depth / 3;
        }
    }
    return Shade16(Ramp::Marble, Lit(level - marbling, Lighting(normal)));
}

// -- Texture 2: a green marble column wound with a gold ribbon ---------------

const int VerdeCapital[12] = {5, 13, 12, 9, 3, 10, 14, 12, 7, 3, 11, 5};
const int VerdeBase[13] = {3, 11, 8, 3, 9, 13, 15, 13, 8, 4, 12, 10, 4};
constexpr int VerdeShaftTop = 12, VerdeShaftBottom = N - 13;

u8 VerdeTexel(int u, int v) {
    const u32 seed = 0x9eedU;
    int light = PillarLight16(u);
    if (v < VerdeShaftTop) return Shade16(Ramp::Gold, Lit(VerdeCapital[v] * 16, light));
    if (v >= VerdeShaftBottom)
        return Shade16(Ramp::Gold, Lit(VerdeBase[v - VerdeShaftBottom] * 16, light));

    // The ribbon: two strands, each once round the pillar in 64 rows.
    int s = Mod(u + 2 * v, 64);
    if (s < 9) {
        static const int ribbon[9] = {6, 11, 13, 12, 11, 10, 9, 8, 5};
        return Shade16(Ramp::Gold, Lit(ribbon[s] * 16, light));
    }

    // Verde antico: dark green stone crazed with pale veins and darker clouds.
    int clouds = Fractal(Sx(u), Sx(v), 512, 512, 4, 3, seed + 1) - 2048;
    int net = Fractal(Sx(u), Sx(v), 512, 512, 4, 4, seed + 2);
    int bright = Vein(net - 2048, 4096, 110);
    int net2 = Fractal(Sx(u), Sx(v), 256, 256, 8, 3, seed + 3);
    int thin = Vein(net2 - 2048, 4096, 60);
    int level = 11 * 16 + clouds * 6 * 16 / 2048 + bright * 10 * 16 / 256 + thin * 4 * 16 / 256;
    if (s == 9) level -= 4 * 16;  // the shadow under the ribbon
    if (s == 63) level -= 2 * 16;
    return Shade16(Ramp::Verde, Lit(level, light));
}

// -- Texture 3: a sandstone column carved with zigzags ----------------------
//
// Roll-and-hollow chevrons, four points round the pillar. Each zig spans 16
// columns, more than two faces, so the zigzag stays legible on both pillars
// that wear this texture, whose faces lie 8 and 7 columns apart.

const int ChevronCapital[12] = {12, 26, 24, 20, 7, 25, 24, 22, 19, 15, 11, 6};
const int ChevronBase[12] = {6, 18, 25, 20, 10, 20, 26, 22, 12, 22, 20, 10};
constexpr int ChevronTop = 12, ChevronBottom = N - 12;
constexpr int ChevronPeriod = 13;  // rows from one hollow to the next

u8 ChevronTexel(int u, int v) {
    const u32 seed = 0xc4e7U;
    int light = SharedPillarLight(u);
    // Bedding in the stone: long horizontal streaks.
    int bedding = Fractal(Sx(u), Sx(v), 1024, 64, 2, 3, seed + 1) - 2048;
    int speck = static_cast<int>(Hash(u, v, seed + 2) % 25U) - 12;
    int texture16 = bedding * 24 / 2048 + speck;

    if (v < ChevronTop)
        return Shade16(Ramp::Sandstone, Lit(ChevronCapital[v] * 16 + texture16, light));
    if (v >= ChevronBottom)
        return Shade16(Ramp::Sandstone,
                       Lit(ChevronBase[v - ChevronBottom] * 16 + texture16, light));

    // The zigzag rises 8 rows over 16 columns; measured in 1/16 row so that
    // its slope shades smoothly instead of stepping every other column.
    int zig16 = std::abs(Mod(Sx(u) + 8 * 16, 32 * 16) - 16 * 16) / 2;  // 0..128
    int phase16 = Mod((v - ChevronTop) * 16 + zig16, ChevronPeriod * 16);
    // The profile of one period: the hollow's dark upper lip, then the roll.
    static const int profile[ChevronPeriod + 1] = {5,  8,  12, 17, 26, 25, 23,
                                                   21, 19, 17, 15, 12, 9,  5};
    int row = phase16 / 16, frac = phase16 % 16;
    int level16 = profile[row] * 16 + (profile[row + 1] - profile[row]) * frac;
    return Shade16(Ramp::Sandstone, Lit(level16 + texture16, light));
}

// -- Texture 4: the test card ----------------------------------------------

const char* const Digits[10][7] = {
    {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."},
    {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."},
    {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"},
    {"#####", "...#.", "..#..", "...#.", "....#", "#...#", ".###."},
    {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."},
    {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."},
    {"..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."},
    {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."},
    {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."},
    {".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."},
};

// Whether (x, y) of a cell is lit in `digit` drawn at `scale` from (x0, y0).
bool DigitAt(int digit, int x, int y, int x0, int y0, int scale) {
    int dx = FloorDiv(x - x0, scale), dy = FloorDiv(y - y0, scale);
    if (dx < 0 || dx >= 5 || dy < 0 || dy >= 7) return false;
    return Digits[digit][dy][dx] == '#';
}

u8 TestCardTexel(int u, int v) {
    int cell = u / 16, cu = u % 16;
    // Ticks along the top and bottom edges: every column, every 4, every 16.
    int edge = v < 8 ? v : (v >= N - 8 ? N - 1 - v : -1);
    if (edge >= 0 && edge < 6) {
        int width = edge < 2 ? 1 : (edge < 4 ? 4 : 16);
        return (u / width) % 2 ? White : Black;
    }
    // The column group's number, twice the size of the font, above and below.
    if ((v >= 8 && v < 24) || (v >= N - 24 && v < N - 8)) {
        int y0 = v < 64 ? 9 : N - 23;
        if (DigitAt(cell, cu, v, 3, y0, 2)) return White;
        return cu == 0 ? Shade(Ramp::Slate, 24) : Shade(Ramp::Lapis, 8);
    }
    // Colour bars.
    if (v >= 32 && v < 56) {
        static const u8 bars[8] = {White, Yellow, Cyan, Green, Magenta, Red, Blue, Black};
        return bars[cell];
    }
    // A grey ramp, four columns a shade, and every ramp of the palette.
    if (v >= 56 && v < 64) return Shade(Ramp::Marble, u / 4);
    if (v >= 64 && v < 96) {
        RampRange r = RampIndices(static_cast<Ramp>(cell));
        return static_cast<u8>(r.First + (v - 64) * r.Count / 32);
    }
    // A checkerboard of 8 by 8 texels, and the grid.
    if (u % 16 == 0 || v % 16 == 0)
        return u % 64 == 0 || v % 64 == 0 ? White : Shade(Ramp::Slate, 24);
    if (v >= 96) return ((u / 8 + v / 8) % 2) ? Shade(Ramp::Slate, 20) : Shade(Ramp::Slate, 6);
    return Shade(Ramp::Lapis, 8);
}

using TexelFn = u8 (*)(int u, int v);

const TexelFn Painters[TextureCount] = {
    RoomWallTexel, FlutedMarbleTexel, VerdeTexel, ChevronTexel, TestCardTexel,
};

}  // namespace

// ---------------------------------------------------------------------------

int ISin(int angle) {
    int a = Mod(angle, 4096);
    int sign = 1;
    if (a >= 2048) {
        a -= 2048;
        sign = -1;
    }
    // Bhaskara: sin x ~ 16 x (pi - x) / (5 pi^2 - 4 x (pi - x)), with pi = 2048.
    i64 p = static_cast<i64>(a) * (2048 - a);
    i64 value = 4096 * 16 * p / (5LL * 2048 * 2048 - 4 * p);
    return sign * static_cast<int>(value);
}

int ICos(int angle) { return ISin(angle + 1024); }

RampRange RampIndices(Ramp ramp) {
    const RampDef& d = Ramps[static_cast<int>(ramp)];
    return {d.First, d.Count};
}

std::uint8_t Shade(Ramp ramp, int level) {
    RampRange r = RampIndices(ramp);
    return static_cast<u8>(r.First + std::clamp(level, 0, r.Count - 1));
}

Palette MakePalette() {
    Palette p{};
    for (int i = 0; i < 16; ++i)
        p[i] = {Expand6(Plain[i][0]), Expand6(Plain[i][1]), Expand6(Plain[i][2])};
    for (const RampDef& d : Ramps) {
        for (int s = 0; s < d.Count; ++s) {
            int k = 0;
            while (k < 2 && s > d.Keys[k + 1].At) ++k;
            const Key& a = d.Keys[k];
            const Key& b = d.Keys[k + 1];
            int num = s - a.At, den = b.At - a.At;
            auto lerp = [&](int x, int y) {
                return Expand6(x + RoundDiv(static_cast<i64>(y - x) * num, den));
            };
            p[d.First + s] = {lerp(a.R, b.R), lerp(a.G, b.G), lerp(a.B, b.B)};
        }
    }
    return p;
}

std::string FormatJascPalette(const Palette& palette) {
    std::array<datafiles::Colour8, datafiles::PaletteEntries> colours;
    for (std::size_t i = 0; i < palette.size(); ++i) colours[i] = {palette[i].R, palette[i].G, palette[i].B};
    return datafiles::JascPalette(colours);
}

std::vector<std::uint8_t> MakeTextureLibrary() {
    std::vector<u8> library(LibraryBytes);
    for (int t = 0; t < TextureCount; ++t) {
        Canvas canvas{library.data() + t * TextureBytes};
        for (int v = 0; v < N; ++v)
            for (int u = 0; u < N; ++u) canvas.Set(u, v, Painters[t](u, v));
    }
    return library;
}

}  // namespace assetgen
