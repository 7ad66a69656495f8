// The glyph cache of a run-time font: one texture cut into fixed cells that hold rendered glyph
// images. Cells are taken from the tail of a list and moved to its head, so they are reused in
// the order they were taken; a cell whose glyph was drawn in the current frame forces a batch
// flush before it is overwritten. The cache owns its texture (a texture-table slot with CPU
// pixels) and the FreeType face. Main thread only.
#pragma once

#include <cstdint>

struct FT_FaceRec_;
struct Texture;
struct QZGlyph2;

struct QZFTGlyphCache {
  struct Cell {
    Cell* next;
    Cell* prev;
    QZGlyph2* glyph;  // the glyph whose image the cell holds, or null
    int32_t x, y;     // position in the texture
    int32_t frame;    // the frame in which the glyph was last looked up
  };

  Cell* head = nullptr;  // most recently taken
  Cell* tail = nullptr;  // next to be reused
  Texture* texture = nullptr;
  FT_FaceRec_* face = nullptr;
  int32_t textureIndex = -1;
  int32_t cellCount = 0;
  int32_t cellWidth = 0, cellHeight = 0;
  int32_t textureWidth = 0, textureHeight = 0;
  int32_t spacingX = 2, spacingY = 2;

  // Lays out the cells of a width x height texture for the face's size metrics (at most
  // glyphCount cells, at least one) and creates the texture, cleared to transparent white.
  void Init(int width, int height, int unused, FT_FaceRec_* face, int glyphCount);
  // Renders the glyph into the least recently taken cell and returns that cell.
  Cell* GetLRUSlot(QZGlyph2* glyph, int frame, bool antialias);
  // Frees the cells and the texture; the face is released by the font.
  void Release();

 private:
  Cell* cells_ = nullptr;  // one block holding every cell
};
