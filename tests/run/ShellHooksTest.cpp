// Run reaches the shell only through the hooks the shell fills (run/ShellHooks.h). This binary
// names nothing of the platform, so the step's input update reaching the view's capture shows that
// every executable linking the runner gets the hooks filled.
#include <gtest/gtest.h>

#include "core/Function.h"
#include "core/MemoryManager.h"
#include "run/InputState.h"
#include "run/NetworkHooks.h"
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

// The "Networking.." family reaches run through the networking layer's hook: its 17 rows in their
// order, each with its registered argument count.
TEST(ShellHooks, TheNetworkRowsRegisterThroughRunInOrder) {
  MemoryManager::Init();
  int first = -1;
  if (!Code_Function_Find("network_create_socket", &first)) g_NetworkRunHooks.registerFunctions();
  ASSERT_TRUE(Code_Function_Find("network_create_socket", &first));
  const struct {
    const char* name;
    int argc;
  } rows[] = {{"network_create_socket", 1},      {"network_create_socket_ext", 2}, {"network_create_server", 3},
              {"network_create_server_raw", 3},  {"network_connect", 3},           {"network_connect_raw", 3},
              {"network_connect_async", 3},      {"network_connect_raw_async", 3}, {"network_send_packet", 3},
              {"network_send_raw", 3},           {"network_send_broadcast", 3},    {"network_send_udp", 5},
              {"network_send_udp_raw", 5},       {"network_resolve", 1},           {"network_destroy", 1},
              {"network_set_timeout", 3},        {"network_set_config", 2}};
  for (int i = 0; i < 17; ++i) {
    ASSERT_LT(first + i, the_numb);
    EXPECT_STREQ(rows[i].name, the_functions[first + i].f_name);
    EXPECT_EQ(rows[i].argc, the_functions[first + i].f_argnumb) << rows[i].name;
  }
}

}  // namespace
