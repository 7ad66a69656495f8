// libFuzzer target: arbitrary bytes as the skeletal payload of a type-2 sprite record, read by the
// sprite loader into a skeletal sprite (payload fields, texts descrambled in place, atlas pages
// with their embedded textures, the skeleton reader), then, when it has data, a skeleton made and
// posed from it. The record is copied into a block of its own size and registered as the data
// file, so a read past the payload leaves the block. Textures keep their pixels on the CPU, so no
// GL context is needed.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/CompiledCode.h"
#include "core/Console.h"
#include "core/RuntimeMode.h"
#include "core/MemoryManager.h"
#include "render/ChunkAccess.h"
#include "run/DataFile.h"
#include "skeleton/SkeletonInstance.h"
#include "skeleton/SkeletonSprite.h"
#include "sprite/Sprite.h"
#include "support/FakeGame.h"

namespace {

void Setup() {
  static bool done = false;
  if (done) return;
  done = true;
  MemoryManager::Init();
  g_InhibitConsoleStdout = true;
  static FakeGame game;
  FakeGame::Use(&game);
  g_pLLVMVars = new SLLVMVars{};
  InitLLVM(g_pLLVMVars);
  LoadGameData(nullptr, 0);
}

// The extended record head of an older-runtime sprite: kind 2 at +64, the payload at +68.
constexpr size_t kHead = 68;

void PutU32(uint8_t* at, uint32_t v) { std::memcpy(at, &v, 4); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Setup();
  if (size > (1 << 20)) return 0;
  g_isVesk = false;
  // Offset 0 of a file reads as null: the record starts 4 bytes in.
  const size_t total = 4 + kHead + size;
  uint8_t* file = static_cast<uint8_t*>(std::malloc(total));
  std::memset(file, 0, 4 + kHead);
  uint8_t* record = file + 4;
  PutU32(record + 4, 16);   // width
  PutU32(record + 8, 16);   // height
  PutU32(record + 56, 0xFFFFFFFFu);
  PutU32(record + 64, 2);   // skeletal
  if (size > 0) std::memcpy(record + kHead, data, size);
  ChunkAccess_SetFile(file, total);
  {
    CSprite sprite;
    sprite.LoadFromChunk(record, file, file + total);
    CSkeletonSprite* skeleton = sprite.m_pSkeletonSprite;
    if (skeleton != nullptr && skeleton->HasData()) {
      CSkeletonInstance instance(skeleton);
      instance.SetAnimationTransform(3, 10, 20, 1, -1, 30, nullptr, &sprite);
      for (int i = 0; i < skeleton->GetNumAtlasTextures(); ++i) skeleton->GetAtlasTextureID(i);
    }
  }
  ChunkAccess_SetFile(nullptr, 0);
  std::free(file);
  return 0;
}
