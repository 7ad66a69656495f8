// Sprites: image assets of one or more frames with an origin, a bounding box and optional
// per-pixel collision masks, in three kinds (bitmap, vector, skeleton). Frames of data-file sprites
// are texture-page entries used in place; their packed masks are unpacked at the first precise
// test. This header holds CSprite, the sprite table (with its name lookup) and the SPRT reader;
// drawing is SpriteDraw.cpp, boxes and masks SpriteMask.cpp, precise collision
// SpriteCollision.cpp.
//
// SPRT chunk: i32 count, count record offsets (0 = empty slot). A record holds name, size, box
// (left, right, bottom, top), switches, box mode, collision kind, origin, then at +56 the frame
// count (classic layout: frame list at +60) or -1 (extended layout: version, kind, speed, speed
// type, sequence and nine-slice references by version, then the kind's data). A bitmap frame list
// is u32 N, N page-entry offsets, u32 mask count M and M packed masks (rows of ceil(w / 8) bytes,
// most significant bit first); M = N means one mask per frame, else one for all.
//
// Vector sprites keep their shapes beside the sprite (VectorSprite.h). Main thread only.
#pragma once

#include <cstdint>

class CSequence;
class CNineSliceData;
class Sprite_GCProxy;
class CSkeletonSprite;
class CBitmap32;
class CInstance;
class IBitmap;
class IBitmapLoader;
struct QZTPageEntry;

// A rectangle of floats; for boxes the right and bottom edges are inclusive pixel edges.
struct tagQZRECT {
  float left;
  float top;
  float right;
  float bottom;
};

// One collision mask: width x height bytes in rows, non-zero = solid.
struct CMask {
  int32_t m_Size;
  uint8_t* m_pMaskData;
};

class CSprite {
 public:
  CSprite();
  virtual ~CSprite();
  CSprite(const CSprite&) = delete;
  CSprite& operator=(const CSprite&) = delete;

  // Back to the initial state: no frames, 1 x 1, origin (0, 0), box (0, 0, 0, 0), precise on.
  void Clear();
  // Deletes the sprite (nothing for null).
  static void Free(CSprite* sprite);
  // Fills the sprite from a SPRT record of the registered data file; false when the record does
  // not lie in the file. A skeletal payload must end by recordEnd (null: the file's end).
  bool LoadFromChunk(const uint8_t* record, uint8_t* fileBase, const uint8_t* recordEnd = nullptr);
  // The texture handle of a frame (wrapped into the frame count): its page entry, else its texture
  // id; -1 for vector sprites and sprites without frames.
  int64_t GetTexture(int frame) const;
  // The page entry of a frame (wrapped), or null.
  QZTPageEntry* GetFrameEntry(int frame) const;
  // Attaches nine-slice settings (null lets them go). With the collector on, the sprite's proxy
  // keeps them reachable (one object may serve several sprites and scripts); with it off, the
  // previous settings are deleted.
  void Set_NineSliceData(CNineSliceData* settings);
  void FreeTexture();
  void InitTexture();
  // The same for a sprite of one frame whose texture was made from its bitmap already.
  void InitTexture(int frameTexture);
  void InitLocalTPE();

