// The graphics family's registration: display and window, capture, colour and primitives, asset
// queries, text, sprite drawing with the corner-id switch, surfaces, skeletons and the anti-aliasing
// of vector sprites, in that order. Each group's rows stand next to its handlers (the skeleton rows
// in skeleton/Function_Skeleton.cpp).
#include "sprite/Function_Graphics.h"

#include "draw/BuiltinRows.h"
#include "draw/Function_Display.h"
#include "draw/Function_Drawing.h"
#include "draw/Function_Surface.h"
#include "draw/Function_Text.h"
#include "motion/Function_Path.h"
#include "skeleton/Function_Skeleton.h"
#include "sprite/Function_AssetQuery.h"
#include "sprite/Function_Sprite.h"

namespace {

const BuiltinRow kCornerIdRow[] = {{"shader_enable_corner_id", F_DrawEnableCornerID, 1}};

}  // namespace

void InitGraphicFunctions() {
  InitDisplayFunctions();
  InitDrawingFunctions(kDrawPathRow);
  InitAssetQueryFunctions();
  InitTextFunctions();
  InitSpriteDrawFunctions();
  Builtin_AddRows(kCornerIdRow);
  InitSurfaceFunctions();
  InitSkeletonFunctions();
  InitSWFAAFunctions();
}
