// Reading the vector block of a sprite (from a SPRT record or a ".qzs" file) into the structures
// of VectorSprite.h: the dictionary, the timeline and the collision masks, with textures for
// gradients and embedded bitmaps. The block is outside input: every count and length is checked
// against the bytes left before anything is sized by it, every index list against the vertices it
// names, and mask runs stop at width x height. A block that fails any check leaves the sprite
// without vector data (it draws nothing) and prints one console line.
#include "sprite/VectorSprite.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "core/Console.h"
#include "core/MemoryManager.h"
#include "data/LoadSave.h"
#include "data/Stream.h"
#include "draw/TextureTable.h"
#include "render/ImageDecoders.h"
#include "sprite/Sprite.h"
#include "sprite/SpriteRunTime.h"

// Twips are twentieths of a pixel, so 0.05 turns 20 twips into one pixel.
float g_SWF_twipscale = 0.05f;

namespace {

// Vector data by sprite. Never destroyed, so sprites freed late in the exit still find it.
std::unordered_map<const CSprite*, std::unique_ptr<SWF_VectorData>>& VectorTable() {
  // Entries are keyed by the sprite's address and stay until FreeSWFData erases them.
  static auto* table = new std::unordered_map<const CSprite*, std::unique_ptr<SWF_VectorData>>();
  return *table;
}

constexpr float kTwipsToPixels = 0.05f;
// The largest embedded bitmap side the reader accepts.
constexpr int32_t kMaxBitmapSide = 16384;

// Little-endian words of a block of known size. Any read past the end marks the reader failed and
// reads 0 from then on; Room() refuses counts of records that cannot all follow.
class BlockReader {
 public:
  BlockReader(const uint8_t* p, size_t n) : m_p(p), m_end(p + n) {}

  bool Ok() const { return m_ok; }
  // memcpy reads the word without needing m_p to be aligned.
  uint32_t U32() {
    if (!Need(4)) return 0;
    uint32_t v;
    std::memcpy(&v, m_p, 4);
    m_p += 4;
    return v;
  }
  int32_t I32() { return static_cast<int32_t>(U32()); }
  float F32() {
    const uint32_t bits = U32();
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
  }
  // n bytes, then the padding up to a multiple of 4; null when they do not fit.
  const uint8_t* PaddedBytes(uint64_t n) {
    // The value is rounded up to a multiple of 4 in 64 bits, so n near 2^32 cannot wrap; for
    // example 5 becomes 8.
    const uint64_t padded = (n + 3) & ~uint64_t{3};
    if (!Need(padded)) return nullptr;
    const uint8_t* p = m_p;
    m_p += padded;
    return p;
  }
  // Words are read and thrown away, so skipping past the end fails the reader just as a read
  // would.
  void Skip(int words) {
    for (int i = 0; i < words; ++i) U32();
  }
  // Whether `count` records of at least `words` words each can still follow.
  bool Room(uint64_t count, uint64_t words) {
    // Dividing the bytes left, instead of multiplying count, cannot overflow. For example, 40
    // bytes with 2-word records allow at most 5 records. The shown callers never pass words as 0.
    if (m_ok && count <= static_cast<uint64_t>(m_end - m_p) / (4 * words)) return true;
    m_ok = false;
    return false;
  }
  void Fail() { m_ok = false; }

