// Backgrounds: image assets that are not animated, also the tile sets of tile maps. A background of
// the game data draws through its texture-page entry (used in place); the BGND record of the newer
// runtime also describes the image as a tile set. Backgrounds made at run time (BackgroundRunTime.cpp)
// from files, web addresses, colours, gradients or copies hold their pixels as a CBitmap32 with a
// texture and a local page entry of their own.
//
// BGND chunk: u32 count, count record offsets (0 = empty slot). Record: name, transparent, smooth,
// preload, page-entry offset; newer runtime only: version, and from version 2 tile width, height,
// x border, y border, columns, frames per tile, tile count, an unread word, i64 frame time (µs),
// then tile count x frames per tile tile ids. Main thread only.
#pragma once

#include <cstdint>

struct QZTPageEntry;
class CBitmap32;
class IBitmap;

class CBackground {
 public:
  CBackground() = default;
  ~CBackground();
  CBackground(const CBackground&) = delete;
  CBackground& operator=(const CBackground&) = delete;

  // Empties the background: no image, no texture, tile fields 0.
  void Clear();
  // Reads a BGND record (fields from offset 20 on only in newer-runtime files). False when the
  // record does not lie in the registered data file.
  bool LoadFromChunk(const uint8_t* record, uint8_t* fileBase);
  // Frees the background's own texture (-1 after).
  void FreeTexture();
  // Remakes the texture from the bitmap (-1 without one; backgrounds of the game data have none),
  // uploaded at once when preload is set.
  void InitTexture();
  // Remakes a local page entry for a background with a bitmap; nothing for game-data entries.
  void InitLocalTPE();
  // Unregisters and deletes an owned page entry.
  void FreeLocalTPE();

  // ---- Made at run time (BackgroundRunTime.cpp) ----
  // The file from the save area, else the bundle; false when it cannot be read or decoded.
  bool LoadFromFile(const char* path, bool transparent, bool smooth, bool preload);
  // PNG, GIF or JPEG bytes told apart by their first bytes; anything else prints "Failed to decode
  // background data in <path>" and gives false.
  bool LoadFromFileData(const char* path, const uint8_t* bytes, int length, bool transparent, bool smooth,
                        bool preload);
  // Decoded 32-bit pixels (bytes R, G, B, A).
  void LoadFromData(const uint32_t* pixels, int width, int height, bool transparent, bool smooth, bool preload);
  // The image with transparent as remove-background and smooth as smooth-edges; an image larger
  // than the texture limit becomes a placeholder of the clamped size (with a console line).
  void CreateFromBitmap(IBitmap* image, bool transparent, bool smooth, bool preload);
  void CreateColor(int width, int height, uint32_t colour, bool preload);
  void CreateGradient(int width, int height, uint32_t colour1, uint32_t colour2, int kind, bool preload);
  // Both need bitmaps (else a console line and false).
  bool SetAlphaFromBackground(const CBackground* other);
  // Becomes a copy: a game-data page entry is shared, a bitmap copied (tile fields are not).
  void Assign(const CBackground* other);
  // Reads a game-data background's image back from its page into a bitmap of its own; false when
  // it already has one or nothing could be read.
  bool GenerateBitmapData();
  // Takes the bitmap (owned) as the image: its size, a new texture and local page entry.
  void SetBitmap(CBitmap32* bitmap);
  // True when a width x height image fits the texture limit; otherwise the image becomes a
  // placeholder of the clamped size (with a console line) and false.
  bool FitsTextureLimit(int width, int height);
  // The texture handle: the page entry when there is one, else the texture index.
  int64_t GetTexture() const;

  int GetWidth() const { return m_width; }
  int GetHeight() const { return m_height; }
  bool GetTransparent() const { return m_transparent; }
  bool Smooth() const { return m_smooth; }
  bool GetPreload() const { return m_preload; }

  // Drawing, with origin (0, 0); angles in degrees; colours 0xBBGGRR with a 0-1 alpha.
  void DrawSimple(float x, float y);
  void Draw(float x, float y, float xscale, float yscale, float angle, uint32_t colour, float alpha);
  void DrawStretched(float x, float y, float width, float height, uint32_t colour, float alpha);
  void DrawPart(float left, float top, float width, float height, float x, float y, float xscale, float yscale,
                uint32_t colour, float alpha);
  void DrawGeneral(float left, float top, float width, float height, float x, float y, float xscale, float yscale,
                   float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha);
  void DrawTiled(float x, float y, float xscale, float yscale, bool htiled, bool vtiled, float rleft, float rtop,
                 float rwidth, float rheight, uint32_t colour, float alpha);

  int32_t m_width = 0;
  int32_t m_height = 0;
  bool m_transparent = false;
  bool m_smooth = false;
  bool m_preload = false;
  int32_t m_texture = -1;
  CBitmap32* m_pBitmap = nullptr;          // run-time pixels (owned); null for game-data backgrounds
  QZTPageEntry* m_pTPE = nullptr;
  bool m_ownsTPE = false;
  int32_t m_tileWidth = 0;
  int32_t m_tileHeight = 0;
  int32_t m_tileXBorder = 0;
  int32_t m_tileYBorder = 0;
  int32_t m_tileColumns = 0;
  int32_t m_framesPerTile = 0;
  int32_t m_tileCount = 0;
  int64_t m_frameTime = 0;                 // microseconds per animation frame
  const int32_t* m_pTileIds = nullptr;     // in the data file: entry t x frames per tile + f
};

// Deletes every background and name and empties the table.
void Background_Init();
// Builds the table from the BGND chunk; true.
bool Background_Load(uint8_t* chunk, uint32_t size, uint8_t* fileBase);
// Deletes every background; count 0 (the names stay).
void Background_Free();
void Background_InitTextures();
void Background_FreeTextures();
int Background_Number();
// Index in range and slot not empty.
bool Background_Exists(int index);
// The name, or "<undefined>" for a bad index or an empty slot.
const char* Background_Name(int index);
// The first non-empty slot whose name equals `name`, or -1.
int Background_Find(const char* name);
// The background, null for a bad index.
CBackground* Background_Data(int index);
// Appends an empty background named "__newbackground<index>".
void Background_CreateNew();
int Background_AddEmpty();
// Deletes the background and its name, leaving the slot empty; false for a bad index or empty slot.
bool Background_Delete(int index);
// The slot's background, a new one when the slot is empty; null for a bad index.
CBackground* Background_FillSlot(int index);

// Run-time backgrounds (BackgroundRunTime.cpp). A web address returns the new index at once and
// fills it when the download completes (Other event 60). Missing files give -1 or false silently.
int Background_Add(const char* name, bool transparent, bool smooth, bool preload);
bool Background_Replace(int index, const char* name, bool transparent, bool smooth, bool preload);
int Background_Add_Alpha(const char* name, bool preload);
bool Background_Replace_Alpha(int index, const char* name, bool preload);
// A copy with its own bitmap, texture and page entry; -1 for a bad index or an empty slot.
int Background_Duplicate(int index);
bool Background_Assign(int target, int source);
void FINALIZE_Background();
