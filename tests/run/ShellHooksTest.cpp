// Run reaches the shell only through the hooks the shell fills (run/ShellHooks.h). This binary
// names nothing of the platform, so the step's input update reaching the view's capture shows that
// every executable linking the runner gets the hooks filled.
#include <gtest/gtest.h>

#include "core/Function.h"
#include "core/MemoryManager.h"
#include "run/InputState.h"
#include "run/ShellHooks.h"
#include "run/Startup.h"

namespace {

constexpr int kKey = 65;

TEST(ShellHooks, TheStepsInputUpdateCopiesTheViewsCapture) {
  IO_Clear();
  g_mac_keysDown[kKey] = 1;
  g_mac_keysDownEdge[kKey] = 1;
  g_ShellRunHooks.startStepInput();
  EXPECT_TRUE(IO_Key_Down(kKey));
  EXPECT_TRUE(IO_Key_Pressed(kKey));

  g_mac_keysDown[kKey] = 0;
  g_mac_keysUpEdge[kKey] = 1;
  g_ShellRunHooks.startStepInput();
  EXPECT_FALSE(IO_Key_Down(kKey));
  EXPECT_TRUE(IO_Key_Released(kKey));
  IO_Clear();
}

TEST(ShellHooks, TheShellsExternalRowsRegisterThroughRun) {
  MemoryManager::Init();
  int id = -1;
  if (!Code_Function_Find("external_define", &id)) g_ShellStartupHooks.initExternalFunctions();
  int call = -1, free = -1;
  ASSERT_TRUE(Code_Function_Find("external_define", &id));
  ASSERT_TRUE(Code_Function_Find("external_call", &call));
  ASSERT_TRUE(Code_Function_Find("external_free", &free));
  EXPECT_EQ(call, id + 1);
  EXPECT_EQ(free, id + 2);
}

}  // namespace
