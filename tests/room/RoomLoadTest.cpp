// The ROOM chunk reader on files written by tools/datafile: record fields, flags and which lists
// they make the reader follow, physics, backgrounds, views and cameras, instance and tile record
// lists, the room table, and the refusal of records that do not fit the data file.
#include <gtest/gtest.h>

#include "RoomTestUtil.h"
#include "draw/Background.h"
#include "draw/Camera.h"
#include "draw/CameraManager.h"
#include "physics/PhysicsWorld.h"
#include "core/ArrayAccess.h"
#include "run/Code.h"

using namespace roomtest;
using datafile::RoomEntry;
using datafile::RoomLayer;

namespace {

class RoomLoadTest : public RoomFixture {};

RoomLayer InstanceLayer(int id, int depth, std::vector<int32_t> instances = {}) {
  RoomLayer l;
  l.name = "layer" + std::to_string(id);
  l.id = id;
  l.type = datafile::kLayerInstances;
  l.depth = depth;
  l.instances = std::move(instances);
  return l;
}

TEST_F(RoomLoadTest, RecordFieldsAndTheRoomTable) {
  RoomEntry a;
  a.name = "rm_first";
  a.caption = "First";
  a.width = 800;
  a.height = 600;
  a.speed = 60;
  a.persistent = true;
  a.colour = 0x123456;
  a.showColour = false;
  RoomEntry b;
  b.name = "rm_third";
  ASSERT_TRUE(LoadRooms({a, std::nullopt, b}));

  EXPECT_EQ(Room_Number(), 3);
  EXPECT_EQ(CountRooms(), 2);
  EXPECT_FALSE(Room_Exists(1));
  EXPECT_EQ(std::string(Room_Name(0)), "rm_first");
  EXPECT_EQ(std::string(Room_Name(1)), "<undefined>");
  EXPECT_EQ(Room_Find("rm_third"), 2);
  EXPECT_EQ(Room_Find("RM_THIRD"), -1);
  CRoom* room = Loaded(0);
  EXPECT_STREQ(room->m_name, "rm_first");
  EXPECT_STREQ(room->m_caption, "First");
  EXPECT_EQ(room->m_width, 800);
  EXPECT_EQ(room->m_height, 600);
  EXPECT_EQ(room->m_speed, 60);
  EXPECT_TRUE(room->m_persistent);
  EXPECT_EQ(room->m_colour, 0x123456u);
  EXPECT_FALSE(room->m_showColour);
  EXPECT_EQ(room->m_pWADRoom, Record(0));
}

// Flags: views, view background, display buffer, and the format version that decides whether
// the layer and sequence lists are followed. A sequence list offset outside the file shows
// whether the reader followed it.
TEST_F(RoomLoadTest, FlagsDecideWhatIsRead) {
  struct Case {
    uint32_t flags;
    bool views, clearViewBackground, clearDisplay;
    size_t layers;
    bool followsSequences;
  } cases[] = {
      {0x00010005, true, false, false, 0, false},
      {0x00010002, false, true, true, 0, false},
      {0x00020000, false, false, true, 1, false},
      {0x00030000, false, false, true, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    RoomEntry r;
    r.name = "rm";
    r.viewFlags = c.flags & 0xFFFF;
    r.formatVersion = c.flags >> 16;
    r.layers = std::vector<RoomLayer>{InstanceLayer(1, 0)};
    r.sequences = std::vector<int32_t>{};
    ASSERT_TRUE(LoadRoom(r));
    CRoom* room = Loaded();
    EXPECT_EQ(room->m_enableViews, c.views);
    EXPECT_EQ(room->m_clearViewBackground, c.clearViewBackground);
    EXPECT_EQ(room->m_clearDisplayBuffer, c.clearDisplay);
    EXPECT_EQ(static_cast<size_t>(room->m_Layers.m_Count), c.layers);
    delete room;
    g_Rooms.m_pItems[0] = nullptr;

    // The same file with the sequence list pointing past the end.
    PatchU32(datafile::RoomRecordOffsets(m_file)[0] + 92, static_cast<uint32_t>(m_file.size()) + 64);
    ConsoleCapture console;
    EXPECT_EQ(LoadFile(), !c.followsSequences);
    delete Loaded();
    g_Rooms.m_pItems[0] = nullptr;
  }
}

TEST_F(RoomLoadTest, PhysicsGravityIsTruncatedAndOnlyReadFromVersionSix) {
  RoomEntry r;
  r.name = "rm";
  r.speed = 50;
  r.physicsWorld = true;
  r.gravityX = 2.7f;
  r.gravityY = -9.9f;
  r.pixToMeters = 0.05f;
  g_isVesk = false;
  ASSERT_TRUE(LoadRoom(r));
  CRoom* room = Loaded();
  EXPECT_TRUE(room->m_physicsWorld);
  EXPECT_EQ(room->m_physicsGravityX, 2);
  EXPECT_EQ(room->m_physicsGravityY, -9);
  ASSERT_NE(room->m_pPhysicsWorld, nullptr);
  EXPECT_EQ(room->m_pPhysicsWorld->Gravity().x, 2.0f);
  EXPECT_EQ(room->m_pPhysicsWorld->Gravity().y, -9.0f);
  EXPECT_EQ(room->m_pPhysicsWorld->m_updateSpeed, 50);  // the room speed outside layer mode
  EXPECT_FLOAT_EQ(room->m_pPhysicsWorld->m_pixelToMetre, 0.05f);
  delete room;
  g_Rooms.m_pItems[0] = nullptr;

  g_wadVersion = 5;
  ASSERT_TRUE(LoadFile());
  EXPECT_FALSE(Loaded()->m_physicsWorld);
  EXPECT_EQ(Loaded()->m_pPhysicsWorld, nullptr);
}

TEST_F(RoomLoadTest, InstanceAndTileRecordLists) {
  g_fQZC = true;  // code entries are made for compiled games
  RoomEntry r;
  r.name = "rm";
  datafile::RoomInstance i1;
  i1.object = 0;
  i1.id = 100007;
  i1.creationCode = -1;
  i1.preCreateCode = 3;
  r.instances = {i1};
  RoomEntry empty;
  empty.name = "empty";
  ASSERT_TRUE(LoadRooms({r, empty}));

  CRoom* room = Loaded(0);
  ASSERT_NE(room->m_pStorageInstances, nullptr);
  ASSERT_EQ(room->m_pStorageInstances->m_count, 1);
  QZRoomInstance* record = room->m_pStorageInstances->Records()[0];
  EXPECT_EQ(record->id, 100007);
  // The two code words now select code entries: none for -1, code id 3 for the other.
  EXPECT_EQ(Code_GetEntry(record->creationCode), nullptr);
  ASSERT_NE(Code_GetEntry(record->preCreateCode), nullptr);
  EXPECT_EQ(Code_GetEntry(record->preCreateCode)->m_index, 3);
  ASSERT_NE(room->m_pStorageTiles, nullptr);
  EXPECT_EQ(room->m_pStorageTiles->m_count, 0);

  CRoom* other = Loaded(1);
  EXPECT_EQ(other->m_pStorageInstances, nullptr);
  EXPECT_EQ(Record(1)->instances, 0u);  // rewritten in place
  ASSERT_NE(other->m_pStorageTiles, nullptr);
  EXPECT_EQ(other->m_pStorageTiles->m_count, 0);
  Code_FreeEntries();
}

TEST_F(RoomLoadTest, BackgroundsViewsAndCameras) {
  Background_Init();
  int wide = Background_AddEmpty();
  Background_Data(wide)->m_width = 320;
  Background_Data(wide)->m_height = 160;
  int flat = Background_AddEmpty();  // width 0
  Background_Data(flat)->m_height = 100;

  RoomEntry r;
  r.name = "rm";
  r.width = 640;
  r.height = 480;
  datafile::RoomBackground b0;
  b0.visible = true;
  b0.index = wide;
  b0.x = 5;
  b0.hspeed = -2;
  b0.stretch = true;
  datafile::RoomBackground b1 = b0;
  b1.index = flat;
  datafile::RoomBackground b2 = b0;
  b2.index = 99;  // no such background: kept, not scaled
  r.backgrounds = {b0, b1, b2};
  datafile::RoomView v;
  v.enabled = true;
  v.viewX = 10;
  v.viewW = 320;
  v.portW = 800;
  v.follow = 4;
  r.views = {v, v};
  int camerasBefore = g_CM.m_lastCreated;
  ASSERT_TRUE(LoadRoom(r));

  CRoom* room = Loaded();
  EXPECT_TRUE(room->m_pBackgrounds[0]->visible);
  EXPECT_EQ(room->m_pBackgrounds[0]->x, 5.0f);
  EXPECT_EQ(room->m_pBackgrounds[0]->hspeed, -2.0f);
  EXPECT_EQ(room->m_pBackgrounds[0]->xscale, 2.0f);
  EXPECT_EQ(room->m_pBackgrounds[0]->yscale, 3.0f);
  EXPECT_EQ(room->m_pBackgrounds[1]->xscale, 1.0f);  // width 0 keeps the default
  EXPECT_EQ(room->m_pBackgrounds[1]->yscale, 4.8f);
  EXPECT_EQ(room->m_pBackgrounds[2]->index, 99);
  EXPECT_EQ(room->m_pBackgrounds[2]->xscale, 1.0f);
  EXPECT_FALSE(room->m_pBackgrounds[3]->visible);

  CViewKQ* view = room->m_pViews[1];
  EXPECT_TRUE(view->visible);
  EXPECT_EQ(view->viewX, 10.0f);
  EXPECT_EQ(view->viewW, 320.0f);
  EXPECT_EQ(view->portW, 800);
  EXPECT_EQ(view->index, 4);
  // Layer mode: one camera per view, made from the record; later cameras start past them.
  ASSERT_NE(g_CM.GetCamera(view->cameraId), nullptr);
  EXPECT_EQ(g_CM.GetCamera(view->cameraId)->m_viewWidth, 320.0f);
  EXPECT_NE(room->m_pViews[0]->cameraId, view->cameraId);
  EXPECT_GT(view->cameraId, camerasBefore);
  EXPECT_EQ(g_CM.m_firstCamera, view->cameraId);
  EXPECT_EQ(room->m_pViews[2]->cameraId, -1);
  Background_Init();
}

// Records that do not fit fail the load with a message instead of being read or written past.
TEST_F(RoomLoadTest, RecordsThatDoNotFitFailTheLoad) {
  RoomEntry nine;
  nine.name = "rm_nine";
  nine.backgrounds.resize(9);
  {
    ConsoleCapture console;
    EXPECT_FALSE(LoadRoom(nine));
    EXPECT_NE(console.Text().find("rm_nine"), std::string::npos) << console.Text();
    EXPECT_NE(console.Text().find("9 backgrounds"), std::string::npos) << console.Text();
  }
  RoomEntry views;
  views.name = "rm_views";
  views.views.resize(9);
  {
    ConsoleCapture console;
    EXPECT_FALSE(LoadRoom(views));
    EXPECT_NE(console.Text().find("9 views"), std::string::npos) << console.Text();
  }

  struct Patch {
    const char* what;
    uint32_t word;  // offset inside the room record
    bool entry;     // patch the first list entry instead of the list offset
  } patches[] = {{"name", 0, false},  {"instance list", 48, false}, {"instance record", 48, true},
                 {"tile record", 52, true}, {"layer list", 88, false}, {"layer record", 88, true}};
  for (const Patch& p : patches) {
    SCOPED_TRACE(p.what);
    RoomEntry r;
    r.name = "rm";
    r.instances.resize(1);
    r.tiles.resize(1);
    r.layers = std::vector<RoomLayer>{InstanceLayer(1, 0, {100001})};
    ASSERT_TRUE(LoadRoom(r));
    delete Loaded();
    g_Rooms.m_pItems[0] = nullptr;
    uint32_t record = datafile::RoomRecordOffsets(m_file)[0];
    uint32_t at = record + p.word;
    if (p.entry) at = datafile::ReadU32(m_file, at) + 4;
    PatchU32(at, static_cast<uint32_t>(m_file.size()) + 16);
    ConsoleCapture console;
    EXPECT_FALSE(LoadFile());
    EXPECT_NE(console.Text().find("cannot be loaded"), std::string::npos) << console.Text();
  }

  // A chunk whose room count runs past it, and a record offset past the file.
  {
    RoomEntry r;
    r.name = "rm";
    ASSERT_TRUE(LoadRoom(r));
    delete Loaded();
    g_Rooms.m_pItems[0] = nullptr;
    uint32_t record = datafile::RoomRecordOffsets(m_file)[0];
    size_t chunk = 0;
    for (size_t at = 8; at < m_file.size(); at += 8 + datafile::ReadU32(m_file, at + 4))
      if (std::memcmp(&m_file[at], "ROOM", 4) == 0) chunk = at;
    ConsoleCapture console;
    PatchU32(static_cast<uint32_t>(chunk + 12), static_cast<uint32_t>(m_file.size()));
    EXPECT_FALSE(LoadFile());
    PatchU32(static_cast<uint32_t>(chunk + 12), record);
    PatchU32(static_cast<uint32_t>(chunk + 8), 1000);
    EXPECT_FALSE(LoadFile());
  }
}

// The room order's place in the header chunk depends on the data version (bits 8-15).
TEST_F(RoomLoadTest, RoomOrderFollowsTheHeaderVersion) {
  struct Case {
    int version;
    uint32_t at;
  } cases[] = {{7, 44}, {9, 100}, {10, 104}, {11, 112}, {12, 120}, {13, 124}, {17, 128}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    std::vector<uint32_t> header(64, 0xEEEEEEEE);
    header[0] = static_cast<uint32_t>(c.version) << 8;
    header[c.at / 4] = 3;
    header[c.at / 4 + 1] = 3;
    header[c.at / 4 + 2] = 1;
    header[c.at / 4 + 3] = 4;
    ASSERT_TRUE(Room_LoadOrder(reinterpret_cast<const uint8_t*>(header.data()), 256));
    ASSERT_EQ(g_RoomOrder.m_Length, 3);
    EXPECT_EQ(g_RoomOrder.m_pItems[0], 3);
    EXPECT_EQ(g_RoomOrder.m_pItems[2], 4);
    // A count that runs past the chunk is refused.
    EXPECT_FALSE(Room_LoadOrder(reinterpret_cast<const uint8_t*>(header.data()), c.at + 12));
  }
}

// The built-in variable "layer": the id of an ordinary layer, -1 for a dynamic one; writing it
// moves the instance.
TEST_F(RoomLoadTest, TheLayerVariableReadsAndMovesTheInstancesLayer) {
  int object = AddObject("obj");
  Link();
  CInstance* inst = Run_Room->AddInstance(0, 0, object, 5);
  int layerVar = Variable_BuiltIn_Find("layer");
  ASSERT_GE(layerVar, 0);
  auto get = [&](RValue* out) { return Variable_GetBuiltIn_Direct(inst, layerVar, ARRAY_INDEX_NO_INDEX, out); };
  auto set = [&](RValue* v) { return Variable_SetBuiltIn_Direct(inst, layerVar, ARRAY_INDEX_NO_INDEX, v); };
  RValue out;
  ASSERT_TRUE(get(&out));
  EXPECT_EQ(out.val, -1.0);  // on the dynamic layer of depth 5
  CLayer* target = CLayerManager::AddLayer(Run_Room, 30, "target");
  RValue id = RealValue(target->m_id);
  ASSERT_TRUE(set(&id));
  EXPECT_EQ(inst->i_layer, target->m_id);
  EXPECT_EQ(inst->i_depth, 30.0f);
  EXPECT_EQ(CLayerManager::GetLayerWithDepth(Run_Room, 5, false), nullptr);  // the dynamic layer went
  ASSERT_TRUE(get(&out));
  EXPECT_EQ(out.val, static_cast<double>(target->m_id));
  RValue missing = RealValue(9999);
  ASSERT_TRUE(set(&missing));
  EXPECT_EQ(inst->i_layer, 9999);
  EXPECT_EQ(inst->i_flags & INSTANCE_FLAG_ON_LAYER, 0u);
  EXPECT_EQ(target->m_elements.m_Count, 0);
}

}  // namespace

namespace {

// A second data file in one process: the first file's rooms, whose layer names lie inside the first
// file (gone by then), are freed by the second file's ROOM chunk as the first file's, never taken
// for memory of their own.
TEST_F(RoomLoadTest, ASecondDataFileFreesTheFirstFilesRoomsAsThatFilesOwn) {
  RoomEntry a;
  a.name = "rm_a";
  a.layers = std::vector<RoomLayer>{InstanceLayer(1, 0), InstanceLayer(2, 100)};
  ASSERT_TRUE(LoadRooms({a, a}));
  ASSERT_NE(CLayerManager::GetLayerFromName(Loaded(1), "layer2"), nullptr);
  RoomEntry b;
  b.name = "rm_b";
  b.layers = std::vector<RoomLayer>{InstanceLayer(3, 50)};
  ASSERT_TRUE(LoadRooms({b}));
  EXPECT_EQ(Room_Number(), 1);
  EXPECT_STREQ(Loaded(0)->m_name, "rm_b");
  EXPECT_NE(CLayerManager::GetLayerFromName(Loaded(0), "layer3"), nullptr);
  ASSERT_TRUE(LoadRooms({a}));
  EXPECT_STREQ(Loaded(0)->m_name, "rm_a");
}

}  // namespace
