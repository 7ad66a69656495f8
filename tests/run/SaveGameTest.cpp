// Saved games: the instance record, the room record, and the whole save written into a buffer or
// a file and loaded at the next step, staged so that a damaged or cut save changes nothing.
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/Console.h"
#include "data/Buffer.h"
#include "data/BufferTable.h"
#include "data/LoadSave.h"
#include "room/LayerManager.h"
#include "room/RoomRunTime.h"
#include "run/CollisionQuery.h"
#include "run/Header.h"
#include "run/RunGlobals.h"
#include "run/SaveGame.h"
#include "support/BuiltinCall.h"
#include "support/ConsoleCapture.h"
#include "support/InstanceFixture.h"
#include "support/Process.h"

namespace {

// A variable slot used by the tests; kVariable + 1 holds a struct in one of them.
constexpr int kVariable = 100003;

// Every path source the save area asks for answers this test's temporary folder, which ends in a
// slash.
std::string g_savePath;
const char* SavePrefix() { return g_savePath.c_str(); }
bool SandboxOff() { return true; }

// memcpy reads the four bytes at any alignment, in host byte order.
int32_t WordAt(const IBuffer& b, int offset) {
  int32_t v;
  std::memcpy(&v, b.m_pData + offset, 4);
  return v;
}
float FloatAt(const IBuffer& b, int offset) {
  float v;
  std::memcpy(&v, b.m_pData + offset, 4);
  return v;
}

class SaveGame : public InstanceFixture {
 protected:
  void SetUp() override {
    InstanceFixture::SetUp();
    g_savePath = save_.Path() + "/";
    // Saves and loads by file name resolve inside the temporary folder.
    LoadSave_SetAreaSource({SavePrefix, SavePrefix, SavePrefix, SandboxOff});
    CLayerManager::Init();
    object_ = AddObject("oThing");
    other_ = AddObject("oOther");
    g_DummyObjectIndex = Object_Add();  // what a loaded data file ends with
    Link();
    // Two room slots, with the running room in slot 0 and Current_Room pointing at it.
    Run_Room_List.setLength(2);
    Run_Room_List.m_pItems[0] = Run_Room;
    Current_Room = 0;
  }
  void TearDown() override {
    // The running room is skipped here and left to InstanceFixture::TearDown.
    for (int i = 0; i < Run_Room_List.m_Length; ++i)
      if (Run_Room_List.m_pItems[i] != Run_Room) CRoom::DeleteWithoutEvents(Run_Room_List.m_pItems[i]);
    Run_Room_List.setLength(0);
    // Cleared so that later tests do not resolve paths into this test's deleted folder.
    LoadSave_SetAreaSource({});
    InstanceFixture::TearDown();
  }
  // A buffer of the buffer table, freed at the end of the test.
  int NewBuffer(int size = 1024) {
    const int b = CreateBuffer(size, eBuffer_Format_Grow, 1);
    buffers_.push_back(b);
    return b;
  }
  // Runs after TearDown. A test that frees a buffer itself must pop it from buffers_ first, as the
  // cut-save test does.
  ~SaveGame() override {
    for (int b : buffers_) FreeIBuffer(b);
  }
  // A state worth saving: score 7, two instances (one with a variable and a path), a second room.
  void Populate() {
    Score = 7;
    CInstance* a = Add(object_, 10, 20);
    RValue* v = a->InternalGetQZVar(kVariable);
    *v = RealValue(42);
    a->PathState()->path_position = 0.25f;
    Add(other_, 30, 40)->i_timer[3] = 9;
  }
  // Sums up the score and, for each active instance, its id, object, integer position and variable
  // value. Tests compare this string before and after a load.
  std::string Describe() const {
    std::string s = "score " + std::to_string(static_cast<int>(Score));
    if (Run_Room == nullptr) return s + " no room";
    for (CInstance* i = Run_Room->m_Active.m_pFirst; i != nullptr; i = i->i_pNext) {
      s += " [" + std::to_string(i->i_id) + " obj " + std::to_string(i->i_objindex) + " at " +
           std::to_string(static_cast<int>(i->i_x)) + "," + std::to_string(static_cast<int>(i->i_y));
      if (RValue* v = i->InternalReadQZVar(kVariable)) s += " v " + std::to_string(static_cast<int>(v->val));
      s += "]";
    }
    return s;
  }

