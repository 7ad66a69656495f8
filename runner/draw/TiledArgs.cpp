// The tiled-drawing built-ins' arguments; see TiledArgs.h.
#include "draw/TiledArgs.h"

#include "core/Function.h"
#include "draw/Colour.h"
#include "draw/DrawWorld.h"

// The room check comes first, so when it fails nothing in out is written. The colour comes from a
// 32-bit integer argument; without ext it defaults to white, with scale 1 and the drawing alpha.
bool ReadTiledArgs(RValue* args, int first, bool ext, TiledArgs* out) {
  if (!g_DrawWorld.roomSize(&out->roomWidth, &out->roomHeight)) return false;
  out->x = QZGetFloat(args, first);
  out->y = QZGetFloat(args, first + 1);
  out->xscale = out->yscale = 1.0f;
  out->colour = 0xFFFFFF;
  out->alpha = GR_Draw_Get_Alpha();
  if (ext) {
    out->xscale = QZGetFloat(args, first + 2);
    out->yscale = QZGetFloat(args, first + 3);
    out->colour = static_cast<uint32_t>(QZGetInt32(args, first + 4));
    out->alpha = QZGetFloat(args, first + 5);
  }
  return true;
}
