// The data of vector sprites: a dictionary of shapes (already triangulated, with anti-aliasing
// fringes) and bitmaps, and a timeline whose frames place dictionary items with a matrix, a colour
// transform and optional clipping depths. Coordinates are twips (1/20 pixel); bounds are held in
// pixels. A sprite's vector data are kept beside it, keyed by the sprite (SWF_Data), and freed by
// its Clear, textures included. The reader is VectorSprite.cpp, the drawing VectorSpriteDraw.cpp.
// Main thread only.
//
// Every 2-D affine matrix (a, b, c, d, e, f) is held as a qzMatrix with row 0 = (a, d, 0, 0),
// row 1 = (b, e, 0, 0), row 3 = (c, f, 0, 1): (x, y) maps to (x a + y b + c, x d + y e + f).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "render/Matrix.h"

struct Texture;
class CSprite;

struct SWF_Point {
  float x, y;
};

enum : int32_t { kSWFItem_Shape = 1, kSWFItem_Bitmap = 2 };
enum : int32_t { kSWFFill_Solid = 1, kSWFFill_Gradient = 2, kSWFFill_Bitmap = 3 };

struct SWF_FillStyle {
  explicit SWF_FillStyle(int32_t kind) : m_kind(kind) {}
  virtual ~SWF_FillStyle() = default;
  int32_t m_kind;
};

struct SWF_SolidFillStyle : SWF_FillStyle {
  SWF_SolidFillStyle() : SWF_FillStyle(kSWFFill_Solid) {}
  uint32_t m_colour = 0;  // byte 0 red, 1 green, 2 blue, 3 alpha
};

struct SWF_GradientRecord {
  int32_t position;  // 0-255
  uint32_t colour;
};

struct SWF_GradientFillStyleData : SWF_FillStyle {
  SWF_GradientFillStyleData() : SWF_FillStyle(kSWFFill_Gradient) {}
  ~SWF_GradientFillStyleData() override;
  int32_t m_gradientKind = 0;  // 0 linear, 1 radial; other kinds get no texture
  int32_t m_tpeIndex = -1;     // the sprite's page entry holding the gradient, -1: the texture below
  qzMatrix m_matrix{};
  std::vector<SWF_GradientRecord> m_records;
  int32_t m_textureIndex = -1;  // the texture made at load, -1 none
  Texture* m_pTexture = nullptr;
};

struct SWF_BitmapFillStyle : SWF_FillStyle {
  SWF_BitmapFillStyle() : SWF_FillStyle(kSWFFill_Bitmap) {}
  int32_t m_mode = 0;        // odd: clamp at the edges, even: repeat
  int32_t m_bitmapId = 0;
  int32_t m_itemIndex = -1;  // dictionary index of the bitmap, -1 when none had the id
  qzMatrix m_matrix{};
};

// One fill and/or one outline of a sub-shape. Index lists hold 16-bit indices; the reader checks
// that each one names an existing vertex of its own list.
struct SWF_ShapeMesh {
  std::vector<SWF_Point> m_vertices;
  std::vector<uint16_t> m_edges;  // pairs; kept, not drawn
  std::vector<uint16_t> m_triangles;
  std::vector<SWF_Point> m_lineVertices;
  std::vector<uint16_t> m_lineTriangles;
  std::vector<uint16_t> m_fringeEdges;  // pairs into m_vertices
  std::vector<SWF_Point> m_fringeVectors;  // one outward offset per fill vertex
  std::vector<uint16_t> m_lineFringeEdges;  // pairs into m_lineVertices
  std::vector<SWF_Point> m_lineFringeVectors;
  int32_t m_word0 = 0;
  int32_t m_fillStyle = -1;  // index into the sub-shape's fill styles; negative: no fill
  int32_t m_lineStyle = -1;  // index into the sub-shape's line colours; negative: no outline
};

struct SWF_SubShape {
  std::vector<SWF_ShapeMesh> m_meshes;
  std::vector<std::unique_ptr<SWF_FillStyle>> m_fillStyles;  // an entry may be null
  std::vector<uint32_t> m_lineColours;
};

struct SWF_DictionaryItem {
  SWF_DictionaryItem(int32_t kind, int32_t id) : m_kind(kind), m_id(id) {}
  virtual ~SWF_DictionaryItem() = default;
  int32_t m_kind;
  int32_t m_id;
};

struct SWF_Shape : SWF_DictionaryItem {
  explicit SWF_Shape(int32_t id) : SWF_DictionaryItem(kSWFItem_Shape, id) {}
  std::vector<SWF_SubShape> m_subShapes;
  int32_t m_bounds[4] = {};  // copied from the record; nothing interprets them
};

struct SWF_Bitmap : SWF_DictionaryItem {
  explicit SWF_Bitmap(int32_t id) : SWF_DictionaryItem(kSWFItem_Bitmap, id) {}
  ~SWF_Bitmap() override;
  int32_t m_textureIndex = -1;
  Texture* m_pTexture = nullptr;
  int32_t m_tpeIndex = -1;  // the sprite's page entry holding the pixels, -1 none
  int32_t m_width = 0;
  int32_t m_height = 0;
};