  TempDir save_;
  int object_ = -1, other_ = -1;
  std::vector<int> buffers_;
};

// ---- The instance record ------------------------------------------------------------------------

TEST_F(SaveGame, InstanceRecordLayout) {
  CInstance* i = Add(object_, 5, 6);
  i->i_bbox = tagQZRECT{1, 2, 3, 4};
  // The dirty bit is cleared so the box written is the one set just above.
  i->i_flags &= ~INSTANCE_FLAG_BBOX_DIRTY;
  Buffer_Standard b(64, eBuffer_Format_Grow, 1);
  i->Serialise(&b);
  // 46 words, or 184 bytes, is the record with neither optional part.
  ASSERT_EQ(b.m_Seek, 46 * 4) << "no path record, no variables";
  EXPECT_EQ(WordAt(b, 0), i->i_id);
  EXPECT_EQ(WordAt(b, 8), object_);
  // Word 13 holds x as a float.
  EXPECT_EQ(FloatAt(b, 13 * 4), 5.0f) << "x";
  // The box is left, right, top, bottom.
  EXPECT_EQ(FloatAt(b, 26 * 4), 1.0f);
  EXPECT_EQ(FloatAt(b, 27 * 4), 3.0f);
  EXPECT_EQ(FloatAt(b, 28 * 4), 2.0f);
  EXPECT_EQ(FloatAt(b, 29 * 4), 4.0f);
  // Word 43 flags the path and timeline record; word 45 counts the variables.
  EXPECT_EQ(WordAt(b, 43 * 4), 0) << "no path or timeline state";
  EXPECT_EQ(WordAt(b, 45 * 4), 0) << "no variables";
}

TEST_F(SaveGame, InstanceRecordReadsBack) {
  CInstance* i = Add(object_, 5, 6);
  // 1.5 is written here, and the checks below expect 1.0 to be read back.
  i->PathState()->path_position = 1.5f;
  i->i_flags &= ~(INSTANCE_FLAG_VISIBLE | INSTANCE_FLAG_ON_LAYER);
  *i->InternalGetQZVar(kVariable) = RealValue(3);
  RValue* structVar = i->InternalGetQZVar(kVariable + 1);
  Result_Object(*structVar, QZObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false));
  Buffer_Standard b(64, eBuffer_Format_Grow, 1);
  i->Serialise(&b);
  b.Seek(eBuffer_Seek_Start, 0);

  // ON_LAYER is set before reading to show that DeSerialise keeps this bit from the reader rather
  // than taking it from the record.
  CInstance* copy = CInstance::Alloc(0, 0, 0, g_DummyObjectIndex, false);
  copy->i_flags |= INSTANCE_FLAG_ON_LAYER;
  ASSERT_TRUE(copy->DeSerialise(&b, false));
  EXPECT_EQ(copy->i_id, i->i_id);
  EXPECT_EQ(copy->i_x, 5.0f);
  ASSERT_NE(copy->i_pPathState, nullptr);
  EXPECT_EQ(copy->i_pPathState->path_position, 1.0f) << "clamped";
  EXPECT_NE(copy->i_flags & INSTANCE_FLAG_ON_LAYER, 0u) << "the on-layer bit is the reader's own";
  EXPECT_EQ(copy->i_flags & INSTANCE_FLAG_VISIBLE, 0u) << "the saved flags win over the object's defaults";
  EXPECT_EQ(copy->InternalReadQZVar(kVariable)->val, 3.0);
  RValue* s = copy->InternalReadQZVar(kVariable + 1);
  EXPECT_EQ(RValue_Kind(s), VALUE_OBJECT);
  EXPECT_EQ(s->pObj, nullptr) << "a struct reads back as an object value without an object";

  // Cut short, the record fails.
  for (int cut : {3, 40, b.m_Seek - 1}) {
    // Each fixed buffer holds only the first `cut` bytes of the record: 3, 40, or one byte short
    // of the whole.
    Buffer_Standard part(b.m_pData, cut, eBuffer_Format_Fixed, 1, false);
    CInstance* partial = CInstance::Alloc(0, 0, 0, g_DummyObjectIndex, false);
    EXPECT_FALSE(partial->DeSerialise(&part, false)) << cut;
    delete partial;
  }
  delete copy;
}

TEST_F(SaveGame, ADeactivatedInstanceReadBackStaysOutOfItsObjectsWalks) {
  CInstance* i = Add(object_);
  i->i_flags |= INSTANCE_FLAG_DEACTIVATED;
  Buffer_Standard b(64, eBuffer_Format_Grow, 1);
  i->Serialise(&b);
  b.Seek(eBuffer_Seek_Start, 0);
  // Read back with true as the second argument, the copy must not join its object's instance list.
  const int before = Object_Data(object_)->m_Instances.m_Count;
  CInstance* copy = CInstance::Alloc(0, 0, 0, g_DummyObjectIndex, false);
  ASSERT_TRUE(copy->DeSerialise(&b, true));
  EXPECT_EQ(Object_Data(object_)->m_Instances.m_Count, before);
  delete copy;
}

