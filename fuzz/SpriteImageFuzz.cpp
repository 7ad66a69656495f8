// libFuzzer target: arbitrary bytes as an image file loaded into a run-time sprite (the loader
// Sprite_Add uses: the format told by the first bytes, the decoder, the strip of frames, their
// bitmaps, textures, page entries, box and masks), with the frame count and switches from the
// first byte. Textures keep their pixels on the CPU, so no GL context is needed.
#include <cstdint>
#include <cstdlib>

#include "core/CompiledCode.h"
#include "core/Console.h"
#include "core/MemoryManager.h"
#include "draw/Bitmap32.h"
#include "run/DataFile.h"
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Setup();
  if (size < 1 || size > (1 << 20)) return 0;
  const uint8_t options = data[0];
  CSprite sprite;
  const bool removeBackground = (options & 0x10) != 0;
  if (sprite.LoadFromImageBytes(data + 1, static_cast<int>(size - 1), options & 7, (options & 8) != 0,
                                removeBackground, (options & 0x20) != 0, 0, 0, !removeBackground)) {
    // Every frame's bitmap has the sprite's size.
    for (int i = 0; i < sprite.m_numBitmaps; ++i)
      if (sprite.m_ppBitmaps[i]->GetWidth() != sprite.m_width || sprite.m_ppBitmaps[i]->GetHeight() != sprite.m_height)
        std::abort();
  }
  return 0;
}
