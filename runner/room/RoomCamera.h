// The room drawing's camera services: the default camera, giving a camera a view rectangle and
// applying it, and the GUI view. Views and cameras are the drawing layer's (draw/Camera.h,
// draw/CameraManager.h); the room drawing decides what each frame shows through them.
//
// Least behaviour until the room drawing lands: no cache of default cameras is kept and a 3D
// camera is treated as a 2D one; the GUI view covers the drawing region. Main thread only.
#pragma once

class CCamera;

// Creates a camera and makes it the default (g_DefaultCameraID).
void CreateDefaultCamera();
// Nothing without a camera; else the camera shows (x, y, width, height) at angle and is applied.
void UpdateCamera(float x, float y, float width, float height, float angle, CCamera* camera);
// UpdateCamera on the default camera, which then becomes the active camera.
void UpdateDefaultCamera(float x, float y, float width, float height, float angle);
// The viewport and a 2D view over the whole device, for GUI drawing.
void SetGuiView();