// ---- The room record ----------------------------------------------------------------------------

TEST_F(SaveGame, RoomRecordTilesViewsAndLayers) {
  CRoom room;
  // 10.7 is expected to read back as 10.0.
  room.m_pViews[0]->viewX = 10.7f;
  Buffer_Standard b(1024, eBuffer_Format_Grow, 1);
  room.Serialise(&b);
  b.Seek(eBuffer_Seek_Start, 0);
  {
    CRoom copy;
    ASSERT_TRUE(copy.DeSerialise(&b, false));
    EXPECT_EQ(copy.m_pTiles, nullptr) << "no tiles, no tile array";
    EXPECT_EQ(copy.m_pViews[0]->viewX, 10.0f) << "the view rectangle is stored whole";
  }

  RTile tile{};
  tile.visible = true;
  room.AddTile(&tile);
  // The same tile added twice gives a tile count of 2.
  room.AddTile(&tile);
  CLayer* layer = CLayerManager::AddLayer(&room, 100, "tiles");
  auto* map = CLayerManager::GetNewTilemapElement();
  // A map 0 cells wide has no cells, but its mask must still round-trip.
  map->m_mapWidth = 0;
  map->m_mapHeight = 5;
  map->m_tiledataMask = 0x1234;
  CLayerManager::AddNewElement(&room, layer, map, false);
  RValue script = RealValue(3);
  layer->SetBeginScript(&script);
  Buffer_Standard b2(1024, eBuffer_Format_Grow, 1);
  room.Serialise(&b2);
  b2.Seek(eBuffer_Seek_Start, 0);
  // Noted after the tiles are added, so reading the tiles back must leave this counter as it is.
  const int maxTile = room_maxtileid;
  // Freed before reading, so the check below shows that reading a begin script of 3 creates the
  // script instance again.
  CLayerManager::FreeScriptInstance();
  CRoom copy;
  {
    // Errors raised while reading are kept off the report.
    builtin_call::Errors quiet;
    ASSERT_TRUE(copy.DeSerialise(&b2, false));
  }
  EXPECT_EQ(room_maxtileid, maxTile) << "reading tiles leaves the id counter";
  EXPECT_EQ(copy.m_tileCount, 2);
  CLayer* read = CLayerManager::GetLayerFromName(&copy, "tiles");
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->m_beginScript.val, 3.0);
  EXPECT_NE(CLayerManager::m_pScriptInstance, nullptr) << "a script of 0 or more makes the script instance";
  auto* readMap = static_cast<CLayerTilemapElement*>(read->m_elements.m_pFirst);
  ASSERT_NE(readMap, nullptr);
  EXPECT_EQ(readMap->m_mapHeight, 5);
  EXPECT_EQ(readMap->m_tiledataMask, 0x1234u) << "a 0 x 5 map writes no cells but its mask";
}

TEST_F(SaveGame, APhysicsRoomRaisesAndIsWrittenWithoutItsWorld) {
  Run_Room->m_physicsWorld = true;
  const int b = NewBuffer();
  builtin_call::Errors errors;
  // The save still returns true in a physics room; only the error is reported.
  EXPECT_TRUE(Command_SaveGame(b));
  EXPECT_TRUE(errors.Reported("ERROR: game_save unavailable for rooms using physics"));
  Run_Room->m_physicsWorld = false;
}

// ---- The whole save -----------------------------------------------------------------------------

