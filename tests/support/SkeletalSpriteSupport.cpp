/*
 * Builds skeletal-sprite fixtures: a fixed skeleton JSON, an atlas text for its two regions, solid
 * PNG textures, and a byte payload packing them in the sprite record's layout. SkeletonJson and
 * SkeletonAtlas feed Payload, which scrambles both texts and appends the textures.
 * AddSkeletalSprite then hands such a payload to CSkeletonSprite::FromPayload and enters the
 * result in the sprite table. The region names red and green used by the JSON must match those
 * SkeletonAtlas writes.
 */
#include "support/SkeletalSpriteSupport.h"

#include "skeleton/SkeletonScramble.h"
#include "skeleton/SkeletonSprite.h"
#include "sprite/Sprite.h"
#include "support/ImageEncode.h"

std::string SkeletonJson() {
  return R"({"bones": [{"name": "root"}, {"name": "arm", "parent": "root", "x": 10}],
  "slots": [{"name": "back", "bone": "root", "attachment": "red"},
            {"name": "front", "bone": "arm", "attachment": "quad"},
            {"name": "empty", "bone": "root"},
            {"name": "hit", "bone": "root", "attachment": "hit"},
            {"name": "pt", "bone": "root", "attachment": "pt"}],
  "skins": [{"name": "default", "attachments": {
    "back": {"red": {"width": 8, "height": 8}},
    "front": {"quad": {"type": "mesh", "path": "green", "uvs": [0, 0, 1, 0, 1, 1, 0, 1],
                       "triangles": [0, 2, 1, 0, 3, 2, 0, 3, 1, 1, 3, 2], "vertices": [0, 0, 4, 0, 4, 4, 0, 4],
                       "hull": 4}},
    "empty": {"red": {"width": 8, "height": 8}},
    "hit": {"hit": {"type": "boundingbox", "vertexCount": 4, "vertices": [-5, -5, 5, -5, 5, 5, -5, 5]}},
    "pt": {"pt": {"type": "point", "x": 1, "y": 1}}}}],
  "events": {"hit": {"int": 3, "float": 1.5, "string": "dflt"}},
  "animations": {
    "walk": {"bones": {"arm": {"translate": [{"time": 0, "x": 0}, {"time": 1, "x": 30}]}},
             "events": [{"time": 0.5, "name": "hit", "int": 7}]},
    "idle": {"bones": {"arm": {"rotate": [{"time": 0, "value": 0}, {"time": 2, "value": 90}]}}},
    "hide": {"slots": {"hit": {"attachment": [{"time": 0, "name": null}]}},
             "bones": {"arm": {"rotate": [{"time": 0, "value": 0}, {"time": 1, "value": 0}]}}}}})";
}

// Every page is 16 x 16, with red on page 0 and green on the last page. {"a.png"} puts both on one
// page, {"a.png", "b.png"} splits them, and an empty list gives an empty text.
std::string SkeletonAtlas(const std::vector<std::string>& pages) {
  std::string text;
  for (size_t i = 0; i < pages.size(); ++i) {
    text += pages[i] + "\nsize: 16,16\n";
    if (i == 0) text += "red\n  xy: 0, 0\n  size: 8, 8\n";
    if (i + 1 == pages.size()) text += "green\n  xy: 8, 8\n  size: 8, 8\n";
    text += "\n";
  }
  return text;
}

datafile::Bytes SolidPNG(uint32_t rgba, int width, int height) {
  std::vector<uint32_t> pixels(static_cast<size_t>(width * height), rgba);
  return testimg::EncodePNGRGBA(width, height, pixels.data());
}

namespace {

// Writes little-endian whatever the host, so 0x01020304 becomes 04 03 02 01.
void U32(datafile::Bytes& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The scramble works on a copy of the same length, so the sizes Payload writes for the plain texts
// also fit the scrambled bytes.
void Scrambled(datafile::Bytes& out, const std::string& text) {
  datafile::Bytes bytes(text.begin(), text.end());
  SkeletonScramble(bytes.data(), bytes.size(), kSkeletonScrambleSeed, false);
  out.insert(out.end(), bytes.begin(), bytes.end());
}

}  // namespace

datafile::Bytes Payload(uint32_t version, const std::string& json, const std::string& atlas,
                        const std::vector<PayloadTexture>& textures) {
  datafile::Bytes out;
  U32(out, version);
  U32(out, 0);
  U32(out, static_cast<uint32_t>(json.size()));
  U32(out, static_cast<uint32_t>(atlas.size()));
  // Versions 0 and 1 put the first texture's image size, width and height in the header, and
  // textures.at throws on an empty list; later versions store only the texture count.
  if (version <= 1) {
    const PayloadTexture& t = textures.at(0);
    U32(out, static_cast<uint32_t>(t.image.size()));
    U32(out, t.width);
    U32(out, t.height);
  } else {
    U32(out, static_cast<uint32_t>(textures.size()));
  }
  Scrambled(out, json);
  Scrambled(out, atlas);
  for (const PayloadTexture& t : textures) {
    // From version 2 each image is preceded by its own width, height and byte size; versions 2 and
    // 3 are written identically here.
    if (version >= 2) {
      U32(out, t.width);
      U32(out, t.height);
      U32(out, static_cast<uint32_t>(t.image.size()));
    }
    out.insert(out.end(), t.image.begin(), t.image.end());
  }
  return out;
}

int AddSkeletalSprite(datafile::Bytes& payload, bool precise) {
  const int index = Sprite_AddEmpty();
  CSprite* sprite = Sprite_Data(index);
  sprite->m_spriteType = 2;
  // 0x7FFFFFFF is the largest int, so no frame index reaches this count.
  sprite->m_numb = 0x7FFFFFFF;
  sprite->m_preciseCollision = precise;
  // FromPayload gets a pointer to the vector's own storage, not a copy made here.
  sprite->m_pSkeletonSprite = CSkeletonSprite::FromPayload(payload.data(), payload.size());
  return index;
}
