// The runner's switches in the options file; see PlatformOptions.h.
#include "run/PlatformOptions.h"

#include "core/OverlayPages.h"
#include "data/IniFile.h"
#include "physics/PhysicsWorld.h"
#include "run/CommandLine.h"

void Platform_Setup(IniFile* options) {
  if (options == nullptr) return;
  if (options->ReadInt("Mac", "Debug", 0) != 0) {
    g_DebugMode = true;
    GraphicsPerf::ms_DisplayFlags = 0x02;
    CPhysicsWorld::SetDebugMode();
  }
  if (options->ReadInt("Mac", "Trace", 0) != 0) g_fVMTrace = true;
}
