// Cameras, the camera registry and the camera and view built-ins: the 2D build and its eye, the
// follow rule, table growth and lookups, the saved camera block (and malformed ones), room ends,
// and the built-ins' argument checks. No GL: applying matrices without a device only sets the
// view area.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/Array.h"
#include "core/ArrayAccess.h"
#include "core/BuiltinResult.h"
#include "core/Error.h"
#include "core/Function.h"
#include "core/MemoryManager.h"
#include "core/VariableBuiltIn.h"
#include "data/Buffer.h"
#include "draw/Camera.h"
#include "draw/CameraManager.h"
#include "draw/GraphicsState.h"
#include "room/Room.h"
#include "run/KQLFunctions.h"

namespace {

// Wraps a double in a real RValue through Result_Real, so each built-in below gets its numbers the
// way script code would pass them.
RValue Real(double d) {
  RValue v{};
  Result_Real(v, d);
  return v;
}

// Reports are flagged, not shown; the last message is kept.
struct Errors {
  // Saves the caller's suppression flag, then turns suppression on and clears the occurred flag,
  // so a test sees only the reports raised inside this scope.
  Errors() : saved(g_fSuppressErrors) {
    g_fSuppressErrors = true;
    Code_Error_Occured = false;
  }
  // Restores the saved flag and clears the occurred flag again, so a report raised here does not
  // leak into the next scope or test.
  ~Errors() {
    g_fSuppressErrors = saved;
    Code_Error_Occured = false;
  }
  // True only when some error was raised and the last kept message matches exactly; an earlier
  // matching message followed by a different one does not count.
  bool Reported(const char* message) const { return Code_Error_Occured && std::strcmp(Error_LastMessage(), message) == 0; }
  bool saved;
};

// Looks a built-in up by name and runs it with the given arguments, returning whatever the routine
// wrote into a result that starts undefined.
RValue Call(const char* name, std::vector<RValue> args) {
  int id = -1;
  // The camera built-ins are registered lazily, once per process, keyed on whether camera_create
  // can already be found.
  if (!Code_Function_Find("camera_create", &id)) CCameraManager::SetupKQLFunctions();
  EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
  RValue result{};
  result.kind = VALUE_UNDEFINED;
  // Built-ins run with null self and other instances; the argument count comes from the vector,
  // whose storage is handed over directly.
  the_functions[id].f_routine(result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
  return result;
}

class CameraTest : public ::testing::Test {
 protected:
  // Each test starts from an empty global camera table, and TearDown empties it again so cameras
  // made by one test are not seen by the next.
  void SetUp() override {
    MemoryManager::Init();
    g_CM.Clean();
  }
  void TearDown() override {
    g_CM.Clean();
  }
};

// Copies only the used part of the buffer, not its whole allocation.
std::vector<uint8_t> Bytes(const IBuffer& b) { return std::vector<uint8_t>(b.m_pData, b.m_pData + b.m_UsedSize); }

// Rewinds the seek to 0 after writing, so DeSerialize reads the block from its start and not from
// past the written bytes.
void Load(Buffer_Standard& b, const std::vector<uint8_t>& bytes) {
  b.Write(bytes.data(), 1, bytes.size());
  b.m_Seek = 0;
}

}  // namespace

TEST_F(CameraTest, CreateViewBuildsAt2DEyeWithDefaults) {
  const int id = static_cast<int>(Call("camera_create_view", {Real(0), Real(0), Real(640), Real(480)}).val);
  CCamera* camera = g_CM.GetCamera(id);
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(camera->GetViewSpeedX(), -1.0f);
  EXPECT_EQ(camera->GetViewSpeedY(), -1.0f);
  EXPECT_EQ(camera->GetViewBorderX(), 0.0f);
  EXPECT_EQ(camera->GetTargetInstance(), -1);
  EXPECT_TRUE(camera->Is2D());
  EXPECT_FALSE(camera->IsViewDirty());
  // The 2D eye sits over the view's centre, 0 + 640 / 2 = 320 and 0 + 480 / 2 = 240, pulled back
  // to z -16000.
  const qzVector3 eye = camera->GetCamPos();
  EXPECT_NEAR(eye.x, 320.0f, 1e-3f);
  EXPECT_NEAR(eye.y, 240.0f, 1e-3f);
  EXPECT_NEAR(eye.z, -16000.0f, 1e-2f);

  // A 90-degree view angle turns the up vector to (-1, 0) once BuildView runs.
  camera->SetViewAngle(90.0f);
  camera->BuildView();
  const qzVector3 up = camera->GetCamUp();
  EXPECT_NEAR(up.x, -1.0f, 1e-5f);
  EXPECT_NEAR(up.y, 0.0f, 1e-5f);

  // Applying derives the view area back from the matrices.
  camera->SetViewAngle(0.0f);
  // The angle goes back to 0 first, so the area derived from the matrices is the unrotated
  // rectangle at x 0, 640 wide and 480 high.
  camera->SetViewDirty(true);
  camera->ApplyMatrices();
  EXPECT_NEAR(g_ViewAreaX, 0.0f, 1e-3f);
  EXPECT_NEAR(g_ViewAreaW, 640.0f, 1e-2f);
  EXPECT_NEAR(g_ViewAreaH, 480.0f, 1e-2f);

  // camera_create gives speed 0, unlike the -1 that camera_create_view sets.
  EXPECT_EQ(Call("camera_get_view_speed_x", {Real(Call("camera_create", {}).val)}).val, 0.0)
      << "a plain camera has speed 0";
}

TEST_F(CameraTest, FollowRule) {
  struct Case {
    float speed, border, width, targetX, startX, expectX;
    const char* why;
  };
  // Traces in the 1000 wide room: no limit puts the target 32 from the right edge, 600 - (200 -
  // 32) = 432; speed 10 moves 100 only to 110; target 500.5 floors to 500, so 500 - 400 = 100; a
  // 1200 wide view ends at 1000 - 1200 = -200.
  const Case cases[] = {
      {0.0f, 32.0f, 200.0f, 600.0f, 100.0f, 100.0f, "speed 0 stays put"},
      {-1.0f, 32.0f, 200.0f, 600.0f, 100.0f, 432.0f, "no speed limit jumps to keep the border"},
      {10.0f, 32.0f, 200.0f, 600.0f, 100.0f, 110.0f, "the speed limits the move"},
      {-1.0f, 400.0f, 800.0f, 500.5f, 0.0f, 100.0f, "a border of half the width centres the floored position"},
      {-1.0f, 0.0f, 1200.0f, 10.0f, 0.0f, -200.0f, "a view wider than the room ends at the room's right edge"},
  };
  for (const Case& c : cases) {
    CCamera* camera = g_CM.CreateCamera();
    camera->SetViewWidth(c.width);
    camera->SetViewHeight(100.0f);
    camera->SetViewX(c.startX);
    camera->SetViewSpeedX(c.speed);
    camera->SetViewSpeedY(c.speed);
    camera->SetViewBorderX(c.border);
    // Follow takes the target's x and y and then the room's width and height.
    camera->Follow(c.targetX, 0.0f, 1000, 800);  // in a 1000 x 800 room
    EXPECT_EQ(camera->GetViewX(), c.expectX) << c.why;
    EXPECT_FALSE(camera->IsViewDirty()) << c.why;
  }
}

TEST_F(CameraTest, TableGrowthAndLookups) {
  CCameraManager m;
  // A new manager starts with one slot; creating ids 0, 1 and 2 grows it to 1, 2 and then 4.
  EXPECT_EQ(m.Capacity(), 1);
  const int expected[] = {1, 2, 4};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(m.CreateCamera()->GetID(), i);
    EXPECT_EQ(m.Capacity(), expected[i]);
  }
  m.DestroyCamera(0);
  EXPECT_EQ(m.CreateCamera()->GetID(), 0) << "a freed id is taken again";
  EXPECT_EQ(m.GetCamera(-1), nullptr);
  // Placing a camera at slot 10 past a capacity of 4 grows the table to 26, while slot 5 past a
  // capacity of 4 below gives 8.
  m.AddCameraToList(new CCamera(), 10);
  EXPECT_EQ(m.Capacity(), 26);
  CCameraManager n;
  for (int i = 0; i < 3; ++i) n.CreateCamera();
  n.AddCameraToList(new CCamera(), 5);
  EXPECT_EQ(n.Capacity(), 8);
  EXPECT_EQ(n.GetCamera(5)->GetID(), 5);
  // After Clean the next camera is numbered 0 again, whatever m_firstCamera held before.
  n.m_firstCamera = 4;  // as after a room chunk's cameras
  n.Clean();
  EXPECT_EQ(n.CreateCamera()->GetID(), 0) << "new game data numbers its cameras from the first slot again";
  // The local managers are emptied explicitly before they go out of scope.
  m.Clean();
  n.Clean();
}

