// The graphics family's registration: the families of graphics built-ins in their order (display
// and window, capture, colour and primitives, asset queries, text, sprites, surfaces, skeletons,
// vector-sprite anti-aliasing), then the camera and view built-ins. Only the text and surface rows
// exist so far.
#include "draw/Function_Graphics.h"

#include "draw/CameraManager.h"
#include "draw/Function_Text.h"

void InitGraphicFunctions() {
  InitTextFunctions();
  InitSurfaceFunctions();
  CCameraManager::SetupKQLFunctions();
}
