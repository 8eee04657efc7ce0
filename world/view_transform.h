// Carries every wall from world coordinates into view coordinates.
#pragma once

void TransformWalls();