TEST_F(CameraTest, SavedBlockRoundTripsAndMalformedBlocksFail) {
  CCameraManager m;
  // The cameras get ids 0, 1 and 2 with view x 0, 10 and 20; destroying id 1 leaves a hole in a
  // table of capacity 4.
  for (int i = 0; i < 3; ++i) m.CreateCamera()->SetViewX(10.0f * i);
  m.DestroyCamera(1);
  ASSERT_EQ(m.Capacity(), 4);
  Buffer_Standard out;
  m.Serialize(&out);
  const std::vector<uint8_t> bytes = Bytes(out);
  ASSERT_EQ(bytes.size(), 916u);

  CCameraManager loaded;
  // The target manager already holds a camera, so the slot check shows loading replaces its
  // contents: afterwards only slots 0 and 2 are filled.
  loaded.CreateCamera();
  Buffer_Standard in;
  Load(in, bytes);
  ASSERT_TRUE(loaded.DeSerialize(&in));
  for (int i = 0; i < loaded.Capacity(); ++i) EXPECT_EQ(loaded.Slot(i) != nullptr, i == 0 || i == 2) << i;
  EXPECT_EQ(loaded.GetCamera(2)->GetViewX(), 20.0f);

  // Takes the vector by value, so each case overwrites 4 bytes, in native byte order, in its own
  // copy while the good block stays intact.
  auto word = [](std::vector<uint8_t> b, size_t at, int32_t v) {
    std::memcpy(b.data() + at, &v, 4);
    return b;
  };
  // Per the case notes, the word at offset 0 holds the slot count and the word at offset 8 holds
  // the first record's id.
  const std::vector<uint8_t> cases[] = {
      word(bytes, 0, 0x7FFFFFFF),                                   // a huge slot count
      word(bytes, 8, -5),                                           // a negative id
      word(bytes, 8, 70000),                                        // an id past 65535
      std::vector<uint8_t>(bytes.begin(), bytes.begin() + 300),    // cut short inside a record
  };
  for (const auto& bad : cases) {
    Buffer_Standard b;
    Load(b, bad);
    // Each malformed block must fail and leave every slot empty; the capacity bound shows the huge
    // slot count did not size the table.
    EXPECT_FALSE(loaded.DeSerialize(&b));
    for (int i = 0; i < loaded.Capacity(); ++i) EXPECT_EQ(loaded.Slot(i), nullptr);
    EXPECT_LT(loaded.Capacity(), 100);
  }
  m.Clean();
  loaded.Clean();
}

