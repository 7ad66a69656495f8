// Fonts for the font tests: a data file with a page entry and a FONT chunk, loaded into the font
// table, on a texture-table slot the test fills; and the quads the last string drew.
#pragma once

#include <optional>
#include <vector>

#include "datafile/DataFileWriter.h"
#include "datafile/Fonts.h"
#include "render/RenderFixture.h"

struct GlyphQuad {
  float left, top, right, bottom;  // of the first triangle's corners
  float u0, v0, u1, v1;
  uint32_t colour;
};

class FontTest : public RenderTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes a data file of the given version with one page entry (64 x 32 on `texture`) that every
  // font uses, and the fonts, and loads its FONT chunk; the file's bytes stay in `file`.
  bool Load(const std::vector<std::optional<datafile::FontEntry>>& fonts, int version = 17);
  // Offset of the FONT chunk's data in `file`.
  size_t FontChunk() const;
  // Loads the FONT chunk of `file` again (after a test patched it).
  bool LoadPatched();
  // The quads written into the batch since `mark` vertices.
  static std::vector<GlyphQuad> QuadsSince(int mark);

  datafile::Bytes file;
  int version = 17;
  int texture = -1;  // a 64 x 32 slot with CPU pixels
};
