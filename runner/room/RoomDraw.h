// Drawing the running room as the step sees it: Draw_Room draws the frame and raises the Draw
// events, Draw_Room_SetSize sizes the drawing region from the room or its views.
//
// Until the room-drawing unit lands nothing is drawn: Draw_Room only raises Draw (8, 0) and then
// Draw GUI (8, 64) on the visible instances of the running room, from the highest depth to the
// lowest, so that game code that draws or counts in its Draw events runs in the right order.
// Main thread only.
#pragma once

void Draw_Room();
void Draw_Room_SetSize();