TEST_F(CameraTest, RoomEndDestroysClonesButNotMadeCameras) {
  const int made = static_cast<int>(Call("camera_create", {}).val);
  CCamera* clone = g_CM.CloneCamera(made);
  ASSERT_NE(clone, nullptr);
  const int cloneId = clone->GetID();
  CCamera* kept = g_CM.CloneCamera(made);
  // m_keep marks this clone to survive the room end.
  kept->m_keep = true;
  // EndRoom removes the unmarked clone, while the camera from camera_create and the kept clone
  // stay.
  g_CM.EndRoom();
  EXPECT_NE(g_CM.GetCamera(made), nullptr);
  EXPECT_EQ(g_CM.GetCamera(cloneId), nullptr);
  EXPECT_NE(g_CM.GetCamera(kept->GetID()), nullptr) << "the views of a persistent room keep their cameras";
}

TEST_F(CameraTest, BuiltinArgumentChecks) {
  {
    Errors e;
    // A wrong argument count returns -1 and reports, instead of making a camera.
    EXPECT_EQ(Call("camera_create", {Real(1)}).val, -1.0);
    EXPECT_TRUE(e.Reported("camera_create() - doesn't take any arguments"));
  }
  const RValue cam = Call("camera_create_view", {Real(0), Real(0), Real(100), Real(100)});
  {
    Errors e;
    RValue array{};
    // Only 15 entries, one short of a matrix, so the set must fail and leave the view matrix
    // byte-for-byte unchanged.
    CreateArray(&array, 15, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 9.0, 9.0, 9.0);
    const qzMatrix before = g_CM.GetCamera(static_cast<int>(cam.val))->GetViewMat();
    EXPECT_EQ(Call("camera_set_view_mat", {cam, array}).val, -1.0);
    EXPECT_TRUE(e.Reported("camera_set_view_mat() - must be 16 entries in array"));
    EXPECT_EQ(std::memcmp(before.m, g_CM.GetCamera(static_cast<int>(cam.val))->GetViewMat().m, sizeof before.m), 0);
    FREE_RValue(&array);
  }
  // camera_set_view_pos then camera_get_view_mat gives the rebuilt matrix.
  Call("camera_set_view_pos", {cam, Real(10), Real(20)});
  RValue m = Call("camera_get_view_mat", {cam});
  ASSERT_EQ(m.kind, static_cast<uint32_t>(VALUE_ARRAY));
  // The 100 by 100 view moved to (10, 20) has its eye at x 10 + 50 = 60, which shows up negated in
  // the view matrix's entry 12.
  EXPECT_NEAR(Array_GetEntry(m.pRefArray, 12)->val, -60.0, 1e-3) << "the eye moved to x 60";
  FREE_RValue(&m);

  // Destroying the active camera clears the active camera to -1, and getters given the dead id
  // return -1.
  g_CM.SetActiveCamera(static_cast<int>(cam.val));
  Call("camera_destroy", {cam});
  EXPECT_EQ(Call("camera_get_active", {}).val, -1.0);
  EXPECT_EQ(Call("camera_get_view_x", {cam}).val, -1.0) << "a destroyed camera is ignored";
}

TEST_F(CameraTest, ViewBuiltinsAddressView0OutsideTheRange) {
  // The built-in variables are registered once, keyed on whether view_xport can already be found.
  if (Variable_BuiltIn_Find("view_xport") < 0) INITIALIZE_Variable_BuiltIn();
  CRoom room;
  CRoom* savedRoom = Run_Room;
  // The room is swapped for a local one and put back at the end; the checks before that use
  // EXPECT, so the restore still runs when one fails.
  Run_Room = &room;
  room.m_pViews[0]->portX = 33;
  // View 9 is out of range, so the getter reads view 0's port, 33.
  EXPECT_EQ(Call("view_get_xport", {Real(9)}).val, 33.0);
  // View 2 is in range and is set directly; 0.6 counts as true.
  Call("view_set_visible", {Real(2), Real(0.6)});
  EXPECT_TRUE(room.m_pViews[2]->visible);
  Run_Room = savedRoom;
}
