#include "render/ray_table.h"

#include <cmath>
#include <cstdlib>

i32 EyeOffset;
RayEntry RayTable[ScreenWidth];

void BuildRayTable() {
    // Half of the 60-degree field of view; the focal length is truncated, so
    // the eye sits 554 columns behind the projection plane.
    long double h = Pi * 60 / 360;
    long double f = std::cos(h) * 320 / std::sin(h);
    EyeOffset = -TruncToI32(f);

    // Column i looks through the point (i - 320, 0) of the projection plane.
    // Every scaled sine and cosine but the exact ones of column 320 lies
    // more than 3e-5 from an integer, so double precision gives the same
    // table as extended precision.
    for (i16 i = 0; i < ScreenWidth; ++i) {
        double q = static_cast<double>(i - 320) / std::abs(EyeOffset);
        float a = static_cast<float>(std::atan2(q, 1.0));
        RayTable[i].RayCos = TruncToI32(std::cos(static_cast<double>(a)) * 32768);
        RayTable[i].RaySin = TruncToI32(std::sin(static_cast<double>(a)) * 32768);
    }
}
