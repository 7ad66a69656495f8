// View cameras during drawing: the default camera (used when the room is drawn without views and
// as the camera of surface targets), a process-wide cache of 16 ready-made 2D cameras keyed by
// their view rectangle, and giving a camera a view rectangle. Main thread only.
#pragma once

class CCamera;

// Creates a camera in the camera manager and makes it the default (g_DefaultCameraID).
void CreateDefaultCamera();
// The cached camera whose view x, y, width, height and angle are each within the maths epsilon of
// the given ones (it is stamped with the current frame), or null.
CCamera* FindCachedCamera(float x, float y, float w, float h, float angle);
// Copies the camera into the first free cache slot, else into the one used longest ago.
void CacheCamera(CCamera* camera);
// Nothing without a camera. A 2D camera takes a cached copy when one matches, else its view is
// rebuilt around the rectangle and cached; a 3D camera gets a perspective view of the rectangle.
// Either way its matrices are applied.
void UpdateCamera(float x, float y, float w, float h, float angle, CCamera* camera);
// UpdateCamera on the default camera, which then becomes the active camera; returns it.
CCamera* UpdateDefaultCamera(float x, float y, float w, float h, float angle);
// Forgets every cached camera (tests).
void ClearCachedCameras();
