// Fonts for the font tests; see FontFixture.h.
#include "FontFixture.h"

#include <cstring>

#include "datafile/Header.h"
#include "datafile/TexturePageEntries.h"
#include "draw/DrawVertex.h"
#include "draw/TextureTable.h"
#include "render/ChunkAccess.h"
#include "render/VertexBatch.h"
#include "sprite/Font.h"
#include "sprite/Sprite.h"

void FontTest::SetUp() {
  RenderTest::SetUp();
  Font_Init();
  // A 64 x 32 empty texture; Load points every font's page entry at this slot, so glyph
  // coordinates are measured against a 64 x 32 page.
  texture = GR_Texture_Create_Empty(64, 32, false, false, 0);
}

void FontTest::TearDown() {
  // Draws any batched vertices while the fonts, sprites and texture they may use still exist.
  Graphics::Flush();
  FINALIZE_Font_Main();
  FINALIZE_Sprite_Main();  // the sprites a sprite font was made from
  GR_Texture_Free(texture);
  RenderTest::TearDown();
}

bool FontTest::Load(const std::vector<std::optional<datafile::FontEntry>>& fonts, int fileVersion) {
  datafile::Writer w;
  datafile::Gen8Header h;
  h.version = static_cast<uint8_t>(fileVersion);
  datafile::WriteHeader(w, h);
  std::vector<datafile::Label> entries = datafile::WriteTexturePageEntries(w, {datafile::WholeFrame(static_cast<int16_t>(texture), 0, 0, 64, 32)});
  std::vector<std::optional<datafile::FontEntry>> withPage = fonts;
  // Absent entries stay empty slots, so a font's index is its position in the vector.
  for (auto& f : withPage)
    if (f) f->pageEntry = entries[0];
  datafile::WriteFonts(w, withPage, fileVersion);
  file = w.Finish();
  version = fileVersion;
  return LoadPatched();
}

size_t FontTest::FontChunk() const {
  // Each chunk is a 4-byte tag, a 4-byte size and the data, so the next tag lies 8 + size bytes
  // on; the walk starts past the file's first 8 bytes and gives 0 when no FONT tag is found.
  for (size_t off = 8; off + 8 <= file.size(); off += 8 + datafile::ReadU32(file, off + 4))
    if (std::memcmp(&file[off], "FONT", 4) == 0) return off + 8;
  return 0;
}

bool FontTest::LoadPatched() {
  const size_t chunk = FontChunk();
  ChunkAccess_SetFile(file.data(), file.size());
  // The chunk length is the size field just before its data; the whole file is passed too, for
  // offsets counted from its start.
  return Font_Load(file.data() + chunk, datafile::ReadU32(file, chunk - 4), file.data(), version);
}

std::vector<GlyphQuad> FontTest::QuadsSince(int mark) {
  std::vector<GlyphQuad> out;
  const SVertex* v = reinterpret_cast<const SVertex*>(SrcVerts);
  // Each glyph is six vertices; vertices 0 and 2 are taken as opposite corners, and a trailing
  // group of fewer than six is ignored.
  for (int i = mark; i + 6 <= g_CurrentVertexCount; i += 6)
    out.push_back({v[i].x, v[i].y, v[i + 2].x, v[i + 2].y, v[i].u, v[i].v, v[i + 2].u, v[i + 2].v, v[i].colour});
  return out;
}
