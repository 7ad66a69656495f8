// The layer built-in family called through the built-in table: registration order and count
// errors, layer lookup and creation, the target room, tile maps read and written by cell and by
// position, tile data words, and background, sprite, activation and legacy tile elements.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "LayerFunctionCall.h"
#include "RoomTestUtil.h"
#include "core/Array.h"
#include "core/Error.h"
#include "core/Function.h"
#include "datafile/Backgrounds.h"
#include "draw/Background.h"
#include "render/ChunkAccess.h"
#include "room/Function_LayerTable.h"

using namespace roomtest;

namespace {

// Each test starts from the same layer-manager state: errors suppressed, no target room and the
// tile mask at 0x7FFFFFFF. The built-ins are called through LayerCaller, whose m_result holds the
// last call's value.
class FunctionLayerTest : public RoomFixture, public LayerCaller {
 protected:
  void SetUp() override {
    RoomFixture::SetUp();
    // The table index of the family's first built-in; the registration test adds each entry's
    // place in the list to it to reach that entry in the_functions.
    m_first = LayerFunctionsFirstIndex();
    g_fSuppressErrors = true;
    // -1 means no target room, so the built-ins address Run_Room until a test sets one.
    CLayerManager::m_nTargetRoom = -1;
    // TearDown does not restore the mask, so it is set here before every test; tests that narrow
    // it can leave it changed.
    CLayerManager::m_TiledataMask = 0x7FFFFFFF;
  }
  void TearDown() override {
    g_fSuppressErrors = false;
    CLayerManager::m_nTargetRoom = -1;
    // The last call can leave an array or a string in m_result, so it is freed before the room
    // goes.
    FREE_RValue(&m_result);
    // Undoes any LoadTileset. The chunk access was pointed at m_bgnd, which belongs to this
    // fixture, so it is detached before the fixture is destroyed.
    Background_Init();
    ChunkAccess_SetFile(nullptr, 0);
    RoomFixture::TearDown();
  }
  // A tile set of 16 x 16 tiles (count tiles) as background 0, read from a BGND chunk.
  void LoadTileset(int count) {
    // One tile set described from scratch: 16 x 16 tiles in 4 columns, one frame per tile, and
    // count tile ids all 0.
    datafile::BackgroundEntry b;
    b.name = "tiles";
    b.tileWidth = b.tileHeight = 16;
    b.tileColumns = 4;
    b.framesPerTile = 1;
    b.tileCount = count;
    b.tileIds.assign(static_cast<size_t>(count), 0);
    // The entry goes through the data-file writer, so the loader reads the same chunk layout a
    // game file has.
    datafile::Writer w;
    datafile::WriteBackgrounds(w, {b});
    m_bgnd = w.Finish();
    // Skips the file's first 8 bytes, then walks the chunks. Each has a 4-byte tag, a 4-byte
    // length at at + 4 and its body at at + 8. If the first chunk has length 100, the next is
    // looked for at 8 + 8 + 100 = 116. The walk stops once fewer than 8 bytes are left.
    for (size_t at = 8; at + 8 <= m_bgnd.size();) {
      uint32_t length = datafile::ReadU32(m_bgnd, at + 4);
      if (std::memcmp(&m_bgnd[at], "BGND", 4) == 0) {
        // The whole file is handed to the chunk access before the load, and the loader also gets
        // its base, m_bgnd.data(), alongside the chunk body.
        ChunkAccess_SetFile(m_bgnd.data(), m_bgnd.size());
        ASSERT_TRUE(Background_Load(&m_bgnd[at + 8], length, m_bgnd.data()));
        ASSERT_NE(Background_Data(0), nullptr);
        ASSERT_EQ(Background_Data(0)->m_tileCount, count);
        return;
      }
      at += 8 + length;
    }
    // Reached only when no chunk carries the BGND tag. As with the ASSERTs above, the failure
    // returns from this helper only, and the calling test carries on.
    FAIL() << "no BGND chunk";
  }