TEST_F(SaveGame, ABufferSaveLoadsBackAtTheNextStep) {
  Populate();
  const std::string saved = Describe();
  const int b = NewBuffer();
  ASSERT_TRUE(Command_SaveGame(b));
  // The save opens with the version word 852.
  EXPECT_EQ(WordAt(*GetIBuffer(b), 0), 852);

  // Every part of the state is changed after the save: the score, the first instance's x, an extra
  // instance and a pending change to room 1.
  Score = 99;
  Run_Room->m_Active.m_pFirst->i_x = 500;
  Add(object_, 1, 1);
  New_Room = 1;
  ASSERT_NE(Describe(), saved);
  GetIBuffer(b)->Seek(eBuffer_Seek_End, 0);  // a queued buffer is read from its start all the same
  ASSERT_TRUE(Command_LoadGame(b));
  {
    ConsoleCapture console;
    // A second load while one is queued is refused with a warning.
    EXPECT_FALSE(Command_LoadGame(b));
    EXPECT_NE(console.Text().find("WARNING: Load game being ignored due to load game already queued\n"),
              std::string::npos);
  }
  // The queued load is applied here, at what stands for the next step, and only once.
  ASSERT_TRUE(Check_LoadGameState());
  EXPECT_FALSE(Check_LoadGameState()) << "nothing queued any more";
  EXPECT_EQ(Describe(), saved);
  // Nothing was pending when the save was made, so the New_Room = 1 set afterwards is overwritten.
  EXPECT_EQ(New_Room, ROOM_NONE) << "the saved pending change";
  // The loaded instances are in the id map and their objects' lists.
  CInstance* first = Run_Room->m_Active.m_pFirst;
  EXPECT_EQ(CInstance::ms_ID2Instance.Find(first->i_id), first);
  // One instance, not two: the instance added after the save is gone.
  EXPECT_EQ(Object_Data(object_)->m_Instances.m_Count, 1);
  EXPECT_EQ(first->i_pPathState->path_position, 0.25f);
}

// A save made while a change of object waits to be applied: the loaded instance is its new
// object's, in that object's lists and counted under it, with nothing left pending.
TEST_F(SaveGame, AChangeOfObjectPendingAtTheSaveIsAppliedInTheLoadedGame) {
  // The change of object is still pending when the save is made.
  Add(object_)->ChangeObjectIndex(other_);
  const int b = NewBuffer();
  ASSERT_TRUE(Command_SaveGame(b));
  ASSERT_TRUE(Command_LoadGame(b));
  ASSERT_TRUE(Check_LoadGameState());
  CInstance* loaded = Run_Room->m_Active.m_pFirst;
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->i_objindex, other_);
  EXPECT_EQ(loaded->i_flags & INSTANCE_FLAG_OBJECT_CHANGED, 0u);
  EXPECT_EQ(Object_Data(other_)->m_Instances.m_Count, 1);
  EXPECT_EQ(Object_Data(object_)->m_Instances.m_Count, 0);
  EXPECT_EQ(Command_InstanceNumber(other_), 1);
}

TEST_F(SaveGame, APendingRoomChangeIsSavedPending) {
  // The return values go unchecked here; only the pending room after the load is tested.
  New_Room = 1;
  const int b = NewBuffer();
  Command_SaveGame(b);
  New_Room = ROOM_NONE;
  Command_LoadGame(b);
  ASSERT_TRUE(Check_LoadGameState());
  EXPECT_EQ(New_Room, 1);
}

TEST_F(SaveGame, QueueWarningsAndForeignVersions) {
  ConsoleCapture console;
  // No buffer has id 12345, so the load is refused with a warning.
  EXPECT_FALSE(Command_LoadGame(12345));
  EXPECT_NE(console.Text().find("WARNING: No buffer available for 12345\n"), std::string::npos);
  EXPECT_FALSE(Command_LoadGame("missing.sav"));
  EXPECT_NE(console.Text().find("WARNING: Game load failed, "), std::string::npos);
  EXPECT_NE(console.Text().find("missing.sav not found\n"), std::string::npos);

  Populate();
  const std::string before = Describe();
  const int b = NewBuffer();
  Command_SaveGame(b);
  // Overwriting the version word with 851 makes the load refuse. Get_SaveGameVersion then reports
  // the version found in the save.
  const int32_t older = 851;
  std::memcpy(GetIBuffer(b)->m_pData, &older, 4);
  Score = 1;
  Command_LoadGame(b);
  EXPECT_FALSE(Check_LoadGameState());
  EXPECT_EQ(Get_SaveGameVersion(), 851);
  // The score is put back by hand, so this comparison covers the instances rather than the score.
  Score = 7;
  EXPECT_EQ(Describe(), before) << "another version changes nothing";
}

