// libFuzzer target: arbitrary bytes as a controller-mapping file, then every mapping it added to
// the database written back as text; and the bytes as one mapping line for a pad of its own. Nothing
// may read past the text or crash. The mappings each input adds are taken out again, so that the
// database does not grow over a run.
#include <cstdint>
#include <string>

#include "core/Console.h"
#include "core/Error.h"
#include "core/MemoryManager.h"
#include "platform/Gamepad.h"
#include "platform/GamepadMapping.h"

namespace {

void Setup() {
  static bool done = false;
  if (done) return;
  done = true;
  MemoryManager::Init();
  g_InhibitConsoleStdout = true;
  g_fSuppressErrors = true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Setup();
  if (size > 65536) return 0;
  SGamepadMapping* before = SGamepadMapping::s_pGPDatabaseEntries;
  SGamepadMapping::CreateFromFileAsString(reinterpret_cast<const char*>(data), static_cast<int32_t>(size));
  while (SGamepadMapping::s_pGPDatabaseEntries != before) {
    SGamepadMapping* m = SGamepadMapping::s_pGPDatabaseEntries;
    MemoryManager::Free(m->ToString());
    SGamepadMapping::s_pGPDatabaseEntries = m->next;
    delete m;
  }
  const std::string line(reinterpret_cast<const char*>(data), size);
  KQGamePad pad(4, 2);
  pad.AddMapping(line.c_str());
  MemoryManager::Free(pad.GetMappingString());
  return 0;
}
