/*
 * Prepares tables, assets and level once, then alternates a full redraw with a key read until code
 * 27, the arrow keys reaching the picture only through the camera globals.
 */
#include "app/program.h"

#include "app/camera.h"
#include "assets/palette.h"
#include "assets/texture_library.h"
#include "display/vesa.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "render/column_drawing.h"
#include "render/ray_table.h"
#include "render/wall_pass.h"
#include "world/given_level.h"
#include "world/level.h"
#include "world/rotation.h"
#include "world/view_transform.h"

u8 LastKey;

void StartProgram() {
    InitDisplayModule();
    InitRotationModule();
    RunProgram();
}

void DrawFrame() {
    TransformWalls();
    ClearFrame(BackBuffer, 0);
    ClearColumnDepth();
    DrawAllWalls();
}

void DrawAndPresentFrame() {
    DrawFrame();
    PresentFrame(BackBuffer);
}

void RunProgram() {
    BuildRayTable();
    // A short texture file ends the program here, before the graphics display is set up.
    LoadTextureLibrary("texlib3.raw");
    InitVesaDisplay();
    // Ends by calling SetPalette, so it follows the display set-up.
    LoadPalette("3.pal");
    CameraAngle = 0;
    CameraX = 0.0f;
    CameraY = 0.0f;
    BuildLevel();
    // A level given from outside replaces the walls and the start.
    PlaceGivenLevel();

    for (;;) {
        DrawAndPresentFrame();

        LastKey = pc::ReadKey();
        // Code 0 announces an extended key: 0 then 72 makes the second read pass 72 on, a step
        // forward.
        if (LastKey == 0) {
            LastKey = pc::ReadKey();
            ApplyExtendedKey(LastKey);
        }
        // An extended key whose second code is 27 ends the loop too.
        if (LastKey == 27) break;
    }

    RestoreTextMode();
    pc::ExitProgram(0);
}
