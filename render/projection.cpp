/*
 * Projects a wall's view-space endpoints by similar triangles, dividing by each one's signed depth
 * from the eye.
 */
#include "render/projection.h"

#include "render/ray_table.h"
#include "world/level.h"

void ProjectWall(i16 w, i16& screenX1, i16& top1, i16& screenX2, i16& top2, i16& bottom2,
                 i16& bottom1) {
    const Wall& v = ViewWalls[w];
    i32 d1 = Sub32(EyeOffset, v.Y1);
    i32 d2 = Sub32(EyeOffset, v.Y2);
    if (d1 == 0 || d2 == 0) return;
    // Half the wall's height, 300 units, scaled by the focal length.
    i32 h = Mul32(EyeOffset, 300);
    screenX1 = Low16(Add32(Div32(Mul32(v.X1, EyeOffset), d1), 320));
    screenX2 = Low16(Add32(Div32(Mul32(v.X2, EyeOffset), d2), 320));
    // With EyeOffset -554 and Y1 554, d1 is -1108 and h -166200, so top1 is 90 and bottom1 389.
    top1 = Low16(Sub32(240, Div32(h, d1)));
    bottom1 = Low16(479 - top1);
    top2 = Low16(Sub32(240, Div32(h, d2)));
    bottom2 = Low16(479 - top2);
}
