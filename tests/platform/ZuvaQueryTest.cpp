// The platform family's queries through the built-in table: virtual keys, pointer positions, the
// application surface, the pause that follows a lost focus (real SDL window events through the
// shell's event pump), the platform variables and the information map.
#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <cstdio>
#include <string>

#include "core/VariableBuiltIn.h"
#include "data/DS_Helpers.h"
#include "data/DS_Map.h"
#include "draw/Surface.h"
#include "draw/WindowView.h"
#include "platform/AppDelegate.h"
#include "platform/Events.h"
#include "platform/GLContext.h"
#include "platform/Input.h"
#include "platform/VirtualKeys.h"
#include "platform/Zuva_Functions.h"
#include "render/ViewPresent.h"
#include "draw/GuiView.h"
#include "room/RoomDraw.h"
#include "run/KQLFunctions.h"
#include "support/ConsoleCapture.h"
#include "platform/PlatformFamilyFixture.h"

namespace {

using builtin_call::Call;
using builtin_call::CallNum;
using builtin_call::Errors;
using builtin_call::Num;

class ZuvaQuery : public PlatformFamilyTest {
 protected:
  void SetUp() override {
    VirtualKeys_Create();
    // Each test starts from the identity transform: a 4x4 matrix whose diagonal entries 0, 5, 10
    // and 15 are 1.
    for (float& m : g_ScreenToGUITransform) m = 0.0f;
    g_ScreenToGUITransform[0] = g_ScreenToGUITransform[5] = g_ScreenToGUITransform[10] = g_ScreenToGUITransform[15] = 1.0f;
  }
  void TearDown() override { VirtualKeys_Free(); }
};

TEST_F(ZuvaQuery, VirtualKeysFillTheFreeSlotsAndRefuseHandlesOutsideTheTable) {
  // Arguments are x, y, width, height and key. The returned handle is one-based, so 1 names slot
  // 0. Right is 10 + 30 = 40 and bottom is 20 + 40 = 60.
  EXPECT_EQ(1.0, CallNum("virtual_key_add", {Num(10), Num(20), Num(30), Num(40), Num(65)}));
  const SVirtualKeyDef& k = g_pVirtualKeys[0];
  EXPECT_EQ(1, k.flags);  // in use, not shown
  EXPECT_EQ(40, k.right);
  EXPECT_EQ(60, k.bottom);
  EXPECT_EQ(65, k.key);
  CallNum("virtual_key_show", {Num(1)});
  // Showing adds a second flag bit to the in-use bit, giving 3. Hiding clears it back to 1.
  EXPECT_EQ(3, k.flags);
  CallNum("virtual_key_hide", {Num(1)});
  EXPECT_EQ(1, k.flags);
  // Fills every remaining slot, so the next add finds none free and returns -1.
  for (int i = 1; i < g_NumSoftwareKeys; ++i) CallNum("virtual_key_add", {Num(0), Num(0), Num(1), Num(1), Num(66)});
  EXPECT_EQ(-1.0, CallNum("virtual_key_add", {Num(0), Num(0), Num(1), Num(1), Num(67)}));
  CallNum("virtual_key_delete", {Num(1)});
  EXPECT_EQ(0, k.flags);
  // Deleting handle 1 freed slot 0, so the next add reuses it and returns handle 1 again.
  EXPECT_EQ(1.0, CallNum("virtual_key_add", {Num(0), Num(0), Num(1), Num(1), Num(68)}));

  // Handle 0 and the table size plus one both fall outside the one-based range
  // 1..g_NumSoftwareKeys.
  for (double handle : {0.0, g_NumSoftwareKeys + 1.0}) {
    Errors errors;
    CallNum("virtual_key_show", {Num(handle)});
    EXPECT_TRUE(errors.Reported("Illegal virtual key handle")) << handle;
  }
}

TEST_F(ZuvaQuery, RawAndGuiPositionsOfPointerDevices) {
  g_MousePosX[3] = 101;
  g_MousePosY[3] = 57;
  EXPECT_EQ(101.0, CallNum("device_mouse_raw_x", {Num(3)}));
  // The table entry Zuva_MouseYRaw answers with the same device's raw y.
  EXPECT_EQ(57.0, CallNum("Zuva_MouseYRaw", {Num(3)}));
  // Ten devices: 10 names none.
  EXPECT_EQ(0.0, CallNum("device_mouse_raw_x", {Num(10)}));
  EXPECT_EQ(0.0, CallNum("device_mouse_raw_y", {Num(-1)}));
  // Half scale and an offset of 0.25: 101 * 0.5 + 0.25 rounds down to 50.
  g_ScreenToGUITransform[0] = g_ScreenToGUITransform[5] = 0.5f;
  // Entries 12 and 13 hold the x and y offsets added after scaling.
  g_ScreenToGUITransform[12] = g_ScreenToGUITransform[13] = 0.25f;
  EXPECT_EQ(50.0, CallNum("device_mouse_x_to_gui", {Num(3)}));
  // 57 * 0.5 + 0.25 = 28.75, which rounds down to 28.
  EXPECT_EQ(28.0, CallNum("device_mouse_y_to_gui", {Num(3)}));
  // Outside the devices the result is left as the call bridge gave it.
  RValue none = Call("device_mouse_x_to_gui", {Num(10)});
  EXPECT_EQ(VALUE_UNDEFINED, none.kind);
  // The pointer arrays are globals, so device 3 is cleared for later tests.
  g_MousePosX[3] = g_MousePosY[3] = 0;
}

TEST_F(ZuvaQuery, ApplicationSurfaceSwitchIsStrictlyAboveAHalfAndRemembersTheSize) {
  const int width = g_ApplicationWidth, height = g_ApplicationHeight;
  g_AppSurfaceEnabled = true;
  g_ApplicationWidth = 800;
  g_ApplicationHeight = 600;
  // 0.5 counts as off. Turning off from on stores the current 800x600 as the old size.
  CallNum("application_surface_enable", {Num(0.5)});
  EXPECT_FALSE(g_AppSurfaceEnabled);
  EXPECT_EQ(0.0, CallNum("application_surface_is_enabled"));
  EXPECT_EQ(800, g_OldApplicationWidth);
  EXPECT_EQ(600, g_OldApplicationHeight);
  g_ApplicationWidth = 1;
  CallNum("application_surface_enable", {Num(1)});  // was off: nothing is remembered
  EXPECT_EQ(800, g_OldApplicationWidth);
  EXPECT_EQ(1.0, CallNum("application_surface_is_enabled"));
  CallNum("application_surface_draw_enable", {Num(0.5)});
  EXPECT_FALSE(g_Application_Surface_Autodraw);
  // 0.5 left autodraw off while 0.75 turns it on: the switch needs a value strictly above one
  // half.
  CallNum("application_surface_draw_enable", {Num(0.75)});
  EXPECT_TRUE(g_Application_Surface_Autodraw);
  // The application size is a global, so it is restored for later tests.
  g_ApplicationWidth = width;
  g_ApplicationHeight = height;
}

TEST_F(ZuvaQuery, PlatformVariablesReadTheirValuesAndRefuseAssignment) {
  // Builds the built-in variable table that Variable_BuiltIn_Find searches.
  INITIALIZE_Variable_BuiltIn();
  struct utsname name;
  ASSERT_EQ(0, uname(&name));
  int major = 0, minor = 0, patch = 0;
  // Parts missing from the kernel release string stay 0.
  std::sscanf(name.release, "%d.%d.%d", &major, &minor, &patch);
  // browser_width reads the device width, set here so its expected value is known.
  g_DeviceWidth = 640;
  // os_version packs major * 2^24, minor into bits 12 to 23 and patch into the low 12 bits. For
  // example, release 6.8.0 gives 100663296 + 32768 = 100696064.
  const struct {
    const char* name;
    double value;
  } rows[] = {{"os_type", 1},
              {"os_device", -1},
              {"os_browser", -1},
              {"os_version", major * 16777216.0 + ((minor << 12) & 0xFFF000) + (patch & 0xFFF)},
              {"browser_width", 640}};
  for (const auto& row : rows) {
    const int index = Variable_BuiltIn_Find(row.name);
    ASSERT_GE(index, 0) << row.name;
    RValue v = Num(0);
    EXPECT_TRUE(Variable_GetBuiltIn_Direct(nullptr, index, 0, &v));
    EXPECT_EQ(row.value, v.val) << row.name;
    Errors errors;
    RValue assigned = Num(5);
    // Every one of these variables refuses assignment, returning false and reporting an error that
    // names it.
    EXPECT_FALSE(Variable_SetBuiltIn_Direct(nullptr, index, 0, &assigned)) << row.name;
    EXPECT_TRUE(errors.Reported(("unable to set built in variable " + std::string(row.name) + "\n").c_str()));
  }
  // These calls agree with the variables above: platform 1 and device -1. The window also reports
  // focus.
  EXPECT_EQ(1.0, CallNum("Zuva_GetPlatform"));
  EXPECT_EQ(-1.0, CallNum("Zuva_GetDevice"));
  EXPECT_EQ(1.0, CallNum("window_has_focus"));
}

TEST_F(ZuvaQuery, InformationMapIsNewEachCallWithTheIdentifierAndIs64bit) {
  const int first = static_cast<int>(CallNum("os_get_info"));
  const int second = static_cast<int>(CallNum("os_get_info"));
  // Each call builds a new map, so the two ids differ and both are destroyed at the end.
  EXPECT_NE(first, second);
  CDS_Map* map = GetDsMap(first);
  ASSERT_NE(nullptr, map);
  RValue key = builtin_call::Str("is64bit");
  MapStore* is64 = map->Find(&key);
  ASSERT_NE(nullptr, is64);
  EXPECT_EQ(1.0, is64->m_value.val);
  // The key is released before the variable takes the next key.
  FREE_RValue(&key);
  key = builtin_call::Str("udid");
  MapStore* udid = map->Find(&key);
  ASSERT_NE(nullptr, udid);
  // Only the identifier's length, 40 characters, is checked, not its value.
  EXPECT_EQ(40u, std::string(QZGetString(&udid->m_value, 0)).size());
  FREE_RValue(&key);
  DestroyDsMap(first);
  DestroyDsMap(second);
}

// The window's focus as the shell sees it: SDL events through the event pump, then one step's
// bookkeeping.
class Pause : public PlatformFamilyTest {
 protected:
  void SetUp() override {
    // Events already queued by video start-up are drained, and the pause flag is cleared and
    // settled. This way each test sees only the events it pushes.
    ASSERT_TRUE(Platform_InitVideo());
    ShellEvent e;
    while (Platform_PollEvent(&e)) {
    }
    g_OSPauseEventRaised = false;
    UpdateOSEvents();
  }
  static void Focus(Uint8 what) {
    // Only the event type and the window event kind are set; the rest stays zero.
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    SDL_PushEvent(&e);
  }
  void Step() {
    ShellEvent e;
    while (Platform_PollEvent(&e)) delegate_.handleEvent(e);
    UpdateZuvaFunctions();
  }
  Mac_RunnerAppDelegate delegate_;
};

TEST_F(Pause, LostFocusPausesExactlyTheNextStep) {
  ConsoleCapture console;
  Focus(SDL_WINDOWEVENT_FOCUS_LOST);
  Step();
  EXPECT_EQ(1.0, CallNum("os_is_paused"));
  EXPECT_EQ("Pause event has been registered for this frame\n", console.Text());
  // The pause lasts one step: the next step without a new focus loss unregisters it.
  Step();
  EXPECT_EQ(0.0, CallNum("os_is_paused"));
  EXPECT_EQ(1, console.Count("Pause event has been unregistered\n"));
}

TEST_F(Pause, FocusBackBeforeTheStepKeepsPlaying) {
  Focus(SDL_WINDOWEVENT_FOCUS_LOST);
  // Focus is lost and regained before the step runs, so the step ends unpaused.
  Focus(SDL_WINDOWEVENT_FOCUS_GAINED);
  Step();
  EXPECT_EQ(0.0, CallNum("os_is_paused"));
}

}  // namespace