  int m_first = -1;
  // Owns the written file for the whole test, since the chunk access and the loaded background
  // were given pointers into it.
  datafile::Bytes m_bgnd;
};

// The table below must match the registration exactly: the same names, the same argument counts
// and the same order.
TEST_F(FunctionLayerTest, TheFamilyIsRegisteredInTableOrderAndChecksItsCounts) {
  // Each name with its registered argument count, in registration order.
  std::istringstream table(
      "layer_get_id 1 layer_get_id_at_depth 1 layer_get_depth 1 layer_create 2 layer_destroy 1 "
      "layer_destroy_instances 1 layer_add_instance 2 layer_has_instance 2 layer_set_visible 2 "
      "layer_get_visible 1 layer_exists 1 layer_x 2 layer_y 2 layer_get_x 1 layer_get_y 1 "
      "layer_hspeed 2 layer_vspeed 2 layer_get_hspeed 1 layer_get_vspeed 1 layer_script_begin 2 "
      "layer_script_end 2 layer_shader 2 layer_get_script_begin 1 layer_get_script_end 1 "
      "layer_get_shader 1 layer_set_target_room 1 layer_get_target_room 0 layer_reset_target_room 0 "
      "layer_get_all 0 layer_get_all_elements 1 layer_get_name 1 layer_depth 2 "
      "layer_get_element_layer 1 layer_get_element_type 1 layer_element_move 2 "
      "layer_force_draw_depth 2 layer_is_draw_depth_forced 0 layer_get_forced_depth 0 "
      "layer_background_get_id 1 layer_background_exists 2 layer_background_create 2 "
      "layer_background_destroy 1 layer_background_visible 2 layer_background_htiled 2 "
      "layer_background_vtiled 2 layer_background_xscale 2 layer_background_yscale 2 "
      "layer_background_stretch 2 layer_background_blend 2 layer_background_alpha 2 "
      "layer_background_index 2 layer_background_speed 2 layer_background_sprite 2 "
      "layer_background_change 2 layer_background_get_visible 1 layer_background_get_sprite 1 "
      "layer_background_get_htiled 1 layer_background_get_vtiled 1 layer_background_get_xscale 1 "
      "layer_background_get_yscale 1 layer_background_get_stretch 1 layer_background_get_blend 1 "
      "layer_background_get_alpha 1 layer_background_get_index 1 layer_background_get_speed 1 "
      "layer_sprite_get_id 2 layer_sprite_exists 2 layer_sprite_create 4 layer_sprite_destroy 1 "
      "layer_sprite_change 2 layer_sprite_index 2 layer_sprite_speed 2 layer_sprite_xscale 2 "
      "layer_sprite_yscale 2 layer_sprite_angle 2 layer_sprite_blend 2 layer_sprite_alpha 2 "
      "layer_sprite_x 2 layer_sprite_y 2 layer_sprite_get_sprite 1 layer_sprite_get_index 1 "
      "layer_sprite_get_speed 1 layer_sprite_get_xscale 1 layer_sprite_get_yscale 1 "
      "layer_sprite_get_angle 1 layer_sprite_get_blend 1 layer_sprite_get_alpha 1 layer_sprite_get_x 1 "
      "layer_sprite_get_y 1 instance_activate_layer 1 instance_deactivate_layer 1 "
      "layer_tilemap_get_id 1 layer_tilemap_exists 2 layer_tilemap_create 6 layer_tilemap_destroy 1 "
      "tilemap_tileset 2 tilemap_x 2 tilemap_y 2 tilemap_set 4 tilemap_set_at_pixel 4 "
      "tileset_get_texture 1 tileset_get_uvs 1 tileset_get_name 1 tilemap_get_tileset 1 "
      "tilemap_get_tile_width 1 tilemap_get_tile_height 1 tilemap_get_width 1 tilemap_get_height 1 "
      "tilemap_set_width 2 tilemap_set_height 2 tilemap_get_x 1 tilemap_get_y 1 tilemap_get 3 "
      "tilemap_get_at_pixel 3 tilemap_get_cell_x_at_pixel 3 tilemap_get_cell_y_at_pixel 3 "
      "tilemap_clear 2 draw_tilemap 3 draw_tile 5 tilemap_set_global_mask 1 tilemap_get_global_mask 0 "
      "tilemap_set_mask 2 tilemap_get_mask 1 tilemap_get_frame 1 tile_set_empty 1 tile_set_index 2 "
      "tile_set_flip 2 tile_set_mirror 2 tile_set_rotate 2 tile_get_empty 1 tile_get_index 1 "
      "tile_get_flip 1 tile_get_mirror 1 tile_get_rotate 1 layer_tile_exists 2 layer_tile_create 8 "
      "layer_tile_destroy 1 layer_tile_change 2 layer_tile_xscale 2 layer_tile_yscale 2 "
      "layer_tile_blend 2 layer_tile_alpha 2 layer_tile_x 2 layer_tile_y 2 layer_tile_region 5 "
      "layer_tile_visible 2 layer_tile_get_sprite 1 layer_tile_get_xscale 1 layer_tile_get_yscale 1 "
      "layer_tile_get_blend 1 layer_tile_get_alpha 1 layer_tile_get_x 1 layer_tile_get_y 1 "
      "layer_tile_get_region 1 layer_tile_get_visible 1 layer_instance_get_instance 1 "
      "layer_sequence_create 4 layer_sequence_destroy 1 layer_sequence_exists 2 layer_sequence_x 2 "
      "layer_sequence_y 2 layer_sequence_angle 2 layer_sequence_xscale 2 layer_sequence_yscale 2 "
      "layer_sequence_headpos 2 layer_sequence_headdir 2 layer_sequence_pause 1 layer_sequence_play 1 "
      "layer_sequence_speedscale 2 layer_sequence_get_x 1 layer_sequence_get_y 1 "
      "layer_sequence_get_angle 1 layer_sequence_get_xscale 1 layer_sequence_get_yscale 1 "
      "layer_sequence_get_headpos 1 layer_sequence_get_headdir 1 layer_sequence_get_sequence 1 "
      "layer_sequence_get_instance 1 layer_sequence_is_paused 1 layer_sequence_is_finished 1 "
      "layer_sequence_get_speedscale 1 layer_sequence_get_length 1 sequence_instance_exists 1 ");
  std::string name;
  int argc = 0;
  int i = 0;
  // Reads name and count pairs until the stream runs dry; i ends as the number of entries read.
  for (; table >> name >> argc; ++i) {
    EXPECT_EQ(the_functions[m_first + i].f_name, name) << i;
    EXPECT_EQ(the_functions[m_first + i].f_argnumb, argc) << name;
  }
  // ASSERT, so a table of the wrong size stops the test before the checks below index past the
  // family.
  ASSERT_EQ(i, 183);
  EXPECT_STREQ(the_functions[m_first + 182].f_name, "sequence_instance_exists");
  int sprite = -1, change = -1;
  // Code_Function_Find writes each name's table index; the two names must share one routine, which
  // is why a count error on layer_background_change is reported as layer_background_sprite.
  Code_Function_Find("layer_background_sprite", &sprite);
  Code_Function_Find("layer_background_change", &change);
  EXPECT_EQ(the_functions[sprite].f_routine, the_functions[change].f_routine);

  // One argument too many: the error, and the default result.
  struct Case {
    const char* name;
    std::initializer_list<Arg> args;
    const char* message;
    double fallback;
  };
  // For example, layer_get_depth is registered with 1 argument; called with 2, it raises its count
  // error and answers -1. layer_create is called with a text among its three arguments, and the
  // count is still checked first.
  const Case cases[] = {
      {"layer_get_depth", {1, 2}, "layer_get_depth() - wrong number of arguments", -1},
      {"layer_background_exists", {1, 2, 3}, "layer_background_exists() - wrong number of arguments", 0},
      {"layer_background_get_visible", {1, 2}, "layer_background_get_visible() - wrong number of arguments", -1},
      {"tilemap_set", {1, 2, 3, 4, 5}, "tilemap_set() - wrong number of arguments\n", 0},
      {"tile_get_index", {1, 2}, "tilemap_tile_get_index() - wrong number of arguments", -1},
      {"layer_sprite_index", {1, 2, 3}, "layer_sprite_index() - wrong number of arguments", 0},
      {"layer_tile_x", {1, 2, 3}, "\"layer_tile_x\"() - wrong number of arguments", -1},
      {"layer_create", {1, "a", 3}, "layer_create() - wrong number of arguments", -1},
  };
  for (const Case& c : cases) {
    Call(c.name, c.args);
    EXPECT_TRUE(Code_Error_Occured) << c.name;
    EXPECT_STREQ(Error_LastMessage(), c.message);
    EXPECT_EQ(m_result.val, c.fallback) << c.name;
  }
}

// Every name of the table called with one argument too many: its message and the result it
// leaves. Names that test no count, the sequence names (answered by defaults until sequences are
// played) and the tile-set names of the graphics built-ins are left out.
TEST_F(FunctionLayerTest, EveryNameReportsOneArgumentTooManyAndLeavesItsDefault) {
  struct Entry {
    const char* name;
    int argc;
  };
  // Built from the same LAYER_FUNCTIONS list as the registration, so each name comes with the
  // argument count it was registered with.
  const Entry entries[] = {
#define LAYER_ENTRY(name, handler, argc) {name, argc},
      LAYER_FUNCTIONS(LAYER_ENTRY)
#undef LAYER_ENTRY
  };
  // Only the messages that leave the default pattern "<name>() - wrong number of arguments" are
  // listed here.
  const std::map<std::string, std::string> messages = {
      {"layer_get_id_at_depth", "layer_get_id_at_depth() - takes a single argument"},
      {"layer_destroy_instances", "layer_destroy_instances() - takes one argument"},
      {"layer_get_all", "layer_get_all() - doesn't take any arguments"},
      {"layer_get_all_elements", "layer_get_all_elements() - takes one argument"},
      {"layer_get_name", "layer_get_name() - takes a layer name or ID"},
      {"layer_depth", "layer_depth() - wrong number of parameters"},
      {"layer_get_element_layer", "layer_get_element_layer() - takes a single parameter"},
      {"layer_get_element_type", "layer_get_element_type() - takes a single parameter"},
      {"layer_element_move", "layer_element_move() - takes two parameters"},
      {"layer_force_draw_depth", "layer_force_draw_depth() - takes two parameters"},
      {"tilemap_set", "tilemap_set() - wrong number of arguments\n"},
      {"tile_get_empty", "tilemap_tile_get_empty() - wrong number of arguments"},
      {"tile_get_index", "tilemap_tile_get_index() - wrong number of arguments"},
      {"tile_get_flip", "tilemap_tile_get_flip() - wrong number of arguments"},
      {"tile_get_mirror", "tilemap_tile_get_mirror() - wrong number of arguments"},
      {"tile_get_rotate", "tilemap_tile_get_rotate() - wrong number of arguments"},
      {"layer_tile_exists", "layer_tile_exists() - takes one or two parameters"},
      // One handler serves both names.
      {"layer_background_change", "layer_background_sprite() - wrong number of arguments"},
  };
  // These names report the default message with the name wrapped in double quotes.
  const std::set<std::string> quoted = {
      "layer_tile_change",     "layer_tile_xscale",     "layer_tile_yscale",    "layer_tile_blend",
      "layer_tile_alpha",      "layer_tile_x",          "layer_tile_y",         "layer_tile_visible",
      "layer_tile_get_sprite", "layer_tile_get_xscale", "layer_tile_get_yscale", "layer_tile_get_blend",
      "layer_tile_get_alpha",  "layer_tile_get_x",      "layer_tile_get_y",     "layer_tile_get_visible"};
  // Nine names skipped along with the sequence names; the total at the end subtracts both groups.
  const std::set<std::string> unchecked = {"layer_set_target_room", "layer_get_target_room", "layer_reset_target_room",
                                           "layer_is_draw_depth_forced", "layer_get_forced_depth",
                                           "tilemap_get_global_mask", "tileset_get_texture", "tileset_get_uvs",
                                           "tileset_get_name"};
  // Defaults other than real -1; NAN: the result is left untouched.
  const std::map<std::string, double> defaults = {
      {"layer_get_visible", 0},        {"layer_exists", 0},           {"layer_get_x", 0},
      {"layer_get_y", 0},              {"layer_get_hspeed", 0},       {"layer_get_vspeed", 0},
      {"layer_force_draw_depth", NAN}, {"layer_instance_get_instance", -4}, {"layer_background_exists", 0},
      {"layer_sprite_exists", 0},      {"layer_sprite_index", 0},     {"instance_activate_layer", 0},
      {"instance_deactivate_layer", 0}, {"layer_tilemap_exists", 0},  {"tilemap_set", 0},
      {"tilemap_set_at_pixel", 0},     {"layer_tile_exists", 0}};
  CLayerManager::AddLayer(Run_Room, 0, "a");
  int checked = 0;
  for (const Entry& e : entries) {
    const std::string name = e.name;
    // Twenty-seven names of the table contain "sequence", which is where the 27 in the closing
    // count comes from.
    if (unchecked.count(name) != 0 || name.find("sequence") != std::string::npos) continue;
    // The arguments are argc + 1 real zeros, one more than each name was registered with.
    std::vector<RValue> values(static_cast<size_t>(e.argc + 1));
    for (RValue& v : values) {
      v.kind = VALUE_REAL;
      v.flags = 0;
      v.val = 0;
    }
    int id = -1;
    ASSERT_TRUE(Code_Function_Find(e.name, &id));
    // The result is reset to undefined so that a handler that never writes it can be told apart
    // from one that writes a default. The error flag is cleared so each name's own error is seen.
    FREE_RValue(&m_result);
    m_result.kind = VALUE_UNDEFINED;
    Code_Error_Occured = false;
    the_functions[id].f_routine(m_result, nullptr, nullptr, e.argc + 1, values.data());
    // The quoted or plain default message; an entry in messages replaces it.
    std::string expected = quoted.count(name) != 0 ? "\"" + name + "\"() - wrong number of arguments"
                                                   : name + "() - wrong number of arguments";
    if (auto m = messages.find(name); m != messages.end()) expected = m->second;
    EXPECT_TRUE(Code_Error_Occured) << name;
    EXPECT_EQ(Error_LastMessage(), expected);
    const auto d = defaults.find(name);
    const double fallback = d != defaults.end() ? d->second : -1;
    // A NaN default marks a handler that leaves the result alone, so only its kind is checked.
    if (std::isnan(fallback)) {
      EXPECT_EQ(m_result.kind, VALUE_UNDEFINED) << name;
    } else if (name == "layer_get_id_at_depth") {
      ASSERT_EQ(m_result.kind, VALUE_ARRAY) << name;
      EXPECT_EQ(m_result.pRefArray->m_length, 1);
      EXPECT_EQ(m_result.pRefArray->m_pArray[0].val, -1);
    } else {
      // Any other default is -1 unless the defaults map gives one; it may come back as a real or a
      // bool.
      EXPECT_TRUE(m_result.kind == VALUE_REAL || m_result.kind == VALUE_BOOL) << name;
      EXPECT_EQ(m_result.val, fallback) << name;
    }
    ++checked;
  }
  // 183 entries, less 27 sequence names and 9 unchecked names, leaves 147 checked.
  EXPECT_EQ(checked, 183 - 27 - 9);
}

// The global tile mask starts, and starts again with the layer manager, at 0x7FFFFFFF.
TEST_F(FunctionLayerTest, TheGlobalTileMaskStartsFull) {
  // The mask is narrowed first, so the check below can tell whether Init really sets it back.
  Call("tilemap_set_global_mask", {0xFFFF});
  CLayerManager::Init();
  EXPECT_EQ(Real("tilemap_get_global_mask", {}), 0x7FFFFFFF);
}

// The tile-set names answer through the graphics built-ins.
TEST_F(FunctionLayerTest, TileSetNamesAnswerForTheirTileSet) {
  LoadTileset(4);
  Call("tileset_get_name", {0});
  EXPECT_STREQ(RValue_GetText(&m_result), "tiles");
  Call("tileset_get_uvs", {0});
  EXPECT_EQ(m_result.kind, VALUE_ARRAY);
  // Index 7 names no background, since no tile set was loaded in that slot.
  Call("tileset_get_texture", {7});
  EXPECT_STREQ(Error_LastMessage(), "Trying to get texture from non-existing background.");
}

TEST_F(FunctionLayerTest, LayersAreFoundByNameOrIdAndCreatedWithTheirNames) {
  CLayer* bg = CLayerManager::AddLayer(Run_Room, 100, "Background");
  CLayer* twelve = CLayerManager::AddLayer(Run_Room, 10, "12");
  // Name lookup ignores case: "BACKGROUND" finds the layer named Background.
  EXPECT_EQ(Real("layer_get_id", {"BACKGROUND"}), bg->m_id);
  EXPECT_EQ(Real("layer_get_depth", {"BACKGROUND"}), 100);
  EXPECT_EQ(Real("layer_get_depth", {static_cast<double>(twelve->m_id)}), 10);
  // A numeric text is a name, never an id.
  CLayerManager::m_CurrentLayerID = 11;
  CLayer* id12 = CLayerManager::AddLayer(Run_Room, 5, "other");
  ASSERT_EQ(id12->m_id, 12);
  EXPECT_EQ(Real("layer_get_depth", {"12"}), 10);

  // Counter 25 makes the new layer 26. Its made-up name carries the id in hex: 26 is 0x1a, giving
  // "_layer_1a".
  CLayerManager::m_CurrentLayerID = 25;
  const double made = Real("layer_create", {50});
  EXPECT_EQ(made, 26);
  Call("layer_get_name", {made});
  EXPECT_STREQ(RValue_GetText(&m_result), "_layer_1a");
  // An id that names no layer answers 0 for visibility.
  EXPECT_EQ(Real("layer_get_visible", {12345}), 0);
  EXPECT_EQ(Real("layer_exists", {made}), 1);

  // An index without a room: the running room is addressed, the index is kept.
  Call("layer_set_target_room", {99});
  EXPECT_EQ(Real("layer_get_target_room", {}), 99);
  EXPECT_EQ(Real("layer_get_id", {"background"}), bg->m_id);

  // The forced depth is clamped: 20000 is stored as 16000.
  Call("layer_force_draw_depth", {1, 20000});
  EXPECT_EQ(Real("layer_get_forced_depth", {}), 16000);
  // A fractional depth is truncated toward zero: -3.7 gives -3.
  Call("layer_force_draw_depth", {1, -3.7});
  EXPECT_EQ(Real("layer_get_forced_depth", {}), -3);
  EXPECT_EQ(Real("layer_is_draw_depth_forced", {}), 1);
  // Switches forcing off again before the test ends.
  Call("layer_force_draw_depth", {0, 0});
}

TEST_F(FunctionLayerTest, RoomLevelQueriesListMoveAndRedepthLayersAndElements) {
  int object = AddObject("obj");
  Link();
  CLayer* a = CLayerManager::AddLayer(Run_Room, 100, "a");
  CLayer* b = CLayerManager::AddLayer(Run_Room, 100, "b");
  // A dynamic layer at the same depth as a and b, made only to show that the lists below leave it
  // out.
  CLayer* dynamic = CLayerManager::AddDynamicLayer(Run_Room, 100);
  CInstance* one = Run_Room->AddInstance(0, 0, a, object);

  // The dynamic layer is left out of both lists.
  Call("layer_get_all", {});
  ASSERT_EQ(m_result.kind, VALUE_ARRAY);
  ASSERT_EQ(m_result.pRefArray->m_length, 2);
  EXPECT_EQ(m_result.pRefArray->m_pArray[0].val, a->m_id);
  EXPECT_EQ(m_result.pRefArray->m_pArray[1].val, b->m_id);
  Call("layer_get_id_at_depth", {100});
  ASSERT_EQ(m_result.pRefArray->m_length, 2);
  EXPECT_EQ(m_result.pRefArray->m_pArray[1].val, b->m_id);
  // No layer at depth 7: the answer is still an array, holding one -1.
  Call("layer_get_id_at_depth", {7});
  ASSERT_EQ(m_result.pRefArray->m_length, 1);
  EXPECT_EQ(m_result.pRefArray->m_pArray[0].val, -1);
  (void)dynamic;

  const double sprite = Real("layer_sprite_create", {"a", 0, 0, 0});
  // A sprite element reports element type 4.
  EXPECT_EQ(Real("layer_get_element_type", {sprite}), 4);
  EXPECT_EQ(Real("layer_get_element_layer", {sprite}), a->m_id);
  // The instance element comes first and the sprite second. The instance element's id maps back to
  // the instance through layer_instance_get_instance.
  Call("layer_get_all_elements", {"a"});
  ASSERT_EQ(m_result.pRefArray->m_length, 2);
  EXPECT_EQ(m_result.pRefArray->m_pArray[1].val, sprite);
  EXPECT_EQ(Real("layer_instance_get_instance", {m_result.pRefArray->m_pArray[0].val}), one->i_id);

  // The target layer is an id: a name goes through the number reader and finds nothing.
  {
    ConsoleCapture console;
    Call("layer_element_move", {sprite, "b"});
    EXPECT_EQ(Real("layer_get_element_layer", {sprite}), a->m_id);
    EXPECT_EQ(console.Text(), "layer_element_move() - can't find target layer\n");
  }
  // The same move given the layer's numeric id succeeds.
  Call("layer_element_move", {sprite, b->m_id});
  EXPECT_EQ(Real("layer_get_element_layer", {sprite}), b->m_id);

  // A new depth reaches the layer's instances at once; the same depth queues nothing.
  g_InstanceChangeDepth.Clear();
  Call("layer_depth", {"a", 100});
  EXPECT_EQ(g_InstanceChangeDepth.m_count, 0);
  // A real change sets the layer's depth, writes the instance's depth at once, and queues one
  // entry.
  Call("layer_depth", {"a", -20});
  EXPECT_EQ(Real("layer_get_depth", {"a"}), -20);
  EXPECT_EQ(one->i_depth, -20);
  EXPECT_EQ(g_InstanceChangeDepth.m_count, 1);
  // Emptied again so the queued entry outlives the test nowhere.
  g_InstanceChangeDepth.Clear();
}

// In a stored room the instance is not live: its element moves, unbound, to the start of the
// target layer, and the room binds it when it starts.
TEST_F(FunctionLayerTest, AddingAnInstanceInAStoredRoomMovesItsElement) {
  // The stored room holds instance 100001 on layer one, and a second layer two at depth 10.
  datafile::RoomEntry r;
  datafile::RoomInstance placed;
  placed.id = 100001;
  r.instances = {placed};
  datafile::RoomLayer one, two;
  one.name = "one";
  one.id = 1;
  one.instances = {100001};
  two.name = "two";
  two.id = 2;
  two.depth = 10;
  r.layers = std::vector<datafile::RoomLayer>{one, two};
  ASSERT_TRUE(LoadRoom(r));
  // The running room gets a layer of its own, so the last check can show that the running room is
  // left alone.
  CLayerManager::AddLayer(Run_Room, 0, "running");
  // Target room 0 is the room loaded above, so the next call edits that stored room and not
  // Run_Room.
  Call("layer_set_target_room", {0});
  Call("layer_add_instance", {"two", 100001});
  EXPECT_FALSE(Code_Error_Occured);
  CRoom* stored = Loaded();
  EXPECT_EQ(InstanceIds(CLayerManager::GetLayerFromName(stored, "one")), std::vector<int>{});
  EXPECT_EQ(InstanceIds(CLayerManager::GetLayerFromName(stored, "two")), std::vector<int>{100001});
  EXPECT_EQ(CLayerManager::GetLayerFromName(Run_Room, "running")->m_elements.m_Count, 0);
}

// Destroy events counted by event: [0] Destroy, [1] Clean up.
int g_destroyEvents[2];
void CountDestroy(CInstance*, CInstance*) { ++g_destroyEvents[0]; }
void CountCleanUp(CInstance*, CInstance*) { ++g_destroyEvents[1]; }

TEST_F(FunctionLayerTest, DestroyingALayersInstancesRunsTheirEventsAndKeepsTheRest) {
  const int object = AddObject("obj");
  // Event type 1 feeds the Destroy counter and type 12 the Clean up counter, both with subtype 0.
  AddEvent(object, 1, 0, CountDestroy);
  AddEvent(object, 12, 0, CountCleanUp);
  Link();
  CLayer* a = CLayerManager::AddLayer(Run_Room, 0, "a");
  CLayerManager::AddLayer(Run_Room, 10, "b");
  // Layer a gets two instances with a sprite element between them, and layer b gets one instance.
  Run_Room->AddInstance(0, 0, a, object);
  const double sprite = Real("layer_sprite_create", {"a", 0, 0, 0});
  Run_Room->AddInstance(0, 0, a, object);
  Run_Room->AddInstance(0, 0, CLayerManager::GetLayerFromName(Run_Room, "b"), object);
  g_destroyEvents[0] = g_destroyEvents[1] = 0;

  // Both instances on a run both events, and the sprite element is the only thing left on a.
  Call("layer_destroy_instances", {"a"});
  EXPECT_EQ(g_destroyEvents[0], 2);
  EXPECT_EQ(g_destroyEvents[1], 2);
  EXPECT_EQ(ElementIds(a), std::vector<int>{static_cast<int>(sprite)});

  // Destroying the whole layer b runs the events of its one instance, which takes each counter to
  // 3.
  Call("layer_destroy", {"b"});
  EXPECT_EQ(g_destroyEvents[0], 3);
  EXPECT_EQ(g_destroyEvents[1], 3);
  EXPECT_EQ(Real("layer_exists", {"b"}), 0);
  EXPECT_EQ(Real("layer_exists", {"a"}), 1);
}

// With no running room and no target room nothing is found, and the create built-ins say so.
TEST_F(FunctionLayerTest, BetweenRoomsGettersAnswerDefaultsAndCreatorsReport) {
  CRoom* running = Run_Room;
  // Run_Room is cleared to stand for the time between rooms and put back at the end. The checks in
  // between are EXPECTs, which do not leave the test early, so the restore is reached.
  Run_Room = nullptr;
  struct Case {
    const char* name;
    std::initializer_list<Arg> args;
    const char* error;
  };
  const Case cases[] = {
      {"layer_background_create", {"a", 0}, "layer_background_create() - could not find specified layer in current room"},
      {"layer_sprite_create", {"a", 0, 0, 0}, "layer_sprite_create() - could not find specified layer in current room\n"},
      {"layer_tilemap_create",
       {"a", 0, 0, 0, 2, 2},
       "layer_tilemap_create() - could not find specified layer in current room\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Real(c.name, c.args), -1) << c.name;
    EXPECT_TRUE(Code_Error_Occured) << c.name;
    EXPECT_STREQ(Error_LastMessage(), c.error);
  }
  // These answer their defaults without an error case: -1 for creating a layer, listing layers and
  // tile-map width, 1 for background visibility and sprite scale, and 0 for layer_tile_exists.
  EXPECT_EQ(Real("layer_create", {0}), -1);
  EXPECT_EQ(Real("layer_get_all", {}), -1);
  EXPECT_EQ(Real("layer_background_get_visible", {0}), 1);
  EXPECT_EQ(Real("layer_sprite_get_xscale", {0}), 1);
  EXPECT_EQ(Real("tilemap_get_width", {0}), -1);
  EXPECT_EQ(Real("layer_tile_exists", {0}), 0);
  Run_Room = running;
}

TEST_F(FunctionLayerTest, InstancesOnLayersAndActivationByLayer) {
  int object = AddObject("obj");
  Link();
  CLayer* a = CLayerManager::AddLayer(Run_Room, 0, "a");
  CLayer* b = CLayerManager::AddLayer(Run_Room, 0, "b");
  CInstance* one = Run_Room->AddInstance(0, 0, a, object);
  CInstance* two = Run_Room->AddInstance(0, 0, a, object);
  CInstance* three = Run_Room->AddInstance(0, 0, a, object);
  // A layer without the instance answers -1, not 0. An object index also answers 1 while one of
  // that object's instances is on the layer.
  EXPECT_EQ(Real("layer_has_instance", {"a", static_cast<double>(one->i_id)}), 1);
  EXPECT_EQ(Real("layer_has_instance", {"b", static_cast<double>(one->i_id)}), -1);
  EXPECT_EQ(Real("layer_has_instance", {"a", static_cast<double>(object)}), 1);

  // Onto the layer it is already on: nothing changes.
  std::vector<int> before = ElementIds(a);
  Call("layer_add_instance", {"a", static_cast<double>(one->i_id)});
  EXPECT_EQ(ElementIds(a), before);
  Call("layer_add_instance", {"b", static_cast<double>(one->i_id)});
  EXPECT_EQ(Real("layer_has_instance", {"b", static_cast<double>(one->i_id)}), 1);

  // [two active, three active ... one deactivated]: deactivating a layer stops at the first
  // deactivated instance.
  Call("layer_add_instance", {"a", static_cast<double>(one->i_id)});
  one->SetDeactivated(true);
  // UpdateActive applies the deactivation, after which one counts as deactivated.
  Run_Room->UpdateActive();
  g_InstanceActivateDeactive.Clear();
  EXPECT_EQ(Real("instance_deactivate_layer", {"a"}), 0);
  EXPECT_TRUE(two->IsDeactivated());
  EXPECT_TRUE(three->IsDeactivated());
  // Two instances were switched, so two entries are queued. The second call finds nothing left to
  // switch and queues none.
  EXPECT_EQ(g_InstanceActivateDeactive.m_count, 2);
  Call("instance_deactivate_layer", {"a"});
  EXPECT_EQ(g_InstanceActivateDeactive.m_count, 2);
  g_InstanceActivateDeactive.Clear();
  (void)b;
}

TEST_F(FunctionLayerTest, ATargetRoomOfTheRunningIndexChangesTheStoredRoomOnly) {
  datafile::RoomEntry r;
  datafile::RoomLayer l;
  l.name = "Background";
  l.id = 1;
  l.type = datafile::kLayerBackground;
  r.layers = std::vector<datafile::RoomLayer>{l};
  ASSERT_TRUE(LoadRoom(r));
  // The running room is rebuilt by Assign from the stored room, so both rooms hold a background
  // element of the same id.
  delete Run_Room;
  Run_Room = new CRoom();
  Run_Room->Assign(Loaded(), false, true);
  const double id = Real("layer_background_get_id", {"background"});
  ASSERT_GE(id, 0);
  // With the target set to room 0, the set and the get both act on the stored room.
  Call("layer_set_target_room", {0});
  Call("layer_background_visible", {id, 0});
  EXPECT_EQ(Real("layer_background_get_visible", {id}), 0);
  // With the target reset, the running room's copy still answers 1, which shows the change reached
  // the stored room only.
  Call("layer_reset_target_room", {});
  EXPECT_EQ(Real("layer_background_get_visible", {id}), 1);

  // Elements made here have no name; missing ids answer the getters' missing values.
  const double made = Real("layer_background_create", {"background", 3});
  // A made element has no name, so the name lookup still finds the room's own element.
  EXPECT_NE(Real("layer_background_get_id", {"background"}), made);
  // A missing id answers 1 for visibility and -1 for the index.
  EXPECT_EQ(Real("layer_background_get_visible", {9999}), 1);
  EXPECT_EQ(Real("layer_background_get_index", {9999}), -1);
  // A blend of -1 is stored as given.
  Call("layer_background_blend", {made, -1});
  EXPECT_EQ(Real("layer_background_get_blend", {made}), -1);
  // The index is truncated; without a sprite it is not wrapped.
  Call("layer_background_index", {made, -1.9});
  EXPECT_EQ(Real("layer_background_get_index", {made}), -1);
}

// The index is truncated, then wrapped into the sprite's frames.
TEST_F(FunctionLayerTest, ABackgroundIndexWrapsIntoItsSpritesFrames) {
  CLayerManager::AddLayer(Run_Room, 0, "sky");
  // A sprite with 4 frames, so stored indices wrap modulo 4.
  const int sprite = AddSprite({0, 0, 15, 15}, 0, 0, 4);
  const double back = Real("layer_background_create", {"sky", 99});
  // layer_background_change shares its routine with layer_background_sprite, so it sets the
  // element's sprite.
  Call("layer_background_change", {back, sprite});
  EXPECT_EQ(Real("layer_background_get_sprite", {back}), sprite);
  struct Case {
    double index, stored;
  };
  // 2.7 truncates to 2. -1 wraps to 3. 9 becomes 9 - 2 * 4 = 1. -4.5 truncates to -4, which wraps
  // to 0.
  for (const Case& c : {Case{2.7, 2}, Case{-1, 3}, Case{9, 1}, Case{-4.5, 0}}) {
    Call("layer_background_index", {back, c.index});
    EXPECT_EQ(Real("layer_background_get_index", {back}), c.stored) << c.index;
  }
  // Made elements carry no name; the create defaults.
  EXPECT_EQ(Real("layer_background_get_id", {"sky"}), -1);
  EXPECT_EQ(Real("layer_background_get_visible", {back}), 1);
  EXPECT_EQ(Real("layer_background_get_alpha", {back}), 1);
  EXPECT_EQ(Real("layer_background_get_speed", {back}), 1);
  EXPECT_EQ(Real("layer_background_get_blend", {back}), -1);
  // Alpha is stored unclamped: 3 comes back as 3.
  Call("layer_background_alpha", {back, 3});
  EXPECT_EQ(Real("layer_background_get_alpha", {back}), 3);
}

TEST_F(FunctionLayerTest, TileMapsMapPositionsToCellsInsideTheMap) {
  LoadTileset(10);
  CLayer* layer = CLayerManager::AddLayer(Run_Room, 0, "maps");
  // A map placed at x 32, y 0 with tile set 0 and 10 x 8 cells of 16 pixels, spanning x 32 to 192
  // and y 0 to 128.
  const double map = Real("layer_tilemap_create", {"maps", 32, 0, 0, 10, 8});
  ASSERT_GE(map, 0);
  struct Case {
    double x, y, column;
  };
  // 47.9 still falls in column 0 and 48 starts column 1. 31.9 lies left of the map, 192 = 32 + 10
  // * 16 lies past its right edge, and y 128 = 8 * 16 lies below it. Huge values and NaN also
  // answer -1.
  for (const Case& c : {Case{32, 0, 0}, Case{47.9, 0, 0}, Case{48, 0, 1}, Case{31.9, 0, -1}, Case{192, 0, -1},
                        Case{40, 128, -1}, Case{1e30, 0, -1}, Case{-1e30, 0, -1}, Case{NAN, 0, -1}})
    EXPECT_EQ(Real("tilemap_get_cell_x_at_pixel", {map, c.x, c.y}), c.column) << c.x << "," << c.y;
  // The layer's x offset adds to the map's: with 16 more, pixel 48 is the map's first column,
  // since (48 - 16 - 32) / 16 = 0.
  layer->m_xoffset = 16;
  EXPECT_EQ(Real("tilemap_get_cell_x_at_pixel", {map, 48, 0}), 0);
  layer->m_xoffset = 0;

  {
    ConsoleCapture console;
    // Tile set 0 has 10 tiles, 0 to 9, so index 10 is refused with a console line and the call
    // answers 0.
    EXPECT_EQ(Real("tilemap_set", {map, 10, 1, 1}), 0);
    EXPECT_EQ(console.Text(), "tilemap_set() - tile index outside tile set size\n");
  }
  {
    ConsoleCapture console;
    // Cells outside the map answer 0 with no console line.
    EXPECT_EQ(Real("tilemap_set", {map, 3, 10, 0}), 0);
    EXPECT_EQ(Real("tilemap_set", {map, 3, -1, 0}), 0);
    EXPECT_EQ(Real("tilemap_set", {map, 3, 0, 1e12}), 0);
    EXPECT_EQ(console.Text(), "");
  }
  // The global mask takes part in the index test; the whole word is stored.
  CLayerManager::m_TiledataMask = 0xFFFF;
  // Under mask 0xFFFF, 0x10005 is tested as 5, which is below 10 and passes. The whole word
  // 0x10005 is stored.
  EXPECT_EQ(Real("tilemap_set", {map, 0x10005, 2, 3}), 1);
  CLayerManager::m_TiledataMask = 0x7FFFFFFF;
  EXPECT_EQ(Real("tilemap_get", {map, 2, 3}), 0x10005);
  // x 69 is (69 - 32) / 16 = 2.3, column 2; y 63.9 is row 3. This is the cell set above.
  EXPECT_EQ(Real("tilemap_get_at_pixel", {map, 32 + 2 * 16 + 5, 3 * 16 + 15.9}), 0x10005);
  EXPECT_EQ(Real("tilemap_get", {map, 10, 0}), -1);

  // A word with bit 31 comes back unsigned and goes back into the tile built-ins whole.
  EXPECT_EQ(Real("tilemap_set", {map, static_cast<double>(static_cast<int32_t>(0xC0000003)), 0, 0}), 1);
  const double word = Real("tilemap_get", {map, 0, 0});
  EXPECT_EQ(word, 3221225475.0);
  EXPECT_EQ(Real("tile_get_index", {word}), 3);
  EXPECT_EQ(Real("tile_get_rotate", {word}), 1);

  // A tile set index that names no tile set: no index test; the position built-ins report it.
  Call("tilemap_tileset", {map, 77});
  // With an unknown tile set, index 500 is stored untested.
  EXPECT_EQ(Real("tilemap_set", {map, 500, 1, 1}), 1);
  EXPECT_EQ(Real("tilemap_get", {map, 1, 1}), 500);
  EXPECT_EQ(Real("tilemap_get_at_pixel", {map, 40, 8}), -1);
  EXPECT_STREQ(Error_LastMessage(), "tilemap_get_at_pixel() - could not find tileset for this map");
  // Puts tile set 0 back on the map.
  Call("tilemap_tileset", {map, 0});

  // Resizing keeps the overlapping cells.
  const double square = Real("layer_tilemap_create", {"maps", 0, 0, 0, 5, 5});
  Call("tilemap_clear", {square, 7});
  Call("tilemap_set", {square, 2, 1, 0});
  // A width of 0 is raised to 1. Column 0 survives, so (0, 0) keeps 7 and not the 2 written to
  // column 1.
  Call("tilemap_set_width", {square, 0});
  EXPECT_EQ(Real("tilemap_get_width", {square}), 1);
  EXPECT_EQ(Real("tilemap_get_height", {square}), 5);
  EXPECT_EQ(Real("tilemap_get", {square, 0, 4}), 7);
  EXPECT_EQ(Real("tilemap_get", {square, 0, 0}), 7);  // the old first column, not the second
  // The new rows 5 and 6 start as 0.
  Call("tilemap_set_height", {square, 7});
  EXPECT_EQ(Real("tilemap_get", {square, 0, 6}), 0);

  // A map without cells.
  for (Arg w : {Arg(0), Arg(-4)}) {
    // A width of 0 or -4 with height 0 makes a map with no cells.
    const double empty = Real("layer_tilemap_create", {"maps", 0, 0, 0, w, 0});
    ConsoleCapture console;
    EXPECT_EQ(Real("tilemap_set", {empty, 1, 0, 0}), 0);
    EXPECT_EQ(console.Text(), "tilemap_set() - tilemap is 0 by 0, not setting anything\n");
    Call("tilemap_get", {empty, 0, 0});
    EXPECT_STREQ(Error_LastMessage(), "tilemap_get() - tilemap element corrupted");
    // Widening gives 4 x 1 with zeroed cells, so a map with no cells can be used again.
    Call("tilemap_set_width", {empty, 4});
    EXPECT_EQ(Real("tilemap_get_width", {empty}), 4);
    EXPECT_EQ(Real("tilemap_get_height", {empty}), 1);
    EXPECT_EQ(Real("tilemap_get", {empty, 3, 0}), 0);
  }
  // A huge size makes no cells rather than a wrapped allocation.
  const double huge = Real("layer_tilemap_create", {"maps", 0, 0, 0, 100000, 100000});
  EXPECT_EQ(Real("tilemap_get_width", {huge}), 0);
}

TEST_F(FunctionLayerTest, TileDataWords) {
  struct Case {
    const char* name;
    double word;
    double arg;
    double expected;
  };
  // The cases show the word's layout: mirror is bit 28 (0x10000000), flip bit 29, rotate bit 30.
  // Setting an index replaces only the index bits. A flag argument of 0.5 clears mirror.
  // -2147483643 is 0x80000005, which has no flip bit, so clearing flip leaves it unchanged.
  const Case cases[] = {
      {"tile_set_index", 0x30000005, 7, 0x30000007},
      {"tile_set_index", 0, 0x80001, 0x80001},
      {"tile_set_mirror", 5, 1, 0x10000005},
      {"tile_set_mirror", 0x10000005, 0.5, 5},
      {"tile_set_rotate", 0x3FFFFFFF, 1, 0x7FFFFFFF},
      {"tile_set_flip", -2147483643.0, 0, -2147483643.0},
  };
  for (const Case& c : cases) EXPECT_EQ(Real(c.name, {c.word, c.arg}), c.expected) << c.name;
  // Emptying clears the index bits and keeps the flags: 0x50000009 becomes 0x50000000.
  EXPECT_EQ(Real("tile_set_empty", {0x50000009}), 0x50000000);
  EXPECT_EQ(Real("tile_get_empty", {0x50000000}), 1);
  EXPECT_EQ(Real("tile_get_flip", {0x20000000}), 1);
  EXPECT_EQ(Real("tilemap_get_global_mask", {}), 0x7FFFFFFF);
  Call("tilemap_set_global_mask", {0xFFFF});
  EXPECT_EQ(Real("tilemap_get_global_mask", {}), 0xFFFF);
}

TEST_F(FunctionLayerTest, SpriteAndLegacyTileElements) {
  CLayerManager::AddLayer(Run_Room, 0, "assets");
  const double sprite = Real("layer_sprite_create", {"assets", 10, 20, 3});
  // Create defaults: scale 1, blend 4294967295 (0xFFFFFFFF), frame 0, speed 1.
  EXPECT_EQ(Real("layer_sprite_get_xscale", {sprite}), 1);
  EXPECT_EQ(Real("layer_sprite_get_blend", {sprite}), 4294967295.0);
  EXPECT_EQ(Real("layer_sprite_get_index", {sprite}), 0);
  EXPECT_EQ(Real("layer_sprite_get_speed", {sprite}), 1);
  EXPECT_EQ(Real("layer_sprite_get_x", {sprite}), 10);
  // The sprite index is stored as given, 5.5, with no truncation, and the setter answers 0.
  EXPECT_EQ(Real("layer_sprite_index", {sprite, 5.5}), 0);
  EXPECT_EQ(Real("layer_sprite_get_index", {sprite}), 5.5);
  // An element of another kind counts as missing.
  EXPECT_EQ(Real("layer_background_get_xscale", {sprite}), 1);
  // By id alone layer_tile_exists answers 1 for the sprite element; given the layer as well, it
  // answers 0.
  EXPECT_EQ(Real("layer_tile_exists", {sprite}), 1);
  EXPECT_EQ(Real("layer_tile_exists", {"assets", sprite}), 0);
  EXPECT_EQ(Real("layer_instance_get_instance", {sprite}), -4);
  // The tile scale setter leaves the sprite element's scale at 1.
  Call("layer_tile_xscale", {sprite, 3});
  EXPECT_EQ(Real("layer_sprite_get_xscale", {sprite}), 1);

  const double tile = Real("layer_tile_create", {"assets", 1, 2, 4, 0, 0, 16, 16});
  // The blend is truncated: 255.7 is stored as 255.
  Call("layer_tile_blend", {tile, 255.7});
  EXPECT_EQ(Real("layer_tile_get_blend", {tile}), 255);
  EXPECT_EQ(Real("layer_tile_get_visible", {tile}), 1);
  // A missing tile answers scale 1.
  EXPECT_EQ(Real("layer_tile_get_xscale", {424242}), 1);
  {
    ConsoleCapture console;
    EXPECT_EQ(Real("layer_tile_create", {"nowhere", 1, 2, 4, 0, 0, 16, 16}), -1);
    EXPECT_EQ(console.Text(), "layer_tile_create() - could not find specified layer in current room\n");
  }
  // Destroying by the tile built-in removes an element of any kind.
  Call("layer_tile_destroy", {sprite});
  EXPECT_EQ(Real("layer_tile_exists", {sprite}), 0);
}

}  // namespace
