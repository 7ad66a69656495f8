// The font object, the FONT chunk and the font table; see Font.h.
#include "sprite/Font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/Console.h"
#include "core/MemoryManager.h"
#include "core/RValue.h"
#include "core/UTF8.h"
#include "draw/GraphicsPerf.h"
#include "draw/TextureTable.h"
#include "render/ChunkAccess.h"
#include "sprite/FontGlyphs.h"
#include "sprite/Sprite.h"

// Set once by Font_Init, and stays null if FreeType fails to start.
FT_LibraryRec_* g_FreeTypeLibrary = nullptr;
bool g_FontAntialias = true;

namespace {

namespace Font_Main {
// Parallel arrays indexed by font slot. A deleted or unloaded slot holds null in both, and number
// counts every slot, empty ones included.
CFontKQ** items = nullptr;
char** names = nullptr;
int number = 0;
int capacity = 0;
}  // namespace Font_Main

constexpr uint32_t kMissingGlyph = 0x25AF;  // WHITE VERTICAL RECTANGLE

// memcpy reads unaligned chunk bytes in native byte order.
int16_t ReadI16(const uint8_t* p) {
  int16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
int32_t ReadI32(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
float ReadF32(const uint8_t* p) {
  float v;
  std::memcpy(&v, p, 4);
  return v;
}

// Bounds of the data file the chunk being loaded lies in: ok turns false for a reference (not 0)
// that does not lie whole inside it.
struct FileView {
  const ChunkAccess& file;
  const uint8_t* At(uint32_t offset, size_t n, bool& ok) const {
    const uint8_t* p = file.At(offset, n);
    // An offset of 0 means no reference, so it never clears ok, whatever file.At returns for it.
    if (offset != 0 && !p) ok = false;
    return p;
  }
  const char* Text(uint32_t offset, bool& ok) const {
    const char* p = file.String(offset);
    if (offset != 0 && !p) ok = false;
    return p;
  }
};

CTextFont* HookFontData(int index) { return Font_Data(index); }
// An embedded font whose texture could not be made is deleted, and the text layer gets null.
CTextFont* HookMakeEmbeddedFont() {
  CFontKQ* font = new CFontKQ(&Font_builtin);
  if (font->m_valid) return font;
  delete font;
  return nullptr;
}
// The table holds 4 bytes per character, from first to last inclusive.
CTextFont* HookMakeTableFont(const uint8_t* table, int first, int last, int texture) {
  return new CFontKQ(table, first, last, texture);
}

void InstallTextHooks() {
  g_TextFontHooks.fontData = HookFontData;
  g_TextFontHooks.makeEmbeddedFont = HookMakeEmbeddedFont;
  g_TextFontHooks.makeTableFont = HookMakeTableFont;
}

// Deletes every font and name and resets the table to empty, so it can safely run more than once.
void EmptyTable() {
  for (int i = 0; i < Font_Main::number; ++i) {
    delete Font_Main::items[i];
    MemoryManager::Free(Font_Main::names[i]);
  }
  MemoryManager::Free(Font_Main::items);
  MemoryManager::Free(Font_Main::names);
  Font_Main::items = nullptr;
  Font_Main::names = nullptr;
  Font_Main::number = 0;
  Font_Main::capacity = 0;
}

char* NewFontName(int index) {
  char name[32];
  // Fonts added at run time are named "__newfont" followed by their slot number.
  std::snprintf(name, sizeof name, "__newfont%d", index);
  return QZStrDup(name);
}

// Puts a freshly made font in the next slot; -1 (and the font deleted) when it is not valid.
int AddFont(CFontKQ* font) {
  if (!font->m_valid) {
    delete font;
    return -1;
  }
  // The table grows by 5 slots whenever it is full.
  if (Font_Main::number == Font_Main::capacity) {
    int capacity = Font_Main::number + 5;
    Font_Main::items = static_cast<CFontKQ**>(
        MemoryManager::ReAlloc(Font_Main::items, capacity * sizeof(CFontKQ*), __FILE__, __LINE__, true));
    Font_Main::names = static_cast<char**>(
        MemoryManager::ReAlloc(Font_Main::names, capacity * sizeof(char*), __FILE__, __LINE__, true));
    Font_Main::capacity = capacity;
  }
  int index = Font_Main::number++;
  Font_Main::items[index] = font;
  Font_Main::names[index] = NewFontName(index);
  return index;
}

// The slot keeps its name. An invalid font, or one for a slot that does not exist, is deleted and
// the old font stays.
bool ReplaceFont(int index, CFontKQ* font) {
  if (index < 0 || index >= Font_Main::number || !font->m_valid) {
    delete font;
    return false;
  }
  delete Font_Main::items[index];
  Font_Main::items[index] = font;
  return true;
}

// The UTF-8 text of the characters first, first + 1, ..., one per frame of the sprite.
char* ConsecutiveCharacters(int sprite, int first) {
  const CSprite* s = Sprite_Data(sprite);
  int frames = s ? std::max(s->m_numb, 0) : 0;
  // Four bytes per frame covers the longest UTF-8 character, plus one for the terminator. Example:
  // first 65 with 3 frames gives "ABC".
  char* text = static_cast<char*>(MemoryManager::Alloc(static_cast<size_t>(frames) * 4 + 1, __FILE__, __LINE__, true));
  char* p = text;
  for (int i = 0; i < frames; ++i) utf8_add_char(&p, static_cast<unsigned>(first + i));
  *p = 0;
  return text;
}

}  // namespace

// ---- CFontKQ ------------------------------------------------------------------------------------

CFontKQ::CFontKQ()
    : m_pName(nullptr), m_pTPE(nullptr), m_textureBytesLength(0), m_pTextureBytes(nullptr), m_ppGlyphs(nullptr),
      m_pFontFile(nullptr), m_ppCacheCells(nullptr), m_fontFileSize(0), m_size(12.0f), m_ascenderOffset(0),
      m_ascender(0), m_charset(0), m_antialias(0), m_first(32), m_last(128), m_spriteIndex(-1), m_textureWidth(0),
      m_textureHeight(0), m_lineHeight(0), m_ownTexture(-1), m_numGlyphs(0), m_scaleX(1.0f), m_scaleY(1.0f),
      m_inset(0.0f), m_bold(false), m_italic(false), m_valid(true), m_ownsGlyphs(false), m_pOwnTPE(nullptr),
      m_pGlyphBlock(nullptr), m_pImage(nullptr) {}

// Each character reads x, y, w and h from its 4 table bytes, and its advance equals its width. The
// page entry describes a 256 by 128 texture.
CFontKQ::CFontKQ(const uint8_t* table, int first, int last, int texture) : CFontKQ() {
  m_pName = QZStrDup("debug");
  m_size = 10.0f;
  m_first = first;
  m_last = last;
  m_charset = 0;
  m_antialias = 3;
  m_inset = 0.5f;
  std::vector<FontGlyphDesc> glyphs;
  for (int c = first; c <= last; ++c) {
    const uint8_t* e = table + (c - first) * 4;
    FontGlyphDesc g{};
    g.record.ch = static_cast<uint16_t>(c);
    g.record.x = e[0];
    g.record.y = e[1];
    g.record.w = e[2];
    g.record.h = e[3];
    g.record.shift = e[2];
    glyphs.push_back(g);
  }
  SetGlyphs(glyphs);
  SetOwnPageEntry(texture, 256, 128);
  m_ownTexture = -1;  // the texture belongs to the text layer
}

CFontKQ::CFontKQ(const QZEmbeddedFont* font) : CFontKQ() {
  // Clear runs first so the embedded data starts from the defaults.
  Clear();
  // The image is copied into a buffer of at least one byte that the font owns, and the texture is
  // made from that copy.
  m_pImage = static_cast<uint8_t*>(MemoryManager::Alloc(font->imageLength > 0 ? font->imageLength : 1, __FILE__,
                                                       __LINE__, false));
  if (font->imageLength > 0) std::memcpy(m_pImage, font->image, font->imageLength);
  int texture = GR_Texture_Create_From_File(m_pImage, static_cast<uint32_t>(font->imageLength));
  TextureEntry* entry = GR_Texture_Get(texture);
  // Without a texture entry the font is marked invalid and the constructor stops.
  if (!entry) {
    m_valid = false;
    return;
  }
  m_ownTexture = texture;
  SetOwnPageEntry(texture, entry->m_Width, entry->m_Height);
  m_size = static_cast<float>(font->size);
  m_bold = font->bold != 0;
  m_italic = font->italic != 0;
  SetRange(font->range);
  // SetRange sets the first character, and the embedded last character is applied after it.
  m_last = font->last;
  m_scaleX = font->scaleX;
  m_scaleY = font->scaleY;
  std::vector<FontGlyphDesc> glyphs(static_cast<size_t>(std::max(font->glyphCount, 0)));
  for (size_t i = 0; i < glyphs.size(); ++i) {
    const QZEmbeddedGlyph& g = font->glyphs[i];
    std::memcpy(&glyphs[i].record, g.record, sizeof g.record);
    // Kerning is stored as pairs of preceding character and amount, record.kerning pairs in all.
    for (int k = 0; g.kerning && k < glyphs[i].record.kerning; ++k)
      glyphs[i].pairs.push_back({g.kerning[2 * k], g.kerning[2 * k + 1]});
  }
  SetGlyphs(glyphs);
  m_pName = QZStrDup(font->faceName);
}

// Clear frees the owned texture and the glyphs. The page entry is unregistered before it is
// deleted.
CFontKQ::~CFontKQ() {
  Clear();
  m_glyphCache.Release();
  if (m_pOwnTPE) {
    GR_TexturePage_Unregister(m_pOwnTPE);
    delete m_pOwnTPE;
  }
}

// Restores the defaults of the default constructor and releases everything owned. m_charset,
// m_antialias and the page entry pointer keep their values.
void CFontKQ::Clear() {
  MemoryManager::Free(m_pName);
  m_pName = nullptr;
  m_scaleX = m_scaleY = 1.0f;
  m_size = 12.0f;
  m_ascenderOffset = m_ascender = 0;
  m_bold = m_italic = false;
  m_first = 32;
  m_last = 128;
  m_inset = 0.0f;
  m_valid = true;
  m_spriteIndex = -1;
  MemoryManager::Free(m_pFontFile);
  m_pFontFile = nullptr;
  m_fontFileSize = 0;
  if (m_glyphCache.face) {
    FT_Done_Face(m_glyphCache.face);
    m_glyphCache.face = nullptr;
  }
  FreeGlyphs();
  MemoryManager::Free(m_ppCacheCells);
  m_ppCacheCells = nullptr;
  FreeTexture();
  m_glyphCache.Release();
  MemoryManager::Free(m_pImage);
  m_pImage = nullptr;
  MemoryManager::Free(m_pTextureBytes);
  m_pTextureBytes = nullptr;
  m_textureBytesLength = 0;
  m_lineHeight = 0;
}

void CFontKQ::FreeGlyphs() {
  // The glyph block is freed only when SetGlyphs packed it. Glyphs read in place from a chunk lose
  // only the pointer array.
  if (m_ownsGlyphs) MemoryManager::Free(m_pGlyphBlock);
  MemoryManager::Free(m_ppGlyphs);
  m_pGlyphBlock = nullptr;
  m_ppGlyphs = nullptr;
  m_numGlyphs = 0;
  m_ownsGlyphs = false;
}

void CFontKQ::SetGlyphs(const std::vector<FontGlyphDesc>& glyphs) {
  FreeGlyphs();
  m_numGlyphs = static_cast<int32_t>(glyphs.size());
  m_ppGlyphs = PackFontGlyphs(glyphs, &m_pGlyphBlock);
  m_ownsGlyphs = true;
  m_lineHeight = 0;
  // Line height is the tallest glyph. Example heights 10, 14 and 12 give 14.
  for (int i = 0; i < m_numGlyphs; ++i) m_lineHeight = std::max<int32_t>(m_lineHeight, m_ppGlyphs[i]->h);
}

// The range packs the first character in bits 0-15, the charset in 16-23 and antialias+1 in 24-31,
// and a zero field keeps the current value. Example 0x03000020: first 32, charset unchanged,
// antialias 2.
void CFontKQ::SetRange(uint32_t range) {
  m_first = static_cast<int32_t>(range & 0xFFFF);
  uint32_t charset = (range >> 16) & 0xFF;
  uint32_t antialias = (range >> 24) & 0xFF;
  if (charset != 0) m_charset = static_cast<int32_t>(charset);
  if (antialias != 0) m_antialias = static_cast<int32_t>(antialias) - 1;
}

void CFontKQ::SetOwnPageEntry(int texture, int w, int h) {
  // The entry is created and registered once, and later calls overwrite it in place.
  if (!m_pOwnTPE) {
    m_pOwnTPE = new QZTPageEntry{};
    GR_TexturePage_Register(m_pOwnTPE);
  }
  int16_t sw = static_cast<int16_t>(w), sh = static_cast<int16_t>(h);
  *m_pOwnTPE = QZTPageEntry{0, 0, sw, sh, 0, 0, sw, sh, sw, sh, static_cast<int16_t>(texture)};
  m_pTPE = m_pOwnTPE;
  m_textureWidth = w;
  m_textureHeight = h;
}

bool CFontKQ::LoadFromChunk(const uint8_t* record, uint8_t* file, int version) {
  // Versions up to 16 use the older 44-byte header with an integer size and no ascender fields.
  if (version <= 16) return LoadFromChunk_Prev(record, file);
  return ReadRecord(record, file, true);
}

bool CFontKQ::LoadFromChunk_Prev(const uint8_t* record, uint8_t* file) { return ReadRecord(record, file, false); }

// Header layout: face name offset at 4, size at 8, bold at 12, italic at 16, range at 20, last at
// 24, page entry offset at 28, scales at 32 and 36, ascenders at 40 and 44 (newer only). Then the
// glyph count at 48 or 40, followed by count glyph offsets. The header is bounds-checked before
// Clear, so a record too short to read leaves the font untouched.
bool CFontKQ::ReadRecord(const uint8_t* record, uint8_t* file, bool newer) {
  const ChunkAccess access(file);
  const FileView view{access};
  bool ok = true;
  const size_t headerSize = newer ? 52 : 44;
  if (!access.Contains(record, headerSize)) return false;
  Clear();
  const char* face = view.Text(static_cast<uint32_t>(ReadI32(record + 4)), ok);
  // Page entries are read in place: an offset they cannot be read at (misaligned) names none.
  const uint32_t entryOffset = static_cast<uint32_t>(ReadI32(record + 28));
  m_pTPE = entryOffset % alignof(QZTPageEntry) != 0
               ? nullptr
               : reinterpret_cast<QZTPageEntry*>(
                     const_cast<uint8_t*>(view.At(entryOffset, sizeof(QZTPageEntry), ok)));
  if (newer) {
    m_size = std::fabs(ReadF32(record + 8));
  } else {
    m_size = static_cast<float>(ReadI32(record + 8));
  }
  m_bold = ReadI32(record + 12) != 0;
  m_italic = ReadI32(record + 16) != 0;
  SetRange(static_cast<uint32_t>(ReadI32(record + 20)));
  m_last = ReadI32(record + 24);
  m_textureWidth = m_pTPE ? m_pTPE->w : 0;
  m_textureHeight = m_pTPE ? m_pTPE->h : 0;
  m_scaleX = ReadF32(record + 32);
  m_scaleY = ReadF32(record + 36);
  m_ascenderOffset = newer ? ReadI32(record + 40) : 0;
  m_ascender = newer ? ReadI32(record + 44) : 0;
  const uint8_t* countAt = record + (newer ? 48 : 40);
  uint32_t count = static_cast<uint32_t>(ReadI32(countAt));
  // The whole offset list must lie in the file. At least one pointer slot is allocated, so an
  // empty font still has an array.
  if (!ok || !access.Contains(countAt + 4, static_cast<size_t>(count) * 4)) return false;
  m_ppGlyphs = static_cast<QZGlyph2**>(
      MemoryManager::Alloc((count ? count : 1) * sizeof(QZGlyph2*), __FILE__, __LINE__, true));
  // Glyphs point into the file data and are not owned, so FreeGlyphs frees only the pointer array.
  m_ownsGlyphs = false;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t offset = static_cast<uint32_t>(ReadI32(countAt + 4 + 4 * i));
    const uint8_t* g = view.At(offset, sizeof(QZGlyph2), ok);
    // Records are read in place as 16-bit fields: they must be present and 2-byte aligned.
    if (!g || (offset & 1) != 0) return false;
    // The kerning pair count sits at byte 14, and its 4-byte pairs follow the record, so they are
    // bounds-checked too.
    int16_t pairs = ReadI16(g + 14);
    if (pairs > 0 && !view.At(offset, sizeof(QZGlyph2) + 4u * pairs, ok)) return false;
    m_ppGlyphs[i] = reinterpret_cast<QZGlyph2*>(const_cast<uint8_t*>(g));
    // The count grows per glyph, so an early failure leaves m_numGlyphs equal to the pointers
    // filled.
    m_numGlyphs = static_cast<int32_t>(i + 1);
    m_lineHeight = std::max<int32_t>(m_lineHeight, m_ppGlyphs[i]->h);
  }
  m_pName = QZStrDup(face ? face : "");
  return ok;
}

// Binary search that assumes glyphs are sorted by code, and returns -1 when the code is absent.
int CFontKQ::FindGlyph(uint32_t c) const {
  int low = 0, high = m_numGlyphs - 1;
  while (low <= high) {
    int middle = low + (high - low) / 2;
    uint32_t code = m_ppGlyphs[middle]->ch;
    if (code == c) return middle;
    if (code < c)
      low = middle + 1;
    else
      high = middle - 1;
  }
  return -1;
}

const QZGlyph2* CFontKQ::GetGlyph(uint32_t character, bool) {
  int index = FindGlyph(character);
  // A missing character falls back to the missing-glyph mark. The code is never looked up twice
  // when the mark itself is missing.
  if (index < 0 && character != kMissingGlyph) index = FindGlyph(kMissingGlyph);
  if (index < 0) return nullptr;
  QZGlyph2* glyph = m_ppGlyphs[index];
  if (m_ppCacheCells) {
    // A glyph at (-1, -1) has no cached image yet and is given a least-recently-used cache slot.
    // Each lookup stamps its slot with the current frame.
    if (glyph->x == -1 && glyph->y == -1)
      m_ppCacheCells[index] = m_glyphCache.GetLRUSlot(glyph, GraphicsPerf::ms_frameCount, m_antialias != 0);
    if (m_ppCacheCells[index]) m_ppCacheCells[index]->frame = GraphicsPerf::ms_frameCount;
  }
  return glyph;
}

const int16_t* CFontKQ::GetKerning(uint32_t preceding, const QZGlyph2* glyph) {
  // Binary search over the glyph's pairs, which are sorted by preceding character. It returns a
  // pointer to the matching {character, amount} pair, or null.
  int low = 0, high = glyph->kerning - 1;
  const int16_t* pairs = glyph->Pairs();
  while (low <= high) {
    int middle = low + (high - low) / 2;
    // Keys are signed: a preceding character of U+8000 or above never matches.
    int32_t key = pairs[2 * middle];
    if (key == static_cast<int32_t>(preceding)) return pairs + 2 * middle;
    if (key < static_cast<int32_t>(preceding))
      low = middle + 1;
    else
      high = middle - 1;
  }
  return nullptr;
}

int CFontKQ::GetShift(uint32_t c) {
  const QZGlyph2* glyph = GetGlyph(c);
  return glyph ? glyph->shift : 0;
}

// A page entry takes precedence, otherwise the font's own texture id is used, which is -1 when it
// has none.
intptr_t CFontKQ::GetTexture() const {
  if (m_pTPE) return static_cast<intptr_t>(GR_TexturePage_ToHandle(m_pTPE));
  return m_ownTexture;
}

void CFontKQ::InitTexture() {
  FreeTexture();
  // A texture is built from stored bytes only for a named font that is not sprite-based.
  if (m_spriteIndex < 0 && m_pName && *m_pName && m_pTextureBytes)
    m_ownTexture = GR_Texture_Create_Bytes(m_textureWidth, m_textureHeight, m_pTextureBytes);
}

void CFontKQ::FreeTexture() {
  if (m_ownTexture >= 0) GR_Texture_Free(m_ownTexture);
  m_ownTexture = -1;
}

// Glyphs are unpacked and repacked, so the copy owns them even when the source points into a
// chunk. The source's line height then overrides the computed one.
void CFontKQ::Assign(const CFontKQ* other) {
  Clear();
  if (!other) return;
  m_pName = QZStrDup(other->m_pName);
  m_size = other->m_size;
  m_bold = other->m_bold;
  m_italic = other->m_italic;
  m_first = other->m_first;
  m_last = other->m_last;
  m_spriteIndex = other->m_spriteIndex;
  m_ascenderOffset = other->m_ascenderOffset;
  m_ascender = other->m_ascender;
  m_charset = other->m_charset;
  m_antialias = other->m_antialias;
  std::vector<FontGlyphDesc> glyphs = UnpackFontGlyphs(other->m_ppGlyphs, other->m_numGlyphs);
  SetGlyphs(glyphs);
  m_lineHeight = other->m_lineHeight;
  if (m_spriteIndex < 0) {
    m_textureWidth = other->m_textureWidth;
    m_textureHeight = other->m_textureHeight;
    // Texture bytes are copied only for a font that is not sprite-based, and InitTexture then
    // builds this copy's own texture.
    if (other->m_pTextureBytes && other->m_textureBytesLength > 0) {
      m_textureBytesLength = other->m_textureBytesLength;
      m_pTextureBytes = static_cast<uint8_t*>(MemoryManager::Alloc(m_textureBytesLength, __FILE__, __LINE__, false));
      std::memcpy(m_pTextureBytes, other->m_pTextureBytes, m_textureBytesLength);
    }
  }
  InitTexture();
}

// ---- The font table -----------------------------------------------------------------------------

void Font_Init() {
  // FreeType is started only once. A failure is logged and leaves the library null, but the hooks
  // and table are still set up.
  if (!g_FreeTypeLibrary) {
    FT_Library library = nullptr;
    FT_Error error = FT_Init_FreeType(&library);
    if (error)
      dbg_csol->Output("Error while initialising FreeType %d\n", error);
    else
      g_FreeTypeLibrary = library;
  }
  InstallTextHooks();
  EmptyTable();
}

bool Font_Load(const uint8_t* chunk, uint32_t size, uint8_t* file, int version) {
  if (size < 4) return false;
  uint32_t n = static_cast<uint32_t>(ReadI32(chunk));
  // Checked by division so that n*4 cannot overflow. Example: a 12-byte chunk allows at most 2
  // slots.
  if (n > (size - 4) / 4) {
    dbg_csol->Output("FONT chunk: %u font slots do not fit in the chunk\n", n);
    return false;
  }
  // The old table is replaced, and slots whose offset is 0 stay null.
  EmptyTable();
  if (n == 0) return true;
  Font_Main::items = static_cast<CFontKQ**>(MemoryManager::Alloc(n * sizeof(CFontKQ*), __FILE__, __LINE__, true));
  Font_Main::names = static_cast<char**>(MemoryManager::Alloc(n * sizeof(char*), __FILE__, __LINE__, true));
  Font_Main::number = Font_Main::capacity = static_cast<int>(n);
  const ChunkAccess access(file);
  const FileView view{access};
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t offset = static_cast<uint32_t>(ReadI32(chunk + 4 + 4 * i));
    if (offset == 0) continue;
    bool ok = true;
    const uint8_t* record = view.At(offset, 4, ok);
    // The first 4 bytes of a record are the offset of the table name.
    const char* name = record ? view.Text(static_cast<uint32_t>(ReadI32(record)), ok) : nullptr;
    CFontKQ* font = new CFontKQ();
    // The font is stored before loading, so on failure EmptyTable still frees it. The table is
    // then left only partly filled and false is returned.
    Font_Main::items[i] = font;
    if (!ok || !record || !font->LoadFromChunk(record, file, version)) {
      dbg_csol->Output("FONT chunk: font %u refers outside the data file\n", i);
      return false;
    }
    Font_Main::names[i] = QZStrDup(name ? name : "");
  }
  return true;
}