  // ---- Boxes and masks ----
  void SetBoundingBoxMode(int mode);
  void SetBoundingBox(const tagQZRECT& rect);
  // The maximum radius and, unless the mode is manual, the box.
  void ComputeBoundingBox();
  void SetCollisionChecking(bool precise);
  void ComputeCollisionMask();
  // One precise mask per frame from the bitmaps (run-time sprites only).
  void CreateMask();
  void FreeMask();
  // Rebuilds the masks of a bitmap sprite with its own bitmaps; tolerance arrives as value << 24.
  void ComputeMask(bool separate, int boxMode, const tagQZRECT& rect, int kind, uint32_t tolerance);
  void TMaskCreate(const CMask* previous, CMask* mask, const CBitmap32* bitmap, int reserved, int kind,
                   uint32_t tolerance);
  // Unpacks the data file's packed masks once.
  void UnpackWADMask(int frame);
  // Reads the frames back from their texture pages into bitmaps; true when every frame was read.
  bool GenerateBitmapData();
  // ---- Frames made at run time (SpriteRunTime.cpp) ----
  // An image file of the save area, else the bundle, cut into a strip of `frames` frames (below 1
  // means 1); false when it cannot be read or decoded. keepAlpha keeps the image's own alpha,
  // else the frames are opaque with the bottom-left colour made transparent by removeBackground.
  bool LoadFromFile(const char* path, int frames, bool precise, bool removeBackground, bool smooth, bool preload,
                    int xOrigin, int yOrigin, bool keepAlpha);
  // The same from PNG, GIF or JPEG bytes (told apart by their first bytes).
  bool LoadFromImageBytes(const uint8_t* bytes, int size, int frames, bool precise, bool removeBackground,
                          bool smooth, int xOrigin, int yOrigin, bool keepAlpha);
  // The same from decoded 32-bit pixels (bytes R, G, B, A); true.
  bool LoadFromData(const uint32_t* pixels, int width, int height, int frames, bool precise, bool removeBackground,
                    bool smooth, int xOrigin, int yOrigin, bool keepAlpha);
  // Clears the sprite (keeping its name and index) and cuts the loader's first frame into frames.
  void LoadStrip(IBitmapLoader* loader, bool removeBackground, bool smooth, int frames, bool keepAlpha);
  // Cuts the whole image (owned from now on) into `frames` frames of the sprite, which holds none
  // yet; a strip narrower than its frame count, or an invalid image, loads nothing.
  void CutStrip(CBitmap32* whole, int frames);
  // Boxes, origin, textures, page entries and masks of frames just loaded.
  // frameTexture (when not -1) is the texture already made from the one frame's bitmap.
  void FinishLoad(bool precise, int xOrigin, int yOrigin, int frameTexture = -1);
  // Resets the sprite to one frame made from the image.
  void CreateFromBitmap(IBitmap* image, bool precise, bool removeBackground, bool smooth, bool preload, int xOrigin,
                        int yOrigin, bool keepAlpha);
  // Appends a frame made from the image, stretched to the sprite's size; refused (runtime error)
  // when the sprite's frames have no bitmaps of their own.
  void AddFromBitmap(IBitmap* image, bool removeBackground, bool smooth, bool keepAlpha);
  // Appends copies of the source's frames, stretched to this sprite's size; both sprites must hold
  // bitmaps (runtime error otherwise).
  void AddFromSprite(CSprite* source);
  // Sets each frame's alpha from the source's frames in turn (both must hold bitmaps).
  void SetAlphaFromSprite(CSprite* source);
  // Becomes a copy of the source (frames, box, switches, origin, nine-slice settings); data-file
  // page entries are shared. Nothing for a vector source.
  void Assign(const CSprite* source);
  // A new 32-bit platform image of a frame's bitmap (the caller deletes it), or null.
  IBitmap* GetBitmap32(int frame) const;
  // True when every frame has a bitmap of its own and does not live on a data-file page (or there
  // are no frames).
  bool OwnsFrames() const;
  // Unregisters and deletes the local page entries.
  void FreeLocalTPE();
  // The box relative to the origin, scaled (instance boxes).
  tagQZRECT GetScaledBoundingBox(float xscale, float yscale) const;
  // A new rectangle owned by the caller (MemoryManager::Free): the box of one frame's image.
  tagQZRECT* GetBoundingBoxImg(int frame) const;

