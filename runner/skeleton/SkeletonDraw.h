// Skeleton drawing state shared by every skeletal sprite (SkeletonDraw.cpp): the scratch buffer of
// world vertices, the per-slot blend switch of draw_enable_skeleton_blendmodes, and the tint-black
// uniform of the user shader last drawn with. Main thread only.
#pragma once

struct Shader;

// World vertices, x and y per entry; capacity in entries, a power of two that only grows.
extern float* g_skelTransVerts;
extern int g_numSkelTransVerts;
extern bool g_SkelPerSlotBlendmodes;
extern Shader* g_SkelCurrUserShader;
extern int g_SkelTintBlackUniform;
extern float g_SkelTintBlackCol[4];

// The scratch buffer with room for at least count entries (old contents are not kept).
float* GetSkelTransVerts(int count);
// The source and destination blend factors of a slot blend mode.
void ConvertSkelBlend(int blendMode, bool premultiplied, unsigned& source, unsigned& destination);
