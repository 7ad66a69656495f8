// The graphics family's registration: display and window, capture, colour and primitives, asset
// queries, text, sprite drawing with the corner-id switch, surfaces, skeletons and the anti-aliasing
// of vector sprites, in that order. Each group's rows stand next to its handlers; the surface and
// skeleton rows belong to units that are not part of this runner yet and are registered here with a
// handler that leaves the caller's default result, so that compiled code binds every name.
#include "sprite/Function_Graphics.h"

#include "draw/BuiltinRows.h"
#include "draw/Function_Display.h"
#include "draw/Function_Drawing.h"
#include "draw/Function_Text.h"
#include "sprite/Function_AssetQuery.h"
#include "sprite/Function_Sprite.h"

namespace {

// A name whose handler has not arrived: the result stays as the caller prepared it.
void F_NotServed(RValue&, CInstance*, CInstance*, int, RValue*) {}

const BuiltinRow kCornerIdRow[] = {{"shader_enable_corner_id", F_DrawEnableCornerID, 1}};

const BuiltinRow kSurfaceRows[] = {
    {"surface_create", F_NotServed, 2},
    {"surface_create_ext", F_NotServed, 3},
    {"surface_resize", F_NotServed, 3},
    {"surface_free", F_NotServed, 1},
    {"surface_exists", F_NotServed, 1},
    {"surface_get_width", F_NotServed, 1},
    {"surface_get_height", F_NotServed, 1},
    {"surface_get_texture", F_NotServed, 1},
    {"surface_get_target", F_NotServed, 0},
    {"surface_set_target", F_NotServed, 1},
    {"surface_get_target_ext", F_NotServed, 1},
    {"surface_set_target_ext", F_NotServed, 2},
    {"surface_reset_target", F_NotServed, 0},
    {"surface_depth_disable", F_NotServed, 1},
    {"surface_get_depth_disable", F_NotServed, 0},
    {"draw_surface", F_NotServed, 3},
    {"draw_surface_ext", F_NotServed, 8},
    {"draw_surface_stretched", F_NotServed, 5},
    {"draw_surface_stretched_ext", F_NotServed, 7},
    {"draw_surface_part", F_NotServed, 7},
    {"draw_surface_part_ext", F_NotServed, 11},
    {"draw_surface_general", F_NotServed, 15},
    {"draw_surface_tiled", F_NotServed, 3},
    {"draw_surface_tiled_ext", F_NotServed, 7},
    {"surface_save", F_NotServed, 2},
    {"surface_save_part", F_NotServed, 6},
    {"surface_getpixel", F_NotServed, 3},
    {"surface_getpixel_ext", F_NotServed, 3},
    {"surface_copy", F_NotServed, 4},
    {"surface_copy_part", F_NotServed, 8},
};

const BuiltinRow kSkeletonRows[] = {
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
    {"draw_skeleton_instance", F_NotServed, 4},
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

}  // namespace

void InitGraphicFunctions() {
  InitDisplayFunctions();
  InitDrawingFunctions();
  InitAssetQueryFunctions();
  InitTextFunctions();
  InitSpriteDrawFunctions();
  Builtin_AddRows(kCornerIdRow);
  Builtin_AddRows(kSurfaceRows);
  Builtin_AddRows(kSkeletonRows);
  InitSWFAAFunctions();
}
