// The asset and resource family's registration: which names exist, in which order and with which
// argument counts, by data-file version and generation.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "core/Function.h"
#include "core/RuntimeMode.h"
#include "run/Function_Resource.h"
#include "run/Header.h"

namespace {

// Every row of a newer-generation data file of version 800 or later, in registration order.
const char* const kNewer800 =
    "sprite_exists sprite_get_name sprite_get_number sprite_get_width sprite_get_height sprite_get_xoffset "
    "sprite_get_yoffset sprite_get_bbox_mode sprite_get_bbox_left sprite_get_bbox_right sprite_get_bbox_top "
    "sprite_get_bbox_bottom sprite_collision_mask sprite_set_cache_size sprite_set_cache_size_ext "
    "font_set_cache_size sprite_get_tpe sprite_set_offset sprite_set_bbox_mode sprite_set_bbox "
    "sprite_set_alpha_from_sprite sprite_add sprite_create_from_surface sprite_add_from_surface sprite_replace "
    "sprite_save_strip sprite_delete sprite_duplicate sprite_assign sprite_merge sprite_save sprite_prefetch "
    "sprite_prefetch_multi sprite_flush sprite_flush_multi sprite_set_speed sprite_get_speed_type "
    "sprite_get_speed sprite_get_nineslice sprite_set_nineslice sprite_nineslice_create "
    "texture_is_ready texture_prefetch texture_flush texturegroup_get_textures texturegroup_get_sprites "
    "texturegroup_get_fonts texturegroup_get_tilesets texture_debug_messages "
    "font_exists font_get_name font_get_fontname font_get_size font_get_bold font_get_italic font_get_first "
    "font_get_last font_add_enable_aa font_add_get_enable_aa font_add font_add_sprite font_add_sprite_ext "
    "font_replace_sprite font_replace_sprite_ext font_delete "
    "script_exists script_get_name script_execute script_execute_ext "
    "path_exists path_get_name path_get_length path_get_kind path_get_closed path_get_precision "
    "path_get_number path_get_point_x path_get_point_y path_get_point_speed path_get_x path_get_y "
    "path_get_speed path_set_kind path_set_closed path_set_precision path_add path_duplicate path_assign "
    "path_append path_delete path_add_point path_insert_point path_change_point path_delete_point "
    "path_clear_points path_reverse path_mirror path_flip path_rotate path_rescale path_shift "
    "timeline_exists timeline_get_name timeline_add timeline_delete timeline_moment_clear timeline_clear "
    "timeline_moment_add timeline_moment_add_script timeline_size timeline_max_moment "
    "object_exists object_get_name object_get_sprite object_get_solid object_get_visible "
    "object_get_persistent object_get_mask object_get_parent object_get_physics object_is_ancestor "
    "object_set_sprite object_set_solid object_set_visible object_set_persistent object_set_mask "
    "object_set_parent object_add object_delete object_event_clear object_event_add "
    "room_exists room_get_name room_set_width room_set_height room_set_caption room_set_persistent "
    "room_set_background_color room_set_background_colour room_set_viewport room_get_viewport "
    "room_set_view_enabled room_add room_duplicate room_assign room_instance_add room_instance_clear "
    "room_get_camera room_set_camera "
    "asset_get_index asset_get_type "
    "sequence_length sequence_fps sequence_loopmode sequence_name sequence_get_length sequence_get_fps "
    "sequence_get_loopmode sequence_get_name sequence_get_tracks sequence_track_get_name "
    "sequence_track_get_type sequence_track_get_animcurves sequence_track_get_numkeyframes "
    "sequence_track_get_keyframe sequence_track_get_tracks animcurve_get animcurve_get_channel "
    "animcurve_get_channel_index animcurve_channel_evaluate sequence_create sequence_destroy sequence_get "
    "sequence_exists animcurve_create animcurve_destroy animcurve_exists animcurve_channel_new "
    "animcurve_point_new sequence_keyframe_new sequence_keyframedata_new sequence_track_new "
    "sequence_get_objects sequence_instance_override_object "
    "fx_create fx_get_name fx_get_parameter_names fx_get_parameter fx_get_parameters fx_get_single_layer "
    "fx_set_parameter fx_set_parameters fx_set_single_layer layer_set_fx layer_get_fx layer_clear_fx "
    "layer_enable_fx layer_fx_is_enabled "
    "tag_get_asset_ids tag_get_assets asset_get_tags asset_add_tags asset_remove_tags asset_has_tags "
    "asset_has_any_tag asset_clear_tags";

// The rows of newer-generation files only.
const char* const kNewerOnly[] = {"sprite_set_speed", "sprite_get_speed_type", "sprite_get_speed", "texture_is_ready",
                                  "texture_debug_messages", "room_set_viewport", "room_get_viewport",
                                  "room_get_camera", "room_set_camera", "sequence_length", "animcurve_exists",
                                  "fx_create", "layer_fx_is_enabled"};

// Splits on whitespace, so the list's line breaks and spacing do not matter.
std::vector<std::string> Words(const char* text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// Names and argument counts in registration order; names[i] and argc[i] describe the same row.
struct Registered {
  std::vector<std::string> names;
  int ArgCount(const std::string& name) const {
    auto it = std::find(names.begin(), names.end(), name);
    // -100 marks an absent name, kept apart from -1, the count registered for rows taking any
    // number of arguments, such as script_execute.
    return it == names.end() ? -100 : argc[static_cast<size_t>(it - names.begin())];
  }
  bool Has(const std::string& name) const { return std::find(names.begin(), names.end(), name) != names.end(); }
  std::vector<int> argc;
};

// Registers the family alone into an empty table for a data file of that version and generation.
Registered RegisterFor(int fileVersion, bool newer) {
  // The globals choosing version and generation are saved here and restored below, so later tests
  // see the values they had.
  const int savedVersion = g_FileVersion;
  const bool savedNewer = g_isVesk;
  // Emptying the table first leaves the_functions holding only this family's rows.
  FINALIZE_Code_Function();
  g_FileVersion = fileVersion;
  g_isVesk = newer;
  // Registration reads g_FileVersion and g_isVesk to choose the rows and their argument counts.
  InitResourceFunctions();
  Registered r;
  for (int i = 0; i < the_numb; ++i) {
    r.names.push_back(the_functions[i].f_name);
    r.argc.push_back(the_functions[i].f_argnumb);
  }
  // Leave the table as other tests expect it: empty, each registering what it needs.
  FINALIZE_Code_Function();
  g_FileVersion = savedVersion;
  g_isVesk = savedNewer;
  return r;
}

TEST(ResourceRegistration, NewerVersion800RegistersEveryRowInOrder) {
  const Registered r = RegisterFor(800, true);
  // The newer 800 table must equal kNewer800 word for word and in order: 206 rows.
  EXPECT_EQ(r.names, Words(kNewer800));
  EXPECT_EQ(r.names.size(), 206u);
  // For version 800 the loaders take 6, 9, 8 and 7 arguments; sprite_collision_mask takes 9 and
  // room_set_viewport 7.
  EXPECT_EQ(r.ArgCount("sprite_add"), 6);
  EXPECT_EQ(r.ArgCount("sprite_create_from_surface"), 9);
  EXPECT_EQ(r.ArgCount("sprite_add_from_surface"), 8);
  EXPECT_EQ(r.ArgCount("sprite_replace"), 7);
  EXPECT_EQ(r.ArgCount("script_execute"), -1);
  EXPECT_EQ(r.ArgCount("fx_set_parameter"), -1);
  EXPECT_EQ(r.ArgCount("sprite_collision_mask"), 9);
  EXPECT_EQ(r.ArgCount("room_set_viewport"), 7);
}

TEST(ResourceRegistration, OlderVersionsTakeTheLongLoaderFormsWithoutSaveStrip) {
  // Version 700 drops sprite_save_strip alone, giving 205 rows, and the loaders take 8, 11, 6 and
  // 9 arguments.
  const Registered r = RegisterFor(700, true);
  EXPECT_FALSE(r.Has("sprite_save_strip"));
  EXPECT_EQ(r.names.size(), 205u);
  EXPECT_EQ(r.ArgCount("sprite_add"), 8);
  EXPECT_EQ(r.ArgCount("sprite_create_from_surface"), 11);
  EXPECT_EQ(r.ArgCount("sprite_add_from_surface"), 6);
  EXPECT_EQ(r.ArgCount("sprite_replace"), 9);
  // The loader rows keep their place after sprite_set_alpha_from_sprite.
  EXPECT_EQ(r.names[21], "sprite_add");
  // In the 800 table sprite_save_strip is row 25 and sprite_delete row 26; without the strip,
  // sprite_delete moves up to 25.
  EXPECT_EQ(r.names[25], "sprite_delete");
}

TEST(ResourceRegistration, OlderGenerationHasNoneOfTheNewerRows) {
  const Registered r = RegisterFor(800, false);
  // The older generation has 144 rows, 62 fewer than 206; kNewerOnly names 13 of the missing ones.
  EXPECT_EQ(r.names.size(), 144u);
  for (const char* name : kNewerOnly) EXPECT_FALSE(r.Has(name)) << name;
  // The remaining rows keep their relative order.
  std::vector<std::string> expected;
  // The expected order is the newer table filtered to the names the older one also registers.
  const Registered all = RegisterFor(800, true);
  for (const std::string& name : all.names)
    if (r.Has(name)) expected.push_back(name);
  EXPECT_EQ(r.names, expected);
  // Rows shared with the older generation stay, from sprite_save_strip to the tag rows at the end.
  EXPECT_TRUE(r.Has("sprite_save_strip"));
  EXPECT_TRUE(r.Has("tag_get_assets"));
}

}  // namespace
