// The per-frame update of the running room's views: camera updates in the newer runtime, target
// following in the older one, the window's view slots and the port-to-surface display scales.
// Cameras, views and the default camera are the drawing layer's (draw/Camera.h,
// draw/CameraManager.h, draw/ViewCamera.h). Main thread only.
#pragma once

#include "core/RValue.h"
#include "draw/ViewCamera.h"

class CRoom;

void UpdateViews();
// Runs a camera's begin, end or update script (a script index or a function object) with the
// camera as the current object, on the camera scripts' instance: true when a script was present
// (it ran when there is a script instance).
bool RunCameraScript(CCamera* camera, const RValue* script);
// A view camera of the newer runtime each frame: its update script runs or, without one, it
// follows its target inside the room; a dirty view is rebuilt.
void UpdateViewCamera(CCamera* camera, const CRoom* room);