  // ---- Precise collision (world boxes and positions of both instances; angles in degrees) ----
  bool PreciseCollision(int image1, const tagQZRECT& box1, float x1, float y1, float xscale1, float yscale1,
                        float angle1, CSprite* sprite2, int image2, const tagQZRECT& box2, float x2, float y2,
                        float xscale2, float yscale2, float angle2);
  bool OrigPreciseCollision(int image1, const tagQZRECT& box1, float x1, float y1, float xscale1, float yscale1,
                            float angle1, CSprite* sprite2, int image2, const tagQZRECT& box2, float x2, float y2,
                            float xscale2, float yscale2, float angle2);
  bool PreciseCollisionPoint(int image, const tagQZRECT& box, int x, int y, float xscale, float yscale, float angle,
                             int px, int py);
  bool PreciseCollisionRectangle(int image, const tagQZRECT& box, int x, int y, float xscale, float yscale,
                                 float angle, const tagQZRECT& rect);
  bool PreciseCollisionEllipse(int image, const tagQZRECT& box, int x, int y, float xscale, float yscale,
                               float angle, const tagQZRECT& rect);
  bool PreciseCollisionLine(int image, const tagQZRECT& box, int x, int y, float xscale, float yscale, float angle,
                            int x1, int y1, int x2, int y2);
  // Vector sprites (VectorSpriteCollision.cpp): whether (px, py) lies in a fill triangle of the
  // dictionary shape with the id (not its index), placed at (x, y) with the scale and angle and no
  // origin. False for other kinds of sprite, unknown ids and bitmap items.
  bool Collision(int id, float x, float y, float angle, float xscale, float yscale, float px, float py) const;

  // ---- Drawing (angles in degrees, colours 0xBBGGRR, alpha 0-1) ----
  void Draw(float image, float x, float y, float xscale, float yscale, float angle, uint32_t colour, float alpha);
  void DrawSimple(int frame, float x, float y);
  // An instance's sprite at its position, scale, angle, blend and alpha (DrawSimple: unscaled),
  // at its image index; a skeleton is drawn as the instance's own.
  void Draw(CInstance* instance);
  void DrawSimple(CInstance* instance);
  // Draws at the frame's own origin under a 2D transform of frame space (a, b, c, d, tx, ty),
  // applied to the corners on the CPU so the world matrix stays as it is and many such draws share
  // one batch; culled by the transformed origin. False, drawing nothing, for sprites not drawn as
  // quads (vector, skeletal, nine-slice): the caller then sets the world matrix and uses Draw.
  bool DrawTransformed(float image, const float* transform, uint32_t colour, float alpha);
  void DrawPos(int frame, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
               uint32_t colour, float alpha);
  void DrawStretched(int frame, float x, float y, float w, float h, uint32_t colour, float alpha);
  void DrawPart(int frame, float left, float top, float w, float h, float x, float y, float xscale, float yscale,
                uint32_t colour, float alpha);
  void DrawGeneral(int frame, float left, float top, float w, float h, float x, float y, float xscale, float yscale,
                   float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha);
  void DrawTiled(int frame, float x, float y, float xscale, float yscale, bool htiled, bool vtiled, float left,
                 float top, float width, float height, uint32_t colour, float alpha);

  // When set, no drawing culls against the view.
  static bool ms_ignoreCull;

