// libFuzzer target: bytes as an effect definitions chunk or as one definition's JSON text (the
// first byte chooses). The chunk is the whole input, copied into a block of exactly its size and
// registered as the data file, so any read past its end is a fault; the JSON text is read with
// errors flagged, not raised. Every definition made is freed after each input.
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/CompiledCode.h"
#include "core/Console.h"
#include "core/Error.h"
#include "core/MemoryManager.h"
#include "render/ChunkAccess.h"
#include "effects/EffectInfo.h"
#include "effects/EffectsManager.h"
#include "run/DataFile.h"
#include "support/FakeGame.h"

namespace {

void Setup() {
  static bool done = false;
  if (done) return;
  done = true;
  MemoryManager::Init();
  g_InhibitConsoleStdout = true;
  g_fSuppressErrors = true;
  static FakeGame game;
  FakeGame::Use(&game);
  g_pLLVMVars = new SLLVMVars{};
  InitLLVM(g_pLLVMVars);
  // A load without a file makes the global object and the collector's container, and stops.
  LoadGameData(nullptr, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Setup();
  if (size < 1) return 0;
  const uint8_t mode = data[0];
  ++data;
  --size;
  if ((mode & 1) == 0) {
    // The chunk starts 8 bytes in (after a chunk header), as in a data file.
    if (size < 8) return 0;
    std::vector<uint8_t> file(data, data + size);
    ChunkAccess_SetFile(file.data(), file.size());
    EffectDefs_Load(file.data() + 8, static_cast<uint32_t>(size - 8), file.data());
    ChunkAccess_SetFile(nullptr, 0);
  } else {
    std::vector<char> text(data, data + size);
    text.push_back('\0');
    EffectInfo info;
    info.SetupFromJson(text.data());
  }
  g_EffectsManager.m_EffectInfo.Clear();
  return 0;
}
