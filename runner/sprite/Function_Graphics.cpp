// The graphics family's registration: display and window, capture, colour and primitives, asset
// queries, text, sprite drawing with the corner-id switch, surfaces, skeletons and the anti-aliasing
// of vector sprites, in that order. Each group's rows stand next to its handlers; the skeleton rows
// belong to the skeleton layer above, reached through g_pInitSkeletonFunctions, whose default
// registers the same names with a handler that leaves the caller's default result, so that
// compiled code binds every name at the same index either way.
#include "sprite/Function_Graphics.h"

#include "draw/BuiltinRows.h"
#include "draw/Function_Display.h"
#include "draw/Function_Drawing.h"
#include "draw/Function_Surface.h"
#include "draw/Function_Text.h"
#include "sprite/Function_AssetQuery.h"
#include "sprite/Function_Sprite.h"

namespace {

// A name whose handler has not arrived: the result stays as the caller prepared it.
void F_NotServed(RValue&, CInstance*, CInstance*, int, RValue*) {}

const BuiltinRow kCornerIdRow[] = {{"shader_enable_corner_id", F_DrawEnableCornerID, 1}};

const BuiltinRow kSkeletonNames[] = {
    {"skeleton_animation_set", F_NotServed, 1},
    {"skeleton_animation_get", F_NotServed, 0},
    {"skeleton_animation_mix", F_NotServed, 3},
    {"skeleton_animation_set_ext", F_NotServed, 2},
    {"skeleton_animation_get_ext", F_NotServed, 1},
    {"skeleton_animation_get_duration", F_NotServed, 1},
    {"skeleton_animation_get_frames", F_NotServed, 1},
    {"skeleton_animation_clear", F_NotServed, 1},
    {"skeleton_skin_set", F_NotServed, 2},
    {"skeleton_skin_get", F_NotServed, 2},
    {"skeleton_attachment_set", F_NotServed, 2},
    {"skeleton_attachment_get", F_NotServed, 2},
    {"skeleton_attachment_create", F_NotServed, 8},
    {"skeleton_attachment_create_colour", F_NotServed, 10},
    {"skeleton_attachment_create_color", F_NotServed, 10},
    {"skeleton_collision_draw_set", F_NotServed, 1},
    {"skeleton_bone_data_get", F_NotServed, 2},
    {"skeleton_bone_data_set", F_NotServed, 2},
    {"skeleton_bone_state_get", F_NotServed, 2},
    {"skeleton_bone_state_set", F_NotServed, 2},
    {"draw_skeleton", F_NotServed, 11},
    {"draw_skeleton_time", F_NotServed, 11},
    {"draw_skeleton_instance", F_NotServed, 11},
    {"draw_skeleton_collision", F_NotServed, 9},
    {"draw_enable_skeleton_blendmodes", F_NotServed, 1},
    {"draw_get_enable_skeleton_blendmodes", F_NotServed, 0},
    {"skeleton_animation_list", F_NotServed, 2},
    {"skeleton_skin_list", F_NotServed, 2},
    {"skeleton_bone_list", F_NotServed, 2},
    {"skeleton_slot_list", F_NotServed, 2},
    {"skeleton_slot_data", F_NotServed, 2},
    {"skeleton_slot_data_instance", F_NotServed, 1},
    {"skeleton_slot_colour_set", F_NotServed, 3},
    {"skeleton_slot_color_set", F_NotServed, 3},
    {"skeleton_slot_colour_get", F_NotServed, 1},
    {"skeleton_slot_color_get", F_NotServed, 1},
    {"skeleton_slot_alpha_get", F_NotServed, 1},
    {"skeleton_animation_get_frame", F_NotServed, 1},
    {"skeleton_animation_set_frame", F_NotServed, 2},
    {"skeleton_animation_get_event_frames", F_NotServed, 2},
    {"skeleton_get_minmax", F_NotServed, 0},
    {"skeleton_get_num_bounds", F_NotServed, 0},
    {"skeleton_get_bounds", F_NotServed, 1},
    {"skeleton_find_slot", F_NotServed, 3},
};

void InitSkeletonNamesOnly() { Builtin_AddRows(kSkeletonNames); }

}  // namespace

void (*g_pInitSkeletonFunctions)() = InitSkeletonNamesOnly;

void InitGraphicFunctions() {
  InitDisplayFunctions();
  InitDrawingFunctions();
  InitAssetQueryFunctions();
  InitTextFunctions();
  InitSpriteDrawFunctions();
  Builtin_AddRows(kCornerIdRow);
  InitSurfaceFunctions();
  g_pInitSkeletonFunctions();
  InitSWFAAFunctions();
}