// Counts slots, including deleted ones. CountFonts counts only live fonts.
int Font_Number() { return Font_Main::number; }

bool Font_Exists(int index) { return Font_Data(index) != nullptr; }

CFontKQ* Font_Data(int index) {
  if (index < 0 || index >= Font_Main::number) return nullptr;
  return Font_Main::items[index];
}

const char* Font_Name(int index) {
  if (!Font_Exists(index)) return "<undefined>";
  return Font_Main::names[index] ? Font_Main::names[index] : "<undefined>";
}

// Linear scan that returns the first live font with that name, or -1.
int Font_Find(const char* name) {
  if (!name) return -1;
  for (int i = 0; i < Font_Main::number; ++i)
    if (Font_Main::items[i] && Font_Main::names[i] && std::strcmp(Font_Main::names[i], name) == 0) return i;
  return -1;
}

int CountFonts() {
  int count = 0;
  for (int i = 0; i < Font_Main::number; ++i) count += Font_Main::items[i] != nullptr;
  return count;
}

int Font_Add(const char* file, float size, bool bold, bool italic, int first, int last) {
  return AddFont(new CFontKQ(file, size, bold, italic, first, last));
}

int Font_AddSprite(int sprite, int first, bool proportional, int separation) {
  char* characters = ConsecutiveCharacters(sprite, first);
  int index = AddFont(new CFontKQ(sprite, characters, proportional, separation));
  MemoryManager::Free(characters);
  return index;
}

