// The sprite chunk ("SPRT"): one record per sprite slot with its size, box, switches, origin and,
// by kind, its frames and packed collision masks (bitmap), its vector block or its skeleton texts.
// Records come in the classic layout (frame count at +56) and the extended one (-1 at +56, then
// version, kind, playback speed, and from version 2 a sequence, from version 3 nine-slice settings).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "datafile/DataFileWriter.h"
#include "datafile/Sequences.h"

namespace datafile {

struct SpriteNineSlice {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool enabled = true;
  std::array<int32_t, 5> tileModes{};  // left, top, right, bottom edge, centre
};

// Vector kind data: the block version, its page entries (written from version 8 on) and the
// vector data that follow, as given.
struct SpriteVector {
  int32_t version = 8;
  std::vector<Label> pages;
  Bytes data;
};

// Skeleton kind data: layout version, the skeleton and atlas texts (scrambled as the runner reads
// them, unless `scramble` is off) and the textures after the texts: for layouts 0 and 1 one image
// (`textures`, the encoded image file) of the given page size; for layouts 2 and 3 `textureCount`
// records (SkeletonTextureRecord) back to back.
struct SpriteSkeleton {
  uint32_t layoutVersion = 3;
  std::string json;
  std::string atlas;
  uint32_t textureCount = 0;
  Bytes textures;
  uint32_t pageWidth = 0, pageHeight = 0;  // layouts 0 and 1
  bool scramble = true;
};

// One texture record of layouts 2 and 3: page width, height, image size, then the image bytes.
Bytes SkeletonTextureRecord(uint32_t width, uint32_t height, const Bytes& image);

struct SpriteEntry {
  std::string name;
  int32_t width = 1;
  int32_t height = 1;
  int32_t boxLeft = 0, boxRight = 0, boxBottom = 0, boxTop = 0;
  bool transparent = true;
  bool smooth = false;
  bool preload = true;
  int32_t boxMode = 0;        // 0 automatic, 1 full image, 2 manual
  int32_t collisionKind = 1;  // 1 precise, 2 rotated rectangle, else the box only
  int32_t originX = 0;
  int32_t originY = 0;

  bool extended = true;       // extended layout: -1 at +56
  bool frameCountAt60 = false;  // classic layout: 0 at +56 and the count at +60 (newer runtime)
  int32_t version = 3;
  int32_t kind = 0;           // 0 bitmap, 1 vector, 2 skeleton
  float speed = 15.0f;
  int32_t speedType = 0;
  std::optional<Bytes> sequence;              // sequence record, written 4 bytes after its reference
  std::optional<Sequence> sequenceRecord;     // the same, written from its description
  std::optional<SpriteNineSlice> nineSlice;   // written from version 3 on

  std::vector<Label> frames;  // page entries from WriteTexturePageEntries (bitmap kind); unset: null
  std::vector<Bytes> masks;   // packed masks (PackMask), written one after the other
  SpriteVector vector;        // kind 1
  SpriteSkeleton skeleton;    // kind 2
};

// A packed mask: height rows of ceil(width / 8) bytes, pixel x at bit 7 - x % 8 of byte x / 8;
// `solid` holds width x height bytes, non-zero meaning solid.
Bytes PackMask(int width, int height, const std::vector<uint8_t>& solid);

// Writes "SPRT": i32 count, count record references (null for a missing entry), the records.
// Records of older-runtime files carry neither version, speed, sequence nor nine-slice words: the
// kind data follow the kind at +64.
void WriteSprites(Writer& w, const std::vector<std::optional<SpriteEntry>>& sprites, bool newerRuntime = true);

}  // namespace datafile