  int32_t m_numMasks{};
  CMask* m_pMasks{};
  int32_t m_numBitmaps{};
  CBitmap32** m_ppBitmaps{};
  int32_t m_numTextures{};
  int32_t* m_pTextures{};
  QZTPageEntry** m_ppTPE{};
  CSkeletonSprite* m_pSkeletonSprite{};
  const uint8_t* m_pMaskBase{};      // first packed mask in the data file, or null
  const char* m_pName{};
  CSequence* m_pSequence{};          // drives the frames, or null
  CNineSliceData* m_pNineSlice{};    // nine-slice settings, or null
  int32_t m_bboxMode{};              // 0 automatic, 1 full image, 2 manual
  tagQZRECT m_bbox{};                // frame pixels; right and bottom inclusive
  int32_t m_numb{};                  // frame count; 0: no frames
  int32_t m_width{};
  int32_t m_height{};
  int32_t m_xOrigin{};
  int32_t m_yOrigin{};
  int32_t m_maxRadius{};             // largest origin-to-corner distance, rounded up (view culling)
  int32_t m_numLocalTPE{};
  int32_t m_index{};
  int32_t m_numWADMasks{};           // packed masks in the data file
  float m_playbackSpeed{};           // frames per second, or per game frame with speed type 1
  int32_t m_playbackSpeedType{};
  int32_t m_spriteType{};            // 0 bitmap, 1 vector, 2 skeleton
  bool m_isVector{};
  bool m_preciseCollision{};
  bool m_rotatedRectCollision{};
  bool m_maskCreated{};
  bool m_transparent{};
  bool m_smooth{};
  bool m_preload{};
  bool m_sepMasks{};
  bool m_localTPE{};
  Sprite_GCProxy* m_pGCProxy{};      // keeps m_pNineSlice reachable while the collector is on

 private:
  void ComputeMaxRadius();
  // Clear, keeping the sprite's table name and index.
  void ClearKeepingName();
  const uint8_t* SelectMask(int image) const;
  bool DrawFrame(int frame, float x, float y, float xscale, float yscale, float angle, uint32_t colour, float alpha);
  bool IsCulled(float x, float y, float radius) const;
  bool NineSliceEnabled() const;
  bool RefuseNineSlice() const;
};

// The sprite table. Slots are never reused; an empty slot answers as a missing sprite.
void Sprite_Init();
// How many skeletal sprites could not be built since start-up, with the last report in *last.
int Sprite_SkeletonErrors(const char** last);
// Reads the SPRT chunk; true.
bool Sprite_Load(uint8_t* chunk, uint32_t size, uint8_t* fileBase);
// Deletes every sprite; count 0 (the names stay).
void Sprite_Free();
void Sprite_InitTextures();
void Sprite_FreeTextures();
int Sprite_Number();
int CountSprites();
// True when the index names a sprite (false for -1, indices out of range and empty slots).
bool Sprite_Exists(int index);
// The sprite, or null.
CSprite* Sprite_Data(int index);
// The sprite's name, or "<undefined>".
const char* Sprite_Name(int index);
// The index of the sprite with exactly this name, or -1.
int Sprite_Find(const char* name);
// A new empty sprite in a new slot, named "__newsprite<index>"; returns its index.
int Sprite_AddEmpty();
void FINALIZE_Sprite_Main();

// Slots for run-time sprites. A new slot holds a new sprite; with enterName its name
// "__newsprite<index>" is entered in the lookup at once, else by Sprite_NameSlot after a load.
int Sprite_NewSlot(bool enterName);
// Removes the last slot (a load into it failed).
void Sprite_DropLastSlot();
// Sets the slot's sprite index and name and enters the name in the lookup.
void Sprite_NameSlot(int index);
// The slot's sprite, a new one when the slot is empty.
CSprite* Sprite_FillSlot(int index);
// Deletes the slot's sprite and removes its name: the slot stays empty.
void Sprite_EmptySlot(int index);

// Sprites made, copied and deleted at run time (SpriteRunTime.cpp).
// A sprite from a file of the save area or the bundle, named "__newsprite<index>"; its index or -1.
int Sprite_Add(const char* file, int frames, bool precise, bool removeBackground, bool smooth, bool preload,
               int xOrigin, int yOrigin);
// Replaces the sprite's frames from a file; false for a bad index or an unreadable file.
bool Sprite_Replace(int index, const char* file, int frames, bool precise, bool removeBackground, bool smooth,
                    bool preload, int xOrigin, int yOrigin);
// Frees the sprite, leaving its slot empty; false for an index naming none.
bool Sprite_Delete(int index);
// A deep copy named "__newsprite<index>"; its index, or -1.
int Sprite_Duplicate(int index);
// Copies the source's contents into the target slot; success.
bool Sprite_Assign(int target, int source);
