// The GR_3D_ operations: the drawing depth of 2D vertices, ready-made view and projection set-ups,
// building the world transform, and a stack of 51 saved world matrices. Every change of a device
// matrix marks the transformed room extents dirty. Main thread only.
#pragma once

#include "render/Matrix.h"

// The z every 2D vertex (primitives, texture-page drawing, text) takes; -16000..16000.
extern float GR_Depth;
// Saved world matrices and the index of the top one (-1 empty).
constexpr int kWorldStackSize = 51;
extern qzMatrix mstack[kWorldStackSize];
extern int mstacktop;
// Whether sprite drawing may skip its view culling (true under a 2D orthographic view); the sprite
// class reads it as its ignore-cull switch.
extern bool g_SpriteIgnoreCull;

void GR_3D_Set_Depth(float z);
void GR_3D_Projection_LookAt(float xf, float yf, float zf, float xt, float yt, float zt, float xu, float yu,
                             float zu);
// fov in degrees; the projection follows the render-target orientation.
void GR_3D_Projection_LookAt_Ext(float xf, float yf, float zf, float xt, float yt, float zt, float xu, float yu,
                                 float zu, float fov, float aspect, float znear, float zfar);
// The 2D view of a room rectangle (eye at z -16000, orthographic, far plane 32000) without
// touching the sprite culling switch; the view area and the 2D projection set-up share it.
void SetOrthoRoomView(float x, float y, float w, float h, float angle);
void GR_3D_Projection_Ortho(float x, float y, float w, float h, float angle);
void GR_3D_Projection_Perspective(float x, float y, float w, float h, float angle);

void GR_3D_Transform_Set_Identity();
void GR_3D_Transform_Set_Translation(float x, float y, float z);
void GR_3D_Transform_Set_Scaling(float x, float y, float z);
void GR_3D_Transform_Set_Rotation_X(float deg);
void GR_3D_Transform_Set_Rotation_Y(float deg);
void GR_3D_Transform_Set_Rotation_Z(float deg);
void GR_3D_Transform_Set_Rotation_Axis(float x, float y, float z, float deg);
// world := world x (the matrix the Set form builds): the new transform applies after the old one.
void GR_3D_Transform_Add_Translation(float x, float y, float z);
void GR_3D_Transform_Add_Scaling(float x, float y, float z);
void GR_3D_Transform_Add_Rotation_X(float deg);
void GR_3D_Transform_Add_Rotation_Y(float deg);
void GR_3D_Transform_Add_Rotation_Z(float deg);
void GR_3D_Transform_Add_Rotation_Axis(float x, float y, float z, float deg);

void GR_3D_Transform_Stack_Clear();
bool GR_3D_Transform_Stack_Empty();
// False (and nothing stored) when 51 matrices are stored already.
bool GR_3D_Transform_Stack_Push();
bool GR_3D_Transform_Stack_Pop();
bool GR_3D_Transform_Stack_Top();
bool GR_3D_Transform_Stack_Discard();
// Maps a point through the world matrix as a row vector (no division by w).
void GR_3D_TransformVertex(float& x, float& y, float& z);
