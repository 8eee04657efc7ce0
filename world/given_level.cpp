/*
 * Copies a given level over the current one, provided its wall count is 1 to 4096.
 */
#include "world/given_level.h"

#include "app/camera.h"

i16 GivenWallCount;
Wall GivenWalls[MaxWallCount + 1];
float GivenStartX, GivenStartY;
i32 GivenStartAngle;

void PlaceGivenWalls() {
    if (GivenWallCount < 1 || GivenWallCount > MaxWallCount) return;
    for (i16 i = 1; i <= GivenWallCount; ++i) WorldWalls[i] = GivenWalls[i];
    WallCount = GivenWallCount;
}

void PlaceGivenLevel() {
    // Tested here too, since PlaceGivenWalls returns silently and the camera would still move.
    if (GivenWallCount < 1 || GivenWallCount > MaxWallCount) return;
    PlaceGivenWalls();
    // Wraps into one turn, negatives too: 2050 gives 2, -1 gives 2047.
    CameraAngle = GivenStartAngle & 2047;
    CameraX = GivenStartX;
    CameraY = GivenStartY;
}
