// The runner's switches in the options file: "Debug" and "Trace" of section "Mac".
#include <gtest/gtest.h>

#include "core/OverlayPages.h"
#include "data/IniFile.h"
#include "physics/PhysicsCheck.h"
#include "run/CommandLine.h"
#include "run/PlatformOptions.h"

namespace {

struct Switches {
  bool debug = g_DebugMode, trace = g_fVMTrace;
  uint8_t overlay = GraphicsPerf::ms_DisplayFlags;
  PhysicsCheckHook check = b2relassert;
  ~Switches() {
    g_DebugMode = debug;
    g_fVMTrace = trace;
    GraphicsPerf::ms_DisplayFlags = overlay;
    b2relassert = check;
  }
};

void Apply(const char* text) {
  IniFile ini;
  ini.SetText(text);
  ini.ReadIniFile();
  Platform_Setup(&ini);
}

TEST(PlatformOptions, DebugAndTraceKeysOfTheMacSection) {
  Switches saved;
  g_DebugMode = false;
  g_fVMTrace = false;
  GraphicsPerf::ms_DisplayFlags = 0;
  b2relassert = nullptr;
  // Zero, and the keys in another section, change nothing.
  Apply("[Mac]\nDebug=0\nTrace=0\n[Windows]\nDebug=1\nTrace=1\n");
  EXPECT_FALSE(g_DebugMode);
  EXPECT_FALSE(g_fVMTrace);
  EXPECT_EQ(GraphicsPerf::ms_DisplayFlags, 0);
  EXPECT_EQ(b2relassert, nullptr);

  Apply("[Mac]\nDebug=1\nTrace=2\n");
  EXPECT_TRUE(g_DebugMode);
  EXPECT_TRUE(g_fVMTrace);
  EXPECT_EQ(GraphicsPerf::ms_DisplayFlags, 0x02);
  EXPECT_EQ(b2relassert, &zuva_b2relassert);
}

}  // namespace
