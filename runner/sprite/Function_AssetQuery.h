// The asset texture and info built-ins: where sprite frames, tile sets and fonts lie on texture
// pages (texture handles and texture-coordinate arrays), the size, preloading and priority of
// textures, the global texture scale, the glyph cache of run-time fonts, and the description
// structs of sprite_get_info and font_get_info. Main thread only.
//
// Texture handles are returned to scripts as pointer-kind values holding -1, a texture slot or a
// page entry; every built-in that takes one resolves it with GR_Texture_Handle, so a page entry
// names its page's texture and an illegal value is never dereferenced.
#pragma once

#include "core/RValue.h"

class CInstance;

// Registers the asset query rows of the graphics family, in their order.
void InitAssetQueryFunctions();

// tileset_get_texture and tileset_get_uvs (registered with the layer family).
void F_TilesetGetTexture(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_TilesetGetBaseUV(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