// A view port whose far edge lies past the int range refuses the whole save, with one warning; one
// that ends exactly at the range's end loads.
TEST_F(SaveGame, AViewPortReachingPastTheIntRangeRefusesTheSave) {
  struct Port {
    int32_t x, y, w, h;
    bool loads;
  };
  // The first port's right edge is INT32_MAX - 10 + 100, past the range. The second's bottom is
  // INT32_MIN + 5 - 10, below it. The last ends exactly at INT32_MAX and INT32_MIN and loads.
  const Port ports[] = {{INT32_MAX - 10, 0, 100, 10, false},
                        {0, INT32_MIN + 5, 10, -10, false},
                        {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, false},
                        {INT32_MAX - 100, INT32_MIN + 100, 100, -100, true}};
  Populate();
  CViewKQ* view = Run_Room->m_pViews[2];
  for (const Port& p : ports) {
    view->portX = p.x, view->portY = p.y, view->portW = p.w, view->portH = p.h;
    const int b = NewBuffer();
    Command_SaveGame(b);
    // Changed after the save, so a refused load shows the running room left as it was.
    view->portX = view->portY = 1;
    Score = 8;
    const std::string before = Describe();
    ConsoleCapture console;
    Command_LoadGame(b);
    EXPECT_EQ(Check_LoadGameState(), p.loads) << p.x << "," << p.y << " size " << p.w << "," << p.h;
    CViewKQ* now = Run_Room->m_pViews[2];
    if (p.loads) {
      // PortRight and PortBottom return 64-bit values, so edges at the range's ends compare
      // exactly.
      EXPECT_EQ(now->PortRight(), int64_t{INT32_MAX});
      EXPECT_EQ(now->PortBottom(), int64_t{INT32_MIN});
      continue;
    }
    EXPECT_EQ(Describe(), before);
    EXPECT_EQ(now->portX, 1) << "the running room keeps its view";
    EXPECT_NE(console.Text().find("WARNING: Game load failed, a view port of"), std::string::npos) << console.Text();
  }
}

TEST_F(SaveGame, ASaveCutAtAnyLengthFailsAndChangesNothing) {
  Populate();
  const int b = NewBuffer();
  Command_SaveGame(b);
  IBuffer* whole = GetIBuffer(b);
  const int size = whole->m_Seek;
  const std::string before = Describe();
  // Every prefix from 0 up to one byte short is tried. Cut 0 uses a 1-byte buffer resized to 0,
  // which gives an empty buffer.
  for (int cut = 0; cut < size; ++cut) {
    const int part = NewBuffer(cut > 0 ? cut : 1);
    IBuffer* p = GetIBuffer(part);
    std::memcpy(p->m_pData, whole->m_pData, static_cast<size_t>(cut));
    p->Resize(cut);
    Command_LoadGame(part);
    ASSERT_FALSE(Check_LoadGameState()) << "cut at " << cut << " of " << size;
    ASSERT_EQ(Describe(), before) << "cut at " << cut;
    FreeIBuffer(part);
    // The buffer was freed just above, so it is taken off the list the destructor frees.
    buffers_.pop_back();
  }
  // A save over 1000 bytes means the loop above tried over a thousand cuts.
  EXPECT_GT(size, 1000);
  whole->Seek(eBuffer_Seek_Start, 0);
  Command_LoadGame(b);
  EXPECT_TRUE(Check_LoadGameState()) << "the whole save loads";
}

TEST_F(SaveGame, AFileSaveNeverLosesTheOldFile) {
  Populate();
  ASSERT_TRUE(Command_SaveGame("game.sav"));
  const std::string path = save_.File("game.sav");
  std::string old = ReadTextFile(path);
  ASSERT_GE(old.size(), 4u);
  EXPECT_EQ(WordAt(Buffer_Standard(old.data(), 4, eBuffer_Format_Fixed, 1, false), 0), 852);

  // 200 extra instances, each with a variable, make the next save larger than the old file plus 16
  // bytes.
  for (int n = 0; n < 200; ++n) *Add(object_)->InternalGetQZVar(kVariable) = RealValue(n);
  rlimit saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  // The file-size limit stops the new save partway. Ignoring SIGXFSZ makes the write fail instead
  // of ending the process.
  small.rlim_cur = old.size() + 16;
  auto previous = signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &small);
  {
    ConsoleCapture console;
    EXPECT_FALSE(Command_SaveGame("game.sav"));
  }
  // The limit and the signal handler are restored before the checks below.
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, previous);
  EXPECT_EQ(ReadTextFile(path), old) << "the old save is whole";
  for (const auto& e : std::filesystem::directory_iterator(save_.Path()))
    EXPECT_EQ(e.path().filename(), "game.sav") << "no temporary is left";

  // And the file loads.
  Command_LoadGame("game.sav");
  EXPECT_TRUE(Check_LoadGameState());
  // Two instances: the old save loads, not the larger one that was refused.
  EXPECT_EQ(Run_Room->m_Active.m_Count, 2);
}

}  // namespace
