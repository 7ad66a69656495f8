// The palette-swap system's globals, shared by its scripts: the palette shader and the handles of
// its uniforms and sampler (set by pal_swap_init_system), and the palette index.
#pragma once

#include "game/GameApi.h"

namespace palswap {

inline const kql::Global Pal_Shader("Pal_Shader");
inline const kql::Global Pal_Texel_Size("Pal_Texel_Size");
inline const kql::Global Pal_UVs("Pal_UVs");
inline const kql::Global Pal_Index("Pal_Index");
inline const kql::Global Pal_Texture("Pal_Texture");
inline const kql::Global Pal_Map("Pal_Map");

}  // namespace palswap