 private:
  bool Need(uint64_t n) {
    // Once m_ok is false it stays false, so every later read returns 0.
    if (m_ok && n <= static_cast<uint64_t>(m_end - m_p)) return true;
    m_ok = false;
    return false;
  }
  const uint8_t* m_p;
  const uint8_t* m_end;
  bool m_ok = true;
};

qzMatrix ReadMatrix(BlockReader& r) {
  float abcdef[6];
  // The six words are read in order a, b, c, d, e, f.
  for (float& f : abcdef) f = r.F32();
  return SWF_Matrix(abcdef);
}

void ReadPoints(BlockReader& r, std::vector<SWF_Point>& out, uint32_t count) {
  // When there is not room, out is left as it was and the reader is marked failed.
  if (!r.Room(count, 2)) return;
  out.resize(count);
  for (SWF_Point& p : out) {
    p.x = r.F32();
    p.y = r.F32();
  }
}

// Indices are stored one per 32-bit word, of which the low 16 bits count.
void ReadIndices(BlockReader& r, std::vector<uint16_t>& out, uint32_t count, int perRecord) {
  if (!r.Room(count, static_cast<uint64_t>(perRecord))) return;
  out.resize(static_cast<size_t>(count) * static_cast<size_t>(perRecord));
  for (uint16_t& i : out) i = static_cast<uint16_t>(r.U32());
}

bool IndicesBelow(const std::vector<uint16_t>& indices, size_t n) {
  return std::all_of(indices.begin(), indices.end(), [n](uint16_t i) { return i < n; });
}

std::unique_ptr<SWF_FillStyle> ReadFillStyle(BlockReader& r, int version,
                                             const std::vector<std::unique_ptr<SWF_DictionaryItem>>& items) {
  // An unknown kind reads only its kind word and gives null, without failing the reader.
  const int32_t kind = r.I32();
  if (kind == kSWFFill_Solid) {
    auto s = std::make_unique<SWF_SolidFillStyle>();
    s->m_colour = r.U32();
    return s;
  }
  if (kind == kSWFFill_Gradient) {
    auto s = std::make_unique<SWF_GradientFillStyleData>();
    s->m_gradientKind = r.I32();
    // Blocks of version 8 and later store a page-entry index for the gradient; older ones get -1.
    s->m_tpeIndex = version >= 8 ? r.I32() : -1;
    s->m_matrix = ReadMatrix(r);
    r.Skip(3);
    const uint32_t n = r.U32();
    // Each gradient record is two words, a position and a colour.
    if (!r.Room(n, 2)) return nullptr;
    s->m_records.resize(n);
    for (SWF_GradientRecord& g : s->m_records) {
      g.position = r.I32();
      g.colour = r.U32();
    }
    return s;
  }
  if (kind == kSWFFill_Bitmap) {
    auto s = std::make_unique<SWF_BitmapFillStyle>();
    s->m_mode = r.I32();
    s->m_bitmapId = r.I32();
    s->m_matrix = ReadMatrix(r);
    r.Skip(3);
    // The bitmap id is looked up only among the dictionary items read so far. An id that appears
    // later leaves m_itemIndex as the constructor set it.
    for (size_t i = 0; i < items.size(); ++i)
      if (items[i]->m_id == s->m_bitmapId) {
        s->m_itemIndex = static_cast<int32_t>(i);
        break;
      }
    return s;
  }
  return nullptr;
}

void ReadMesh(BlockReader& r, int version, SWF_ShapeMesh& m) {
  m.m_word0 = r.I32();
  m.m_fillStyle = r.I32();
  m.m_lineStyle = r.I32();
  uint32_t counts[9] = {};
  // Every version has five counts. Version 5 adds the fringe counts and version 6 the line-fringe
  // counts. Counts a version lacks stay 0, so those lists stay empty.
  for (int i = 0; i < 5; ++i) counts[i] = r.U32();
  if (version >= 5) counts[5] = r.U32(), counts[6] = r.U32();
  if (version >= 6) counts[7] = r.U32(), counts[8] = r.U32();
  ReadPoints(r, m.m_vertices, counts[0]);
  ReadIndices(r, m.m_edges, counts[1], 2);
  ReadIndices(r, m.m_triangles, counts[2], 3);
  ReadPoints(r, m.m_lineVertices, counts[3]);
  ReadIndices(r, m.m_lineTriangles, counts[4], 3);
  ReadIndices(r, m.m_fringeEdges, counts[5], 2);
  ReadPoints(r, m.m_fringeVectors, counts[6]);
  ReadIndices(r, m.m_lineFringeEdges, counts[7], 2);
  ReadPoints(r, m.m_lineFringeVectors, counts[8]);
  // An index naming no vertex would make the drawing read outside the mesh.
  const bool indicesOk = IndicesBelow(m.m_edges, m.m_vertices.size()) &&
                         IndicesBelow(m.m_triangles, m.m_vertices.size()) &&
                         IndicesBelow(m.m_fringeEdges, m.m_vertices.size()) &&
                         IndicesBelow(m.m_lineTriangles, m.m_lineVertices.size()) &&
                         IndicesBelow(m.m_lineFringeEdges, m.m_lineVertices.size());
  // One bad index fails the whole block, not just this mesh.
  if (!indicesOk) r.Fail();
}

// The integer part of a size read from the block, held to the int range (NaN gives 0).
int32_t WholePixels(float v) {
  if (std::isnan(v)) return 0;
  // 2147483520 is the largest float below 2^31, so the cast to int32_t cannot go out of range.
  return static_cast<int32_t>(std::clamp(v, -2147483520.0f, 2147483520.0f));
}

void ReadBounds(BlockReader& r, float out[4]) {
  for (int i = 0; i < 4; ++i) out[i] = r.F32() * kTwipsToPixels;
}

}  // namespace

