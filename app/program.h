// The program's entry: start-up in its fixed order, the frame loop, and the
// normal end.
#pragma once

#include "platform/arith.h"

extern u8 LastKey;  // the key code read last

// The platform's entry point: the two module start-up steps, in their order,
// then the main body.
void StartProgram();

// The main body. It does not return: it ends the program.
[[noreturn]] void RunProgram();

// The frame loop's drawing: the walls moved into view for the camera as it
// stands, the frame cleared to colour 0 and the depth buffer emptied, and
// the walls drawn into BackBuffer.
void DrawFrame();
// DrawFrame, then the frame presented on the screen: the loop's work before
// each key.
void DrawAndPresentFrame();