struct SWF_TimelineObject {
  int32_t m_placed;  // 0: draws nothing (but still ends masks by its depth)
  int32_t m_itemIndex;
  int32_t m_depth;
  int32_t m_clipDepth;  // above 0: a mask for the following objects up to this depth
  int32_t m_colourMul[4];  // red, green, blue, alpha; 256 = unchanged
  int32_t m_colourAdd[4];
  int32_t m_fringeColourAdd[4];  // the colour add without its alpha term, for fringes
  float m_bounds[4];  // pixels: x min, x max, y min, y max
  qzMatrix m_matrix;
};

struct SWF_TimelineFrame {
  std::vector<SWF_TimelineObject> m_objects;
  float m_bounds[4] = {};  // pixels: x min, x max, y min, y max
};

struct SWF_Timeline {
  std::vector<SWF_TimelineFrame> m_frames;
  int32_t m_word0 = 0;
  float m_bounds[4] = {};  // pixels: x min, x max, y min, y max
};

struct SWF_VectorData {
  std::vector<std::unique_ptr<SWF_DictionaryItem>> m_dictionary;
  SWF_Timeline m_timeline;
  int32_t m_pageEntryCount = 0;  // the sprite's page entries (m_ppTPE) that indices may name
};

// The six stored floats (a, b, c, d, e, f) as a matrix.
qzMatrix SWF_Matrix(const float abcdef[6]);

// Pixels per twip (the fringe switch and level are the drawing layer's g_SWF_AA and
// g_AA_extrascale).
extern float g_SWF_twipscale;

// ---- Reading (VectorSprite.cpp) ----
// The sprite's vector data, or null.
SWF_VectorData* SWF_Data(const CSprite* sprite);
// Reads vector data (size bytes at data) with the origin into the sprite; `pageEntries` of its
// m_ppTPE may be named by the data. Sets size, box, frame count and masks. A sprite whose vector
// flag is set (a SPRT record) keeps its record's box, origin and precise flag unless it is
// precise. False for null data, and for data that run past their end (one console line; the
// sprite then has no vector data and draws nothing).
bool BuildSWFData(CSprite* sprite, const uint8_t* data, size_t size, int xOrigin, int yOrigin, int pageEntries = 0);
// Vector data from a ".qzs" file of the save area, else the bundle, into a cleared sprite (keeping
// its table name and index), which becomes a vector sprite on success.
bool LoadFromQZSFile(CSprite* sprite, const char* path, int xOrigin, int yOrigin);
void FreeSWFData(const CSprite* sprite);
// The gradient's colour at 0-255.
uint32_t SampleGradient(const SWF_GradientFillStyleData* style, int position);
// A 256 x 1 (linear) or 64 x 64 (radial) texture of the gradient; none for other kinds.
void SetupGradientTexture(SWF_GradientFillStyleData* style);
// Decodes an embedded bitmap by type into its texture; the bitmap stays without one on failure.
void SetupBitmapTexture(SWF_Bitmap* bitmap, int type, int width, int height, int dataLength, int alphaLength,
                        int paletteLength, const uint8_t* data, const uint8_t* alpha, const uint8_t* palette,
                        const uint8_t* jpegTables, int jpegTablesLength);
// One mask of the sprite's width x height bytes per run list (byte: bit 7 the value, low 7 bits + 1
// the length); only for precise sprites. Runs stop at the mask's end.
void SetupSWFCollisionMasks(CSprite* sprite, const uint8_t* const* runs, const uint32_t* runLengths, int count);

// ---- Drawing (VectorSpriteDraw.cpp; angles in degrees, colours 0xBBGGRR) ----
// Twips to world: translation(-origin in twips) x scale(scale in pixels per twip) x rotation by
// the angle x translation(x, y), in row-vector order.
qzMatrix SWF_PlacementMatrix(float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                             float angle);
void DrawSWF(const CSprite* sprite, int frame, float xOrigin, float yOrigin, float x, float y, float xScale,
             float yScale, float angle, uint32_t colour, float alpha);
// One shape of the sprite's dictionary found by its id (not its index), placed at (x, y) with the
// scale and angle and no origin, with the draw colour and alpha and an added colour (bytes red,
// green, blue, alpha from the low byte up), at the given depth; a clip depth above 0 makes it a
// mask for the shapes drawn after it up to that depth. Masks stay listed across calls (256 at
// most). Id -1 saves the stencil-related states; id -2 clears every listed mask and restores them.
void DrawShape(const CSprite* sprite, int id, int depth, int clipDepth, float x, float y, float xScale, float yScale,
               float angle, uint32_t colour, uint32_t addColour, float alpha);
// The frame repeated across the area on each tiled axis, aligned with (x, y); an untiled axis
// draws the one tile at the position itself. Nothing for a scale of 0.
void DrawSWFTiled(const CSprite* sprite, int frame, float x, float y, float xScale, float yScale,
                  bool tileHorizontally, bool tileVertically, float areaLeft, float areaTop, float areaWidth,
                  float areaHeight, uint32_t colour, float alpha);