// a and b go in the first two rows of column 0 and column 1, and c and f go in the translation
// slots 12 and 13. So x' = a*x + b*y + c and y' = d*x + e*y + f.
qzMatrix SWF_Matrix(const float abcdef[6]) {
  qzMatrix m;
  m.SetIdentity();
  m.m[0] = abcdef[0];
  m.m[1] = abcdef[3];
  m.m[4] = abcdef[1];
  m.m[5] = abcdef[4];
  m.m[12] = abcdef[2];
  m.m[13] = abcdef[5];
  return m;
}

SWF_GradientFillStyleData::~SWF_GradientFillStyleData() {
  // A gradient whose texture was never made keeps index -1 and frees nothing.
  if (m_textureIndex >= 0) GR_Texture_Free(m_textureIndex);
}

SWF_Bitmap::~SWF_Bitmap() {
  if (m_textureIndex >= 0) GR_Texture_Free(m_textureIndex);
}

SWF_VectorData* SWF_Data(const CSprite* sprite) {
  const auto& table = VectorTable();
  const auto found = table.find(sprite);
  return found != table.end() ? found->second.get() : nullptr;
}

// Erasing the entry destroys the vector data, and with it the textures owned by its gradients and
// bitmaps.
void FreeSWFData(const CSprite* sprite) { VectorTable().erase(sprite); }

uint32_t SampleGradient(const SWF_GradientFillStyleData* style, int position) {
  const std::vector<SWF_GradientRecord>& g = style->m_records;
  // Positions are clamped to 0..255. Below the first record the first colour is returned, and past
  // the last record the last colour.
  const int64_t p = std::clamp(position, 0, 255);
  if (g.empty()) return 0;
  if (p < g[0].position) return g[0].colour;
  size_t i = 1;
  while (i < g.size() && g[i].position < p) ++i;
  if (i == g.size()) return g.back().colour;
  const int64_t p0 = g[i - 1].position, p1 = g[i].position;
  // f is the 0..256 share of the upper stop. For stops at 0 and 255 and position 128, f =
  // 128*256/255 = 128, so each byte is half of each colour. Stops at the same position give f 0,
  // which means the lower colour.
  const int64_t f = p1 == p0 ? 0 : ((p - p0) * 256) / (p1 - p0);
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const int64_t b0 = (g[i - 1].colour >> shift) & 0xFF, b1 = (g[i].colour >> shift) & 0xFF;
    const int64_t b = ((b1 * f) >> 8) + ((b0 * (256 - f)) >> 8);
    out |= static_cast<uint32_t>(b & 0xFF) << shift;
  }
  return out;
}

void SetupGradientTexture(SWF_GradientFillStyleData* style) {
  uint32_t texels[64 * 64];
  int w, h;
  // Kind 0 makes a 256x1 ramp and kind 1 a 64x64 radial image. Any other kind gets no texture.
  if (style->m_gradientKind == 0) {
    w = 256, h = 1;
    for (int i = 0; i < 256; ++i) texels[i] = SampleGradient(style, i);
  } else if (style->m_gradientKind == 1) {
    w = 64, h = 64;
    for (int r = 0; r < 64; ++r)
      for (int c = 0; c < 64; ++c) {
        // The distance from texel (31,31) is scaled so that 31 texels reach 255. Corners, about 44
        // texels out, clamp to 255.
        const float d = std::sqrt(static_cast<float>((c - 31) * (c - 31) + (r - 31) * (r - 31)));
        texels[r * 64 + c] = SampleGradient(style, static_cast<int>(d / 31.0f * 255.0f));
      }
  } else {
    return;
  }
  style->m_textureIndex =
      GR_Texture_Create_And_Fill(w, h, reinterpret_cast<const uint8_t*>(texels), static_cast<uint32_t>(w * h * 4));
  const TextureEntry* e = GR_Texture_Get(style->m_textureIndex);
  style->m_pTexture = e != nullptr ? e->m_pTexture : nullptr;
}

