// The texture table and texture-page entries. Game code and assets never hold Texture pointers:
// they hold slots of tex_textures, each pairing a Texture with the size of the image it holds and
// the reciprocals of the GL texture's real size (pixel to texture coordinates). Every image asset
// is cut out of a page through a QZTPageEntry read in place from the data file.
//
// Texture handles, one rule for every taker (primitives, shaders, vertex buffers, asset queries,
// tile sets): -1 is none; a live slot index is a texture; a value naming an entry of the data
// file's page-entry chunk or an entry registered by the runner is that page entry; any other value
// is illegal and is never dereferenced. GR_Texture_Handle is the one lookup.
//
// Slots are never removed, only marked free and reused lowest first, so indices stay stable.
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

struct Texture;
class CBitmap32;
class IBitmap;

struct TextureEntry {
  Texture* m_pTexture;  // null once freed
  int16_t m_Width;      // image size in pixels (the requested size, not a power-of-two rounding)
  int16_t m_Height;
  float m_TexelW;       // 1 / width and 1 / height of the GL texture's real size
  float m_TexelH;
  bool m_InUse;
};

// A texture-page entry of the data file (22 bytes, int16 little-endian fields), used in place.
struct QZTPageEntry {
  int16_t x, y, w, h;          // source rectangle on the page
  int16_t xoffset, yoffset;    // place of the cropped image inside the full frame
  int16_t CropWidth, CropHeight;  // cropped size in frame pixels; 0 becomes 1 at the first draw
  int16_t OW, OH;              // full, untrimmed frame size
  int16_t tp;                  // texture-table index of the page (rewritten in place at load)
};
static_assert(sizeof(QZTPageEntry) == 22, "page entries are read in place");

extern TextureEntry** tex_textures;
extern int tex_numb;

// Frees every slot record and the slot array (the textures themselves are untouched).
void GR_Texture_Init();
// Frees the texture of every slot in use and the table, then empties the surface table.
void GR_Texture_End();
void FINALIZE_Graphics_Texture();
// The slot finder: the first free slot, else a new one at the end.
int AllocTexture();

// Creators; each returns the new slot.
// kind 1 and 2 pick the two surface formats; extra adds flag 0x8 to a render target.
int GR_Texture_Create_Empty(int w, int h, bool renderTarget, bool extra, int kind);
// Undecoded image bytes (which must outlive the texture); size from the header.
int GR_Texture_Create_From_File(const uint8_t* bytes, uint32_t length);
int GR_Texture_Create(const uint8_t* bytes, uint32_t length, bool unused, bool scalable);
// Raw RGBA pixels when length = w x h x 4, else image bytes.
int GR_Texture_Create_And_Fill(int w, int h, const uint8_t* data, uint32_t length);
// An alpha-only image: each byte becomes white with that alpha (font glyph sheets); -1 on failure.
int GR_Texture_Create_Bytes(int w, int h, const uint8_t* bytes);
// A texture of a 32-bit bitmap's size and pixels; -1 for null.
int GR_Texture_Create_Direct(CBitmap32* bitmap);
// The texture GR_Texture_Create_Direct makes for a w x h bitmap, made before the bitmap's pixels
// are known: they follow in bands of rows (GR_Texture_Fill_Rows), each uploaded as it comes. -1
// (nothing made) when the texture would not be exactly w x h.
int GR_Texture_Create_Rows(int w, int h);
// Rows [y0, y1) of the bitmap into the texture made by GR_Texture_Create_Rows for it.
void GR_Texture_Fill_Rows(int index, const CBitmap32& bitmap, int y0, int y1);
// A texture of a platform image converted as CBitmap32 converts it (remove background, smooth
// edges); -1 for null.
int GR_Texture_Create_Bitmap(IBitmap* image, bool removeBackground, bool smoothEdges);
// Copies slot-sized pixels into the slot's texture; nothing for a missing slot or pixels.
void GR_Texture_Fill(int index, const uint32_t* pixels);
// Puts an existing texture in a slot; texel sizes 1/w and 1/h of the given size.
int GR_Texture_Add(Texture* texture, int w, int h);
void GR_Texture_Free(int index);

bool GR_Texture_Exists(int index);
TextureEntry* GR_Texture_Get(int index);
Texture* GR_Texture_Get_Surface(int index);
// The part of the GL texture the image covers (image size x texel size); 1.0 for a bad index.
float GR_Texture_Get_Width(int index);
float GR_Texture_Get_Height(int index);
void GR_Texture_Set(int index);
void GR_Texture_Preload(int index);
void GR_Texture_Set_Priority(int index, int priority);

// Texture handles (see the top of this file).
enum eTextureHandle : int { eTexHandle_None, eTexHandle_Slot, eTexHandle_PageEntry, eTexHandle_Illegal };
// Classifies a handle; *slot gets the table index for slots and page entries (-1 otherwise),
// *entry the page entry (null otherwise). Either out pointer may be null.
eTextureHandle GR_Texture_Handle(int64_t handle, int* slot, QZTPageEntry** entry);
// The page entry a handle names, or null.
QZTPageEntry* GR_TexturePage_FromHandle(int64_t handle);
// The script value of a page entry (its address).
inline int64_t GR_TexturePage_ToHandle(const QZTPageEntry* entry) {
  return static_cast<int64_t>(reinterpret_cast<uintptr_t>(entry));
}
// The page-entry chunk of the loaded data file (uint32 count, then that many uint32 file offsets),
// the file's start and size; null forgets it.
void GR_TexturePage_SetChunk(const uint8_t* chunk, const uint8_t* fileBase, size_t fileSize);
// Page entries the runner makes itself (sprites and fonts made at run time); an entry must be
// unregistered before its memory is freed.
void GR_TexturePage_Register(QZTPageEntry* entry);
void GR_TexturePage_Unregister(QZTPageEntry* entry);
