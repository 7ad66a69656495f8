// The game's data file, chunk by chunk, in the order the runner expects them.
#include "GameDataFile.h"

#include "AudioAssets.h"
#include "Images.h"
#include "ShaderAssets.h"
#include "TexturePages.h"
#include "Recipe.h"
#include "datafile/Backgrounds.h"
#include "datafile/Fonts.h"
#include "datafile/Header.h"
#include "datafile/Objects.h"
#include "datafile/Options.h"
#include "datafile/Rooms.h"
#include "datafile/Scripts.h"
#include "datafile/Shaders.h"
#include "datafile/Sounds.h"
#include "datafile/Sprites.h"
#include "datafile/TextureGroupInfo.h"
#include "datafile/TexturePageEntries.h"
#include "datafile/Textures.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>

namespace game_assets {

namespace {

// Options: the newer audio system (audio groups), the cursor shown, the runner's own keys off,
// copy-on-write of arrays off (the game writes into arrays it was given).
constexpr uint64_t kOptionNewAudio = 1ull << 2;
constexpr uint64_t kOptionShowCursor = 1ull << 4;

// The rooms of one data file: the game's, or the parallax demo's.
struct RoomSet {
  std::vector<std::optional<datafile::RoomEntry>> rooms;
  std::vector<int32_t> order;
  int32_t lastInstance;
};

void WriteHeader(datafile::Writer& w, const RoomSet& rooms) {
  datafile::Gen8Header h;
  h.projectName = "Tolvic";
  h.displayName = "Tolvic";
  h.windowWidth = 1366;
  h.windowHeight = 768;
  // Sizeable (0x40), full screen allowed (0x80), and the application surface keeps its aspect ratio
  // in a window of any other shape (0x10): a window the player or the window manager resizes or
  // takes to full screen shows the whole frame scaled, with bars where the shapes differ.
  h.screenFlags = 0x10 | 0x40 | 0x80;
  h.runtimeGeneration = 2;
  h.frameRate = 60.0f;
  h.lastInstanceId = rooms.lastInstance;
  h.lastTileId = LastTileId();
  h.roomOrder = rooms.order;
  WriteHeader(w, h);
}

void WriteOptions(datafile::Writer& w) {
  datafile::OptnNew o;
  o.flags = kOptionNewAudio | kOptionShowCursor;
  o.windowColour = 0x000000;
  WriteOptions(w, o);
}

void WriteScripts(datafile::Writer& w) {
  std::vector<std::optional<datafile::ScriptEntry>> scripts;
  for (const auto& [name, code] : Code().scripts) scripts.push_back(datafile::ScriptEntry{name, code});
  WriteScripts(w, scripts);
  WriteCodeIndexList(w, "GLOB", Code().globalScripts);
}

// Texture pages of at most 2048 x 2048 with two pixels between images, so linear filtering of one
// image never reads its neighbour.
constexpr int kPageSize = 2048;
constexpr int kImageGap = 2;

// Sprites packed onto pages of their own, apart from the rest of the art. The splash room's
// pictures are all its first frame draws, so that frame uploads their small page rather than the
// one holding the rest. The title's stars are drawn by the thousand in an order that mixes the
// two: on one page, those draws share a texture and make one batch. The parallax demo's stars and
// nebula mix the same way and go on that page too, so its background also stays one batch.
constexpr const char* kFirstFrameSprites[] = {"sSplash", "sSplashLogo"};
constexpr const char* kStarfieldSprites[] = {"sStarA",         "sStarB",         "sParallaxStarA",
                                             "sParallaxStarB", "sParallaxStarC", "sParallaxStarD",
                                             "sParallaxStarE", "sParallaxNebula"};

// Sprites stored without the clear margin around each frame: their page entries place the trimmed
// picture inside the whole frame, so a draw covers only the pixels that can show something. These
// are the pickups, one on nearly every free cell of the maze, drawn unscaled and unfiltered, where a
// clear pixel changes nothing it is drawn over.
constexpr const char* kTrimmedSprites[] = {"sPower", "sBigCoin", "sPowerUpAttack", "sPowerUpDefense",
                                           "sPowerUpSupport"};

// Where a trimmed image lies inside its whole frame.
struct Trim {
  int x = 0, y = 0, frameW = 0, frameH = 0;
};

// The image chunks: texture-page entries, sprites, backgrounds, fonts, the texture group and the
// pages themselves, all from one packing of every image.
struct ImageChunks {
  ImageSet set;
  PackedPages packed;
  std::vector<std::optional<Trim>> trims;  // by image index; none for an image stored whole
};

// Cuts an image down to the smallest rectangle holding all its pixels that are not clear; an image
// with none stays whole.
std::optional<Trim> TrimImage(Canvas& image) {
  int left = image.Width(), top = image.Height(), right = -1, bottom = -1;
  for (int y = 0; y < image.Height(); ++y)
    for (int x = 0; x < image.Width(); ++x)
      if (image.At(x, y).a != 0) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  if (right < 0) return std::nullopt;
  Canvas cut(right - left + 1, bottom - top + 1);
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) cut.Set(x - left, y - top, image.At(x, y));
  const Trim trim{left, top, image.Width(), image.Height()};
  image = std::move(cut);
  return trim;
}

// Whether each image is a frame of a sprite that a background layer of a room (the game's or the
// demo's) tiles, or a tile set's image: those get an edge of their own colour on their page (see
// Pack), so an opaque one draws without blending.
std::vector<bool> TiledImages(const ImageSet& set) {
  std::vector<bool> tiled(set.images.size(), false);
  for (const ImageSet::Tileset& t : set.tilesets) tiled[static_cast<size_t>(t.image)] = true;
  for (const auto& rooms : {Rooms(), DemoRooms()})
    for (const std::optional<datafile::RoomEntry>& room : rooms) {
      if (!room || !room->layers) continue;
      for (const datafile::RoomLayer& l : *room->layers) {
        const datafile::LayerBackground& b = l.background;
        if (l.type != datafile::kLayerBackground || b.sprite < 0 || !(b.htiled || b.vtiled)) continue;
        const ImageSet::Sprite& s = set.sprites.at(static_cast<size_t>(b.sprite));
        for (int f = 0; f < s.frames; ++f) tiled[static_cast<size_t>(s.firstImage + f)] = true;
      }
    }
  return tiled;
}

ImageChunks PackImages() {
  ImageChunks c;
  AddSprites(c.set);
  AddFonts(c.set);
  AddTilesets(c.set);
  const std::vector<bool> tiled = TiledImages(c.set);
  const auto named = [](const auto& names, const std::string& name) {
    return std::find(std::begin(names), std::end(names), name) != std::end(names);
  };
  c.trims.resize(c.set.images.size());
  for (const ImageSet::Sprite& s : c.set.sprites)
    if (named(kTrimmedSprites, s.entry.name))
      for (int f = 0; f < s.frames; ++f) {
        const auto i = static_cast<size_t>(s.firstImage + f);
        c.trims[i] = TrimImage(c.set.images[i]);
      }
  // The list each image is packed in: 0 the first frame's, 1 the stars', 2 the rest.
  constexpr int kLists = 3;
  std::vector<int> listOf(c.set.images.size(), 2);
  for (const ImageSet::Sprite& s : c.set.sprites) {
    const int list = named(kFirstFrameSprites, s.entry.name) ? 0 : named(kStarfieldSprites, s.entry.name) ? 1 : 2;
    for (int f = 0; f < s.frames; ++f) listOf[static_cast<size_t>(s.firstImage + f)] = list;
  }
  // The lists' pages in list order, their page numbers following on.
  std::vector<const Canvas*> lists[kLists];
  std::vector<size_t> indices[kLists];
  std::vector<bool> tiledIn[kLists];
  for (size_t i = 0; i < c.set.images.size(); ++i) {
    lists[listOf[i]].push_back(&c.set.images[i]);
    indices[listOf[i]].push_back(i);
    tiledIn[listOf[i]].push_back(tiled[i]);
  }
  c.packed.places.resize(c.set.images.size());
  for (int list = 0; list < kLists; ++list) {
    // The stars are drawn scaled and filtered: a clear margin keeps their top and left edges, like
    // every other side, against transparent pixels rather than the page's clamped edge.
    PackedPages part = Pack(lists[list], kPageSize, kImageGap, list == 1 ? kImageGap : 0, tiledIn[list]);
    const int firstPage = static_cast<int>(c.packed.pages.size());
    for (size_t k = 0; k < part.places.size(); ++k) {
      Placement p = part.places[k];
      p.page += firstPage;
      c.packed.places[indices[list][k]] = p;
    }
    for (Canvas& page : part.pages) c.packed.pages.push_back(std::move(page));
  }
  return c;
}

void WriteImages(datafile::Writer& w, const ImageChunks& c, std::vector<datafile::Label>& entries) {
  std::vector<datafile::TPageEntry> records;
  for (size_t i = 0; i < c.set.images.size(); ++i) {
    const Placement& p = c.packed.places[i];
    datafile::TPageEntry e = datafile::WholeFrame(
        static_cast<int16_t>(p.page), static_cast<int16_t>(p.x), static_cast<int16_t>(p.y),
        static_cast<int16_t>(c.set.images[i].Width()), static_cast<int16_t>(c.set.images[i].Height()));
    const int scale = i < c.set.drawScales.size() ? c.set.drawScales[i] : 1;
    e.targetW = e.frameW = static_cast<int16_t>(e.sourceW * scale);
    e.targetH = e.frameH = static_cast<int16_t>(e.sourceH * scale);
    if (const std::optional<Trim>& t = c.trims[i]) {
      e.targetX = static_cast<int16_t>(t->x);
      e.targetY = static_cast<int16_t>(t->y);
      e.frameW = static_cast<int16_t>(t->frameW);
      e.frameH = static_cast<int16_t>(t->frameH);
    }
    records.push_back(e);
  }
  entries = datafile::WriteTexturePageEntries(w, records);
}

void WriteSprites(datafile::Writer& w, const ImageChunks& c, const std::vector<datafile::Label>& entries) {
  std::vector<std::optional<datafile::SpriteEntry>> sprites;
  for (const ImageSet::Sprite& s : c.set.sprites) {
    datafile::SpriteEntry e = s.entry;
    for (int f = 0; f < s.frames; ++f) e.frames.push_back(entries[static_cast<size_t>(s.firstImage + f)]);
    sprites.push_back(std::move(e));
  }
  WriteSprites(w, sprites);
}

void WriteBackgrounds(datafile::Writer& w, const ImageChunks& c, const std::vector<datafile::Label>& entries) {
  std::vector<std::optional<datafile::BackgroundEntry>> backgrounds;
  for (const ImageSet::Tileset& t : c.set.tilesets) {
    datafile::BackgroundEntry e = t.entry;
    e.pageEntry = entries[static_cast<size_t>(t.image)];
    backgrounds.push_back(std::move(e));
  }
  WriteBackgrounds(w, backgrounds);
}

void WriteFonts(datafile::Writer& w, const ImageChunks& c, const std::vector<datafile::Label>& entries) {
  std::vector<std::optional<datafile::FontEntry>> fonts;
  for (const ImageSet::Font& f : c.set.fonts) {
    datafile::FontEntry e = f.entry;
    e.pageEntry = entries[static_cast<size_t>(f.image)];
    fonts.push_back(std::move(e));
  }
  WriteFonts(w, fonts);
}

// One texture group holding everything.
void WriteTextureGroups(datafile::Writer& w, const ImageChunks& c) {
  datafile::TextureGroup group;
  group.name = "Default";
  for (size_t i = 0; i < c.packed.pages.size(); ++i) group.pages.push_back(static_cast<int32_t>(i));
  for (size_t i = 0; i < c.set.sprites.size(); ++i) group.sprites.push_back(static_cast<int32_t>(i));
  for (size_t i = 0; i < c.set.fonts.size(); ++i) group.fonts.push_back(static_cast<int32_t>(i));
  for (size_t i = 0; i < c.set.tilesets.size(); ++i) group.tilesets.push_back(static_cast<int32_t>(i));
  WriteTextureGroupInfo(w, {group});
}

void WriteTextures(datafile::Writer& w, const ImageChunks& c) {
  std::vector<datafile::TexturePage> pages;
  for (const Canvas& page : c.packed.pages) pages.push_back({0, 0, EncodePng(page)});
  WriteTextures(w, pages);
}

// One data file: every chunk the same in the game's file and the demo's but the rooms.
datafile::Bytes BuildDataFile(const AudioAssets& audio, const ImageChunks& images, const RoomSet& rooms) {
  std::vector<datafile::Label> entries;
  datafile::Writer w;
  WriteHeader(w, rooms);
  WriteOptions(w);
  WriteSounds(w, audio.sounds);
  WriteAudioGroups(w, audio.groups);
  // The page entries first: the sprite, background and font records refer to them.
  WriteImages(w, images, entries);
  WriteSprites(w, images, entries);
  WriteBackgrounds(w, images, entries);
  WriteScripts(w);
  WriteShaders(w, Shaders());
  WriteFonts(w, images, entries);
  WriteObjects(w, Objects());
  WriteRooms(w, rooms.rooms);
  WriteTextureGroups(w, images);
  WriteTextures(w, images);
  // Group 0 holds no sound: every sound lives in its group's file.
  WriteAudioWaves(w, audio.blobs[0]);
  return w.Finish();
}

}  // namespace

GameFiles BuildGameFiles() {
  GameFiles files;
  AudioAssets audio = BuildAudio();
  ImageChunks images = PackImages();
  files.game = BuildDataFile(audio, images, {Rooms(), RoomOrder(), LastInstanceId()});
  files.parallaxDemo = BuildDataFile(audio, images, {DemoRooms(), DemoRoomOrder(), DemoLastInstanceId()});
  for (size_t g = 1; g < audio.blobs.size(); ++g)
    files.groups.emplace_back("audiogroup" + std::to_string(g) + ".dat", datafile::AudioGroupFile(audio.blobs[g]));
  return files;
}

}  // namespace game_assets