void SetupBitmapTexture(SWF_Bitmap* bitmap, int type, int width, int height, int dataLength, int alphaLength,
                        int paletteLength, const uint8_t* data, const uint8_t* alpha, const uint8_t* palette,
                        const uint8_t* jpegTables, int jpegTablesLength) {
  // Every branch that succeeds leaves pixels holding w x h words. That block is uploaded and freed
  // at the end.
  uint32_t* pixels = nullptr;  // memory-manager block of w x h RGBA words
  int w = 0, h = 0;
  const bool sized = width > 0 && height > 0 && width <= kMaxBitmapSide && height <= kMaxBitmapSide;
  const size_t count = sized ? static_cast<size_t>(width) * static_cast<size_t>(height) : 0;
  auto allocate = [&] {
    w = width, h = height;
    pixels = static_cast<uint32_t*>(MemoryManager::Alloc(count * 4, __FILE__, __LINE__, true));
  };
  switch (type) {
    case 0: {
      // The shared tables go in front of the data, and the whole decodes as one JPEG.
      const size_t n = static_cast<size_t>(jpegTablesLength) + static_cast<size_t>(dataLength);
      auto* joined = static_cast<uint8_t*>(MemoryManager::Alloc(n > 0 ? n : 1, __FILE__, __LINE__, false));
      if (jpegTablesLength > 0) std::memcpy(joined, jpegTables, static_cast<size_t>(jpegTablesLength));
      if (dataLength > 0) std::memcpy(joined + jpegTablesLength, data, static_cast<size_t>(dataLength));
      pixels = ReadJPEGFile(joined, static_cast<int>(n), &w, &h, false);
      MemoryManager::Free(joined);
      break;
    }
    case 1:
    case 2:
      pixels = ReadJPEGFile(data, dataLength, &w, &h, false);
      // Alpha is added only to type 2, and only when there are at least the four bytes of the
      // length word.
      if (type == 2 && pixels != nullptr && alphaLength >= 4) {
        // The alpha bytes are a nested zlib stream: a length word, then the compressed bytes.
        int32_t nested;
        std::memcpy(&nested, alpha, 4);
        if (nested >= 0 && nested <= alphaLength - 4) {
          auto* copy = static_cast<uint8_t*>(MemoryManager::Alloc(static_cast<size_t>(alphaLength), __FILE__,
                                                                  __LINE__, false));
          std::memcpy(copy, alpha, static_cast<size_t>(alphaLength));
          CStream in(0);
          in.LoadFromMemory(copy, alphaLength);
          CStream* inflated = in.ReadCompressedStream();
          if (inflated != nullptr) {
            // Alpha byte i goes into the top byte of pixel i, for as many pixels as both the image
            // and the inflated bytes cover.
            const size_t n = std::min(static_cast<size_t>(w) * static_cast<size_t>(h),
                                      static_cast<size_t>(std::max<int64_t>(inflated->m_Size, 0)));
            const uint8_t* a = inflated->m_pBuffer;
            for (size_t i = 0; i < n; ++i) pixels[i] = (pixels[i] & 0x00FFFFFFu) | (static_cast<uint32_t>(a[i]) << 24);
            delete inflated;
          }
        }
      }
      break;
    case 3: {
      // The PNG reader's result is copied before FreePNGFile releases it.
      const uint32_t* decoded = ReadPNGFile(data, dataLength, &w, &h, false);
      if (decoded != nullptr) {
        const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
        pixels = static_cast<uint32_t*>(MemoryManager::Alloc(n, __FILE__, __LINE__, false));
        std::memcpy(pixels, decoded, n);
      }
      FreePNGFile();
      break;
    }
    case 4: pixels = ReadGIFFile(data, dataLength, &w, &h, false); break;
    case 5:
    case 8: {
      // Rows of palette indices are padded to a multiple of 4 bytes, so width 5 has stride 8. The
      // data must hold stride x height bytes.
      const size_t stride = (static_cast<size_t>(width) + 3) & ~size_t{3};
      if (!sized || stride * static_cast<size_t>(height) > static_cast<size_t>(dataLength)) break;
      allocate();
      const size_t entries = static_cast<size_t>(paletteLength) / 4;
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
          const uint8_t index = data[static_cast<size_t>(y) * stride + static_cast<size_t>(x)];
          uint32_t colour = 0;
          // An index past the end of the palette gives colour 0.
          if (index < entries) std::memcpy(&colour, palette + 4 * static_cast<size_t>(index), 4);
          pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] = colour;
        }
      break;
    }
    case 6:
    case 7:
    case 9:
      // Raw 32-bit pixels need width x height x 4 bytes of data.
      if (!sized || count * 4 > static_cast<size_t>(dataLength)) break;
      allocate();
      std::memcpy(pixels, data, count * 4);
      break;
    default: break;
  }
  // An unknown type or a failed decode leaves the bitmap without a texture, keeping the size read
  // from the block.
  if (pixels == nullptr) return;
  bitmap->m_width = w;
  bitmap->m_height = h;
  bitmap->m_textureIndex = GR_Texture_Create_And_Fill(w, h, reinterpret_cast<const uint8_t*>(pixels),
                                                      static_cast<uint32_t>(static_cast<size_t>(w) * h * 4));
  const TextureEntry* e = GR_Texture_Get(bitmap->m_textureIndex);
  bitmap->m_pTexture = e != nullptr ? e->m_pTexture : nullptr;
  MemoryManager::Free(pixels);
}

