// libFuzzer target: arbitrary bytes as the vector data of a sprite, then every frame drawn. The
// first byte picks the form and the switches: bit 0 clear, the bytes are a ".qzs" file's vector
// data; set, they are the vector kind data of a SPRT record (block version, page-entry offsets
// into the same bytes, vector data) read through the record reader. Bit 1 makes the record
// precise, bit 2 draws with fringes. No GL context is made: the batch is forgotten after each
// frame, and the render states masks set reach no device.
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/CompiledCode.h"
#include "core/Console.h"
#include "core/MemoryManager.h"
#include "core/RuntimeMode.h"
#include "draw/Function_Display.h"
#include "render/ChunkAccess.h"
#include "render/Graphics.h"
#include "run/DataFile.h"
#include "sprite/Sprite.h"
#include "sprite/VectorSprite.h"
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

void DrawFrames(CSprite& sprite, bool fringes) {
  g_SWF_AA = fringes;
  for (int frame = -1; frame < 3 && sprite.m_numb > 0; ++frame) {
    DrawSWF(&sprite, frame, 1, 2, 10, 10, 1.5f, -1, 30, 0xFFFFFF, 1);
    Graphics::ResetVBuffers();
  }
}

// A record head of the older runtime: the extended layout (-1 at +56), kind 1 at +64, the kind
// data at +68.
constexpr size_t kRecordAt = 8, kKindAt = kRecordAt + 68;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Setup();
  if (size < 1 || size > (1 << 20)) return 0;
  const uint8_t options = data[0];
  ++data, --size;
  CSprite sprite;
  if ((options & 1) == 0) {
    // The bytes alone, in a block of their own size, so a read past them is caught.
    std::vector<uint8_t> block(data, data + size);
    if (BuildSWFData(&sprite, block.data(), block.size(), 3, 4)) DrawFrames(sprite, (options & 4) != 0);
    return 0;
  }
  const bool saved = g_isVesk;
  g_isVesk = false;
  std::vector<uint8_t> file(kKindAt + size, 0);
  auto put = [&file](size_t at, int32_t v) { std::memcpy(file.data() + at, &v, 4); };
  put(kRecordAt + 4, 64);  // width, height
  put(kRecordAt + 8, 64);
  put(kRecordAt + 44, (options & 2) != 0 ? 1 : 0);
  put(kRecordAt + 56, -1);
  put(kRecordAt + 64, 1);
  std::memcpy(file.data() + kKindAt, data, size);
  file.resize(std::max(file.size(), kRecordAt + 84));
  ChunkAccess_SetFile(file.data(), file.size());
  sprite.LoadFromChunk(file.data() + kRecordAt, file.data());
  DrawFrames(sprite, (options & 4) != 0);
  sprite.Clear();
  ChunkAccess_SetFile(nullptr, 0);
  g_isVesk = saved;
  return 0;
}
