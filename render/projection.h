// Maps a wall's two endpoints to screen columns and top and bottom rows.
#pragma once

#include "platform/arith.h"

// Writes all six outputs, or none when an endpoint lies exactly at the eye's
// depth (that would divide by zero).
void ProjectWall(i16 w, i16& screenX1, i16& top1, i16& screenX2, i16& top2, i16& bottom2,
                 i16& bottom1);