void SetupSWFCollisionMasks(CSprite* sprite, const uint8_t* const* runs, const uint32_t* runLengths, int count) {
  CSprite& s = *sprite;
  s.FreeMask();
  // Masks are made only for precise collision and a positive size. Any earlier mask is freed first
  // in every case.
  if (count <= 0 || !s.m_preciseCollision || s.m_width <= 0 || s.m_height <= 0) return;
  const size_t size = static_cast<size_t>(s.m_width) * static_cast<size_t>(s.m_height);
  s.m_numMasks = count;
  s.m_pMasks = new CMask[static_cast<size_t>(count)];
  for (int i = 0; i < count; ++i) {
    CMask& mask = s.m_pMasks[i];
    mask.m_Size = static_cast<int32_t>(size);
    mask.m_pMaskData = static_cast<uint8_t*>(MemoryManager::Alloc(size, __FILE__, __LINE__, true));
    size_t at = 0;
    // In each run byte, the top bit is the mask value and the low seven bits plus one are the
    // pixel count. So 0x85 is six pixels of 1 and 0x00 is one pixel of 0. Runs stop when the mask
    // is full.
    for (uint32_t b = 0; b < runLengths[i] && at < size; ++b) {
      const uint8_t run = runs[i][b];
      const size_t n = std::min<size_t>((run & 0x7Fu) + 1u, size - at);
      std::memset(mask.m_pMaskData + at, run >> 7, n);
      at += n;
    }
  }
  s.m_maskCreated = true;
}

