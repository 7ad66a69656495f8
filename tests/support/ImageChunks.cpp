// The image chunk loading of tests; see ImageChunks.h.
#include "support/ImageChunks.h"

#include <cstring>

#include "draw/Background.h"
#include "draw/EmbeddedImages.h"
#include "draw/TextureChunk.h"
#include "draw/TextureTable.h"
#include "render/ChunkAccess.h"
#include "render/TextureGroupInfo.h"
#include "sprite/Sprite.h"
#include "support/UnloadGameData.h"

namespace testimg {

void LoadImageChunks(datafile::Bytes& file) {
  uint8_t* base = file.data();
  ChunkAccess_SetFile(base, file.size());
  // Skips the first 8 bytes, then walks chunks of a 4-byte id, a 4-byte length and the data,
  // stopping when fewer than 8 bytes remain for a chunk header.
  for (size_t at = 8; at + 8 <= file.size();) {
    uint8_t* id = base + at;
    uint8_t* data = id + 8;
    const uint32_t length = datafile::ReadU32(file, at + 4);
    auto is = [id](const char* name) { return std::memcmp(id, name, 4) == 0; };
    if (is("TPAG")) {
      // A page-entry chunk goes both to the texture-page reader and to the page-entry table.
      GR_TexturePage_SetChunk(data, base, file.size());
      Texture_SetPageEntryChunk(data, length, base);
    } else if (is("SPRT")) {
      Sprite_Load(data, length, base);
    } else if (is("BGND")) {
      Background_Load(data, length, base);
    } else if (is("TGIN")) {
      TextureGroupInfo_Load(data, length, base);
    } else if (is("EMBI")) {
      EmbeddedImages_Load(data, length, base);
    } else if (is("TXTR")) {
      Texture_Load(data, length, base);
    }
    // Every chunk, known or not, is stepped over by its length, so unknown chunks are skipped.
    at += 8 + length;
  }
}

void FreeImageChunks() {
  // Sprites are emptied and image data unloaded before the page chunk and then the file extent are
  // cleared.
  Sprite_Init();
  UnloadImageData();
  GR_TexturePage_SetChunk(nullptr, nullptr, 0);
  ChunkAccess_SetFile(nullptr, 0);
}

}  // namespace testimg
