// Fonts: the font object CFontKQ (glyph records, the texture they live on, scales and metrics),
// the FONT chunk of the data file, and the font table game code addresses by number.
//
// A font comes from a data-file record (glyph records used in place), from a sprite's frames, from
// the packed table of the built-in debug font, from the embedded font record the runner carries,
// or from a font file rasterised by FreeType into a glyph cache (FontFile.cpp, GlyphCache.h).
// Drawing and measuring strings is FontDraw.cpp. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "draw/TextFont.h"
#include "sprite/GlyphCache.h"

struct QZTPageEntry;
struct FT_LibraryRec_;

// A glyph record: 16 bytes followed by `kerning` pairs {preceding character, amount} sorted by the
// preceding character. Data-file fonts use the records where they lie in the file.
struct QZGlyph2 {
  uint16_t ch;
  int16_t x, y;    // image position on the page entry (run-time fonts: in the cache, -1 when not cached)
  int16_t w, h;    // image size; for a sprite font w is the frame to draw
  int16_t shift;   // pen advance
  int16_t offset;  // image offset from the pen
  int16_t kerning; // number of pairs; 0 or less: none
  const int16_t* Pairs() const { return reinterpret_cast<const int16_t*>(this + 1); }
};
static_assert(sizeof(QZGlyph2) == 16, "glyph records are read in place");

// A font record held in the runner's own data (the newer runtime's default font).
struct QZEmbeddedGlyph {
  int16_t record[8];        // the 16-byte glyph record
  const int16_t* kerning;   // its pairs, or null
};
struct QZEmbeddedFont {
  const char* name;
  const char* faceName;
  int32_t size;
  int32_t bold;
  int32_t italic;
  uint32_t range;           // first | charset << 16 | (antialias + 1) << 24
  int32_t last;
  float scaleX, scaleY;
  int32_t glyphCount;
  const QZEmbeddedGlyph* glyphs;
  int32_t kerningCount;
  int32_t imageLength;
  const uint8_t* image;     // PNG file bytes
};
extern const QZEmbeddedFont Font_builtin;

struct FontGlyphDesc;

class CFontKQ final : public CTextFont {
 public:
  CFontKQ();
  // The built-in debug font: table holds {x, y, w, h} per character first..last on a texture slot.
  CFontKQ(const uint8_t* table, int first, int last, int texture);
  // A sprite font: the sprite's frames map in order to the UTF-8 characters.
  CFontKQ(int sprite, const char* characters, bool proportional, int separation);
  explicit CFontKQ(const QZEmbeddedFont* font);
  // A run-time font from a font file (save area, else bundle); see FontFile.cpp.
  CFontKQ(const char* file, float size, bool bold, bool italic, int first, int last);
  ~CFontKQ() override;
  CFontKQ(const CFontKQ&) = delete;
  CFontKQ& operator=(const CFontKQ&) = delete;

  void Clear();
  // Reads a record of the FONT chunk (newer layout for data-file versions above 16) of the data file
  // starting at file (registered with ChunkAccess). False when the record or anything it refers to
  // lies outside the file.
  bool LoadFromChunk(const uint8_t* record, uint8_t* file, int version);
  bool LoadFromChunk_Prev(const uint8_t* record, uint8_t* file);

  // The glyph of a character, else the U+25AF glyph, else null. A run-time font renders the glyph
  // into its cache first.
  const QZGlyph2* GetGlyph(uint32_t character, bool unused = false);
  // The glyph's pair for a preceding character, or null.
  static const int16_t* GetKerning(uint32_t preceding, const QZGlyph2* glyph);
  int GetShift(uint32_t c) override;

  void InitTexture();
  void FreeTexture();
  void Assign(const CFontKQ* other);
  void Free() { delete this; }

  const char* GetName() const { return m_pName; }
  float GetSize() const { return m_size; }
  bool GetBold() const { return m_bold; }
  bool GetItalic() const { return m_italic; }
  int GetFirst() const { return m_first; }
  int GetLast() const { return m_last; }
  // The page entry when the font has one, else the own texture index (-1 none).
  intptr_t GetTexture() const;

