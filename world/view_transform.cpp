/*
 * Shifts both ends of each wall so the camera's truncated position becomes the origin, then
 * rotates them about (0, EyeOffset).
 */
#include "world/view_transform.h"

#include "app/camera.h"
#include "render/ray_table.h"
#include "world/level.h"
#include "world/rotation.h"

void TransformWalls() {
    // RotatePoint reads the matrix and centre from globals, so both are set before the loop.
    SetRotationAngle(Low16(CameraAngle));
    SetRotationCenter(0, Low16(EyeOffset));
    i32 tx = TruncToI32(CameraX);
    i32 ty = TruncToI32(CameraY);
    for (i16 i = 1; i <= WallCount; ++i) {
        const Wall& w = WorldWalls[i];
        Wall& v = ViewWalls[i];
        RotatePoint(Sub32(w.X1, tx), Sub32(w.Y1, ty), v.X1, v.Y1);
        RotatePoint(Sub32(w.X2, tx), Sub32(w.Y2, ty), v.X2, v.Y2);
    }
}
