// A fixture for the platform family's built-ins: the memory manager up, the push built-ins, the
// platform family and the other platforms' names registered once per process (through the same
// start-up hooks the built-in registration calls), and errors collected instead of raised.
#pragma once

#include <gtest/gtest.h>

#include "core/Function.h"
#include "core/MemoryManager.h"
#include "core/VariableNames.h"
#include "run/Startup.h"
#include "support/BuiltinCall.h"

class PlatformFamilyTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    MemoryManager::Init();
    Code_Variable_Init(0, 0, 0);
    int id = -1;
    if (Code_Function_Find("Zuva_AddVirtualKey", &id)) return;
    g_ShellStartupHooks.initPushFunctions();
    g_ShellStartupHooks.initZuvaFunctions();
    g_ShellStartupHooks.initMetroFunctions();
  }
  // The table index of the family's first entry.
  static int FamilyStart() {
    int id = -1;
    EXPECT_TRUE(Code_Function_Find("Zuva_AddVirtualKey", &id));
    return id;
  }
};