bool BuildSWFData(CSprite* sprite, const uint8_t* data, size_t size, int xOrigin, int yOrigin, int pageEntries) {
  FreeSWFData(sprite);
  if (data == nullptr) return false;
  CSprite& s = *sprite;
  // A sprite flagged as vector in the game data keeps its own collision and box settings below; a
  // ".qzs" load has them set from the block.
  const bool fromGameData = s.m_isVector;
  auto swf = std::make_unique<SWF_VectorData>();
  swf->m_pageEntryCount = pageEntries;
  BlockReader r(data, size);

  const uint32_t w0 = r.U32();
  uint32_t tablesLength = w0;
  int version = 4;
  // A set high bit in the first word means a version word follows. Otherwise the version is 4 and
  // the whole word is the length of the tables.
  if ((w0 & 0x80000000u) != 0) {
    tablesLength = w0 & 0x7FFFFFFFu;
    version = r.I32();
  }
  // These shared tables are put in front of the data of type 0 bitmaps.
  const uint8_t* tables = tablesLength > 0 ? r.PaddedBytes(tablesLength) : nullptr;

  const uint32_t itemCount = r.U32();
  // Every item takes at least a kind word and an id word.
  if (r.Room(itemCount, 2)) swf->m_dictionary.reserve(itemCount);
  for (uint32_t i = 0; i < itemCount && r.Ok(); ++i) {
    const int32_t kind = r.I32();
    const int32_t id = r.I32();
    if (kind == kSWFItem_Shape) {
      auto shape = std::make_unique<SWF_Shape>(id);
      for (int32_t& b : shape->m_bounds) b = r.I32();
      const uint32_t subShapes = r.U32();
      // A refused count leaves the reader failed, so leaving the loop here ends the dictionary
      // read and fails the block.
      if (!r.Room(subShapes, 3)) break;
      shape->m_subShapes.resize(subShapes);
      for (SWF_SubShape& sub : shape->m_subShapes) {
        const uint32_t fills = r.U32(), lines = r.U32(), meshes = r.U32();
        if (!r.Room(fills, 1)) break;
        sub.m_fillStyles.reserve(fills);
        for (uint32_t f = 0; f < fills && r.Ok(); ++f)
          sub.m_fillStyles.push_back(ReadFillStyle(r, version, swf->m_dictionary));
        if (!r.Room(lines, 1)) break;
        sub.m_lineColours.resize(lines);
        for (uint32_t& c : sub.m_lineColours) c = r.U32();
        // Each mesh is at least eight words: three style words and the five counts every version
        // has.
        if (!r.Room(meshes, 8)) break;
        sub.m_meshes.resize(meshes);
        for (SWF_ShapeMesh& m : sub.m_meshes) {
          if (!r.Ok()) break;
          ReadMesh(r, version, m);
        }
      }
      swf->m_dictionary.push_back(std::move(shape));
    } else if (kind == kSWFItem_Bitmap) {
      auto bitmap = std::make_unique<SWF_Bitmap>(id);
      const int32_t type = r.I32(), width = r.I32(), height = r.I32();
      bitmap->m_width = width;
      bitmap->m_height = height;
      if (version >= 8) {
        bitmap->m_tpeIndex = r.I32();
      } else {
        // Before version 8 the image bytes follow in the block. From version 8 the bitmap names a
        // page entry instead.
        const uint32_t l = r.U32(), m = r.U32(), p = r.U32();
        const uint64_t total = uint64_t{l} + m + p;
        // The three lengths are added in 64 bits so their sum cannot wrap before it is checked.
        const uint8_t* bytes = total <= 0x7FFFFFFFu ? r.PaddedBytes(total) : nullptr;
        if (bytes == nullptr) {
          r.Fail();
          break;
        }
        SetupBitmapTexture(bitmap.get(), type, width, height, static_cast<int>(l), static_cast<int>(m),
                           static_cast<int>(p), bytes, bytes + l, bytes + l + m, tables,
                           static_cast<int>(tablesLength));
      }
      swf->m_dictionary.push_back(std::move(bitmap));
    } else {
      swf->m_dictionary.push_back(std::make_unique<SWF_DictionaryItem>(kind, id));
    }
  }

  SWF_Timeline& t = swf->m_timeline;
  t.m_word0 = r.I32();
  const uint32_t frames = r.U32();
  ReadBounds(r, t.m_bounds);
  const uint32_t maskCount = r.U32();
  const int32_t maskWidth = r.I32(), maskHeight = r.I32();
  if (r.Room(frames, 5)) t.m_frames.resize(frames);
  for (SWF_TimelineFrame& frame : t.m_frames) {
    const uint32_t objects = r.U32();
    ReadBounds(r, frame.m_bounds);
    // An object is 25 words: four placement words, two colour terms of four, four bounds, the
    // six-word matrix and three skipped words.
    if (!r.Room(objects, 25)) break;
    frame.m_objects.resize(objects);
    for (SWF_TimelineObject& o : frame.m_objects) {
      o.m_placed = r.I32();
      o.m_itemIndex = r.I32();
      o.m_depth = r.I32();
      o.m_clipDepth = r.I32();
      for (int32_t& v : o.m_colourMul) v = r.I32();
      for (int32_t& v : o.m_colourAdd) v = r.I32();
      std::copy(o.m_colourAdd, o.m_colourAdd + 4, o.m_fringeColourAdd);
      // The fringe fades to transparent: only the alpha term of the add is left out.
      o.m_fringeColourAdd[3] = 0;
      ReadBounds(r, o.m_bounds);
      o.m_matrix = ReadMatrix(r);
      r.Skip(3);
    }
  }

  std::vector<const uint8_t*> runs;
  std::vector<uint32_t> runLengths;
  if (maskCount > 0) {
    // Each run byte covers at most 128 pixels, so a mask larger than that many runs could cover is
    // not one the block can describe.
    if (maskWidth <= 0 || maskHeight <= 0 || !r.Room(maskCount, 1)) r.Fail();
    const uint64_t pixels = r.Ok() ? uint64_t(maskWidth) * uint64_t(maskHeight) : 0;
    for (uint32_t i = 0; i < maskCount && r.Ok(); ++i) {
      const uint32_t length = r.U32();
      const uint8_t* bytes = r.PaddedBytes(length);
      // For example, a 100x100 mask of 10000 pixels needs at least 79 run bytes, since 79 x 128 =
      // 10112.
      if (bytes == nullptr || pixels > uint64_t{128} * length || pixels > 0x7FFFFFFFu) {
        r.Fail();
        break;
      }
      runs.push_back(bytes);
      runLengths.push_back(length);
    }
  }

  // Any failure stores no vector data, because the entry was erased on entry and nothing has been
  // stored yet.
  if (!r.Ok()) {
    dbg_csol->Output("Vector sprite %s: its data run past the end of the block\n",
                     s.m_pName != nullptr ? s.m_pName : "");
    s.FreeMask();
    return false;
  }

  VectorTable()[sprite] = std::move(swf);
  if (maskCount > 0) {
    // With masks, the mask size becomes the sprite size. Without masks, the size is the integer
    // part of timeline bounds 1 and 3.
    s.m_width = maskWidth;
    s.m_height = maskHeight;
    if (!fromGameData) s.m_preciseCollision = true;
    SetupSWFCollisionMasks(sprite, runs.data(), runLengths.data(), static_cast<int>(maskCount));
  } else {
    s.m_width = WholePixels(t.m_bounds[1]);
    s.m_height = WholePixels(t.m_bounds[3]);
    if (!fromGameData) s.m_preciseCollision = false;
  }
  if (!fromGameData || s.m_preciseCollision) {
    s.m_bbox = tagQZRECT{std::trunc(t.m_bounds[0]), std::trunc(t.m_bounds[2]), std::trunc(t.m_bounds[1]),
                       std::trunc(t.m_bounds[3])};
    s.m_xOrigin = xOrigin;
    s.m_yOrigin = yOrigin;
    if (!fromGameData) {
      s.m_bboxMode = 0;
      s.m_preload = true;
    }
  }
  // The frame count is held to the int32_t range.
  s.m_numb = static_cast<int32_t>(std::min<uint32_t>(frames, 0x7FFFFFFF));
  s.m_transparent = true;
  const float ox = static_cast<float>(s.m_xOrigin), oy = static_cast<float>(s.m_yOrigin);
  float radius = 0;
  // The radius is the distance from the origin to the farthest corner of the box. For example,
  // origin (0,0) with a box reaching 30 across and 40 down gives 50.
  for (const float cx : {s.m_bbox.left, s.m_bbox.right})
    for (const float cy : {s.m_bbox.top, s.m_bbox.bottom}) radius = std::max(radius, std::hypot(cx - ox, cy - oy));
  s.m_maxRadius = radius < 2147483520.0f ? static_cast<int32_t>(radius) : INT32_MAX;
  return true;
}

bool LoadFromQZSFile(CSprite* sprite, const char* path, int xOrigin, int yOrigin) {
  int size = 0;
  uint8_t* bytes = LoadSave::ReadSaveFile(path, &size);
  if (bytes == nullptr) bytes = LoadSave::ReadBundleFile(path, &size);
  if (bytes == nullptr) return false;
  // The sprite is cleared only once the file has been read, so a missing file leaves it unchanged.
  Sprite_ClearKeepingSlot(sprite);
  const bool ok = BuildSWFData(sprite, bytes, static_cast<size_t>(std::max(size, 0)), xOrigin, yOrigin);
  // Type 1 marks a vector sprite, and Assign will not copy such a sprite.
  if (ok) sprite->m_spriteType = 1;
  MemoryManager::Free(bytes);
  return ok;
}