int Font_AddSpriteExt(int sprite, const char* characters, bool proportional, int separation) {
  return AddFont(new CFontKQ(sprite, characters, proportional, separation));
}

bool Font_ReplaceSprite(int index, int sprite, int first, bool proportional, int separation) {
  // The slot is checked before the character text is built, so an invalid slot allocates nothing.
  if (index < 0 || index >= Font_Main::number) return false;
  char* characters = ConsecutiveCharacters(sprite, first);
  bool replaced = ReplaceFont(index, new CFontKQ(sprite, characters, proportional, separation));
  MemoryManager::Free(characters);
  return replaced;
}

bool Font_ReplaceSpriteExt(int index, int sprite, const char* characters, bool proportional, int separation) {
  if (index < 0 || index >= Font_Main::number) return false;
  return ReplaceFont(index, new CFontKQ(sprite, characters, proportional, separation));
}

// The slot stays in place but empty. number is unchanged and AddFont only appends, so the slot is
// not reused.
bool Font_Delete(int index) {
  if (!Font_Exists(index)) return false;
  delete Font_Main::items[index];
  Font_Main::items[index] = nullptr;
  MemoryManager::Free(Font_Main::names[index]);
  Font_Main::names[index] = nullptr;
  return true;
}

// Releases each live font's own texture while keeping the fonts.
void Font_FreeTextures() {
  for (int i = 0; i < Font_Main::number; ++i)
    if (Font_Main::items[i]) Font_Main::items[i]->FreeTexture();
}

void FINALIZE_Font_Main() {
  Font_FreeTextures();
  EmptyTable();
}