  // Measuring and drawing (FontDraw.cpp).
  int TextWidth(const uint32_t* s, float spacing) override;
  float TextWidthN(const uint32_t* s, int n, float spacing) override;
  int TextHeight() override;
  int GetLineHeight() const override { return m_lineHeight; }
  float GetScaleX() const override { return m_scaleX; }
  float GetScaleY() const override { return m_scaleY; }
  void Draw_String(float x, float y, const uint32_t* s, uint32_t colour, float alpha) override;
  void Draw_String_IDEstyle(float x, float y, const uint32_t* s, uint32_t colour, float alpha, float charSpacing,
                            float wordSpacing, float, float) override;
  void Draw_String_Transformed(float x, float y, const uint32_t* s, float xscale, float yscale, float angle,
                               uint32_t colour, float alpha) override;
  void Draw_String_Color(float x, float y, const uint32_t* s, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                         float alpha) override;
  void Draw_String_Transformed_Color(float x, float y, const uint32_t* s, float xscale, float yscale, float angle,
                                     uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha) override;

  char* m_pName;
  QZTPageEntry* m_pTPE;          // in the data file, or m_pOwnTPE
  int32_t m_textureBytesLength;  // raw alpha bytes the own texture can be made from
  uint8_t* m_pTextureBytes;
  QZGlyph2** m_ppGlyphs;         // sorted by character
  uint8_t* m_pFontFile;          // run-time fonts: the whole font file (owned)
  QZFTGlyphCache m_glyphCache;
  QZFTGlyphCache::Cell** m_ppCacheCells;  // run-time fonts: per glyph, the cell holding its image
  int32_t m_fontFileSize;
  float m_size;
  int32_t m_ascenderOffset;
  int32_t m_ascender;
  int32_t m_charset;
  int32_t m_antialias;
  int32_t m_first, m_last;
  int32_t m_spriteIndex;
  int32_t m_textureWidth, m_textureHeight;
  int32_t m_lineHeight;
  int32_t m_ownTexture;
  int32_t m_numGlyphs;
  float m_scaleX, m_scaleY;
  float m_inset;
  bool m_bold, m_italic;
  bool m_valid;

 private:
  friend struct QZFTGlyphCache;
  // Whether the glyph records and pointer array are this font's own (not the data file's).
  bool m_ownsGlyphs;
  // The page entry a font made for itself (registered with the texture table), or null.
  QZTPageEntry* m_pOwnTPE;
  uint8_t* m_pGlyphBlock;  // own glyph records with their pairs, one block
  uint8_t* m_pImage;       // the image bytes the own texture was made from (embedded font)

  void CreateIt();
  bool ReadRecord(const uint8_t* record, uint8_t* file, bool newer);
  void SetRange(uint32_t range);
  void SetGlyphs(const std::vector<FontGlyphDesc>& glyphs);
  void SetOwnPageEntry(int texture, int w, int h);
  void FreeGlyphs();
  int FindGlyph(uint32_t c) const;
};

// ---- The font table -----------------------------------------------------------------------------

extern FT_LibraryRec_* g_FreeTypeLibrary;
// Whether fonts added later render their glyphs antialiased (font_add_enable_aa).
extern bool g_FontAntialias;

// Initialises FreeType, installs the text layer's font hooks and empties the table.
void Font_Init();
// Reads the FONT chunk of the data file starting at file (registered with ChunkAccess); version is
// the header's version byte. False, with a message, when a record, a glyph or a kerning table lies
// outside the file.
bool Font_Load(const uint8_t* chunk, uint32_t size, uint8_t* file, int version);
int Font_Number();
bool Font_Exists(int index);
CFontKQ* Font_Data(int index);
// The slot's name, "<undefined>" for an index out of range or an empty slot.
const char* Font_Name(int index);
int Font_Find(const char* name);
int CountFonts();
int Font_Add(const char* file, float size, bool bold, bool italic, int first, int last);
// The index of the face in a font file's bytes whose style bits (bold 2, italic 1) equal style, or
// -1 when none has them.
int FindFaceIndex(const uint8_t* data, int size, int style);
int Font_AddSprite(int sprite, int first, bool proportional, int separation);
int Font_AddSpriteExt(int sprite, const char* characters, bool proportional, int separation);
bool Font_ReplaceSprite(int index, int sprite, int first, bool proportional, int separation);
bool Font_ReplaceSpriteExt(int index, int sprite, const char* characters, bool proportional, int separation);
bool Font_Delete(int index);
void Font_FreeTextures();
void FINALIZE_Font_Main();
