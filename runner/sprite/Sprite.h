// The sprite table as instances see it: a sprite's size, origin, bounding box, frame count,
// collision kind, playback speed and kind, found by index.
//
// So far the table holds sprites that code adds with Sprite_AddEmpty and fills directly; the SPRT
// reader, frames, masks, drawing and the sprite built-ins arrive with the sprites unit. Main thread
// only.
#pragma once

#include <cstdint>

class CSequence;
class CNineSliceData;

// A rectangle of floats; for boxes the right and bottom edges are inclusive pixel edges.
struct tagQZRECT {
  float left;
  float top;
  float right;
  float bottom;
};

class CSprite {
 public:
  CSprite();
  virtual ~CSprite();
  CSprite(const CSprite&) = delete;
  CSprite& operator=(const CSprite&) = delete;

  // Back to the initial state: no frames, 1 x 1, origin (0, 0), box (0, 0, 0, 0), precise on.
  void Clear();
  // Drawing a frame (image taken modulo the frame count) scaled, rotated (degrees) and coloured,
  // or a part of it in frame pixels with four corner colours. See SpriteDrawPending.cpp.
  void Draw(float image, float x, float y, float xscale, float yscale, float angle, uint32_t colour, float alpha);
  void DrawGeneral(int frame, float left, float top, float width, float height, float x, float y, float xscale,
                   float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha);
  // For a sprite with nine-slice scaling: its box relative to the origin after scaling.
  tagQZRECT GetScaledBoundingBox(float xscale, float yscale) const;

  // Per-pixel collision masks: whether the frame's mask, placed at (x, y) with the scales and
  // angle, shares a pixel with the other sprite's (inside both boxes) or covers the point or meets
  // the shape. OrigPreciseCollision applies the compatibility rules. Until masks are loaded every
  // mask covers its whole bounding box, which the callers have already tested, so each answers
  // true.
  bool PreciseCollision(int image, const tagQZRECT& box, float x, float y, float xscale, float yscale, float angle,
                        CSprite* other, int otherImage, const tagQZRECT& otherBox, float ox, float oy, float oxscale,
                        float oyscale, float oangle);
  bool OrigPreciseCollision(int image, const tagQZRECT& box, float x, float y, float xscale, float yscale, float angle,
                            CSprite* other, int otherImage, const tagQZRECT& otherBox, float ox, float oy,
                            float oxscale, float oyscale, float oangle);
  bool PreciseCollisionPoint(int image, const tagQZRECT& box, int x, int y, float xscale, float yscale, float angle,
                             int px, int py);
  bool PreciseCollisionRectangle(int image, const tagQZRECT& box, int x, int y, float xscale, float yscale,
                                 float angle, const tagQZRECT& rect);
  bool PreciseCollisionEllipse(int image, const tagQZRECT& box, int x, int y, float xscale, float yscale,
                               float angle, const tagQZRECT& rect);
  bool PreciseCollisionLine(int image, const tagQZRECT& box, int x, int y, float xscale, float yscale, float angle,
                            int x1, int y1, int x2, int y2);

  const char* m_pName;
  CSequence* m_pSequence;          // drives the frames, or null
  CNineSliceData* m_pNineSlice;    // nine-slice settings, or null
  int32_t m_bboxMode;
  tagQZRECT m_bbox;                // frame pixels; right and bottom inclusive
  int32_t m_numb;                  // frame count; 0: no frames
  int32_t m_width;
  int32_t m_height;
  int32_t m_xOrigin;
  int32_t m_yOrigin;
  int32_t m_index;
  float m_playbackSpeed;           // frames per second, or per game frame with speed type 1
  int32_t m_playbackSpeedType;
  int32_t m_spriteType;            // 0 bitmap, 1 vector, 2 skeleton
  bool m_preciseCollision;
  bool m_rotatedRectCollision;
};

// True when the index names a sprite (false for -1 and indices out of range).
bool Sprite_Exists(int index);
// The sprite, or null.
CSprite* Sprite_Data(int index);
// The sprite's name, or "<undefined>".
const char* Sprite_Name(int index);
// A new empty sprite in a new slot, named "__newsprite<index>"; returns its index.
int Sprite_AddEmpty();
// Empties the table.
void Sprite_Init();
void FINALIZE_Sprite_Main();
