// The room chunk ("ROOM"): one record per room slot with its size, speed, colour, creation code,
// flags, background and view slots, instance and tile creation records, physics settings, and,
// from record format 2 on, its layer list (layers of every type with their effect descriptions and
// payloads) and from format 3 on its sequence list.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "datafile/DataFileWriter.h"

namespace datafile {

struct RoomBackground {
  bool visible = false;
  bool foreground = false;
  int32_t index = -1;
  int32_t x = 0;
  int32_t y = 0;
  bool htiled = true;
  bool vtiled = true;
  int32_t hspeed = 0;
  int32_t vspeed = 0;
  bool stretch = false;
};

struct RoomView {
  bool enabled = false;
  int32_t viewX = 0, viewY = 0, viewW = 640, viewH = 480;
  int32_t portX = 0, portY = 0, portW = 640, portH = 480;
  int32_t hborder = 32, vborder = 32;
  int32_t hspeed = -1, vspeed = -1;
  int32_t follow = -1;
};

struct RoomInstance {
  int32_t x = 0;
  int32_t y = 0;
  int32_t object = 0;
  int32_t id = 0;
  int32_t creationCode = -1;
  float scaleX = 1.0f;
  float scaleY = 1.0f;
  float imageSpeed = 1.0f;
  int32_t imageIndex = 0;
  uint32_t colour = 0xFFFFFFFF;
  float rotation = 0.0f;
  int32_t preCreateCode = -1;
};

// A legacy tile: a room tile record, or a tile record of an assets layer (same 48-byte layout).
struct RoomTile {
  int32_t x = 0;
  int32_t y = 0;
  int32_t index = 0;
  int32_t xo = 0;
  int32_t yo = 0;
  int32_t w = 16;
  int32_t h = 16;
  int32_t depth = 0;
  int32_t id = 0;
  float xscale = 1.0f;
  float yscale = 1.0f;
  uint32_t colour = 0xFFFFFFFF;
};

struct EffectParam {
  int32_t fileType = 0;  // 0 float, 1 colour, 2 text
  std::string name;
  std::optional<std::string> value;  // none writes a null value reference
};

// A sprite or sequence record of an assets layer (the same 44-byte layout).
struct LayerAsset {
  std::string name;
  int32_t index = 0;  // sprite or sequence
  int32_t x = 0;
  int32_t y = 0;
  float xscale = 1.0f;
  float yscale = 1.0f;
  uint32_t colour = 0xFFFFFFFF;
  float speed = 1.0f;  // animation speed / speed scale
  int32_t speedType = 0;
  float position = 0.0f;  // image index / head position
  float rotation = 0.0f;
};

struct LayerBackground {
  bool visible = true;
  bool foreground = false;
  int32_t sprite = -1;
  bool htiled = false;
  bool vtiled = false;
  bool stretch = false;
  uint32_t colour = 0xFFFFFFFF;
  float imageIndex = 0.0f;
  float imageSpeed = 1.0f;
  int32_t speedType = 0;
};

enum LayerType : int32_t {
  kLayerBackground = 1,
  kLayerInstances = 2,
  kLayerAssets = 3,
  kLayerTilemap = 4,
  kLayerEffect = 6,
};

struct RoomLayer {
  std::optional<std::string> name;
  int32_t id = 0;
  int32_t type = kLayerInstances;
  int32_t depth = 0;
  float xoffset = 0.0f, yoffset = 0.0f;
  float hspeed = 0.0f, vspeed = 0.0f;
  bool visible = true;
  bool effectEnabled = true;
  std::optional<std::string> effectType;
  std::vector<EffectParam> effectParams;
  // Type 1.
  LayerBackground background;
  // Type 2.
  std::vector<int32_t> instances;
  // Type 3: a list that is absent writes a null list reference.
  std::optional<std::vector<RoomTile>> tiles;
  std::optional<std::vector<LayerAsset>> sprites;
  std::optional<std::vector<LayerAsset>> sequences;
  // Type 4.
  int32_t tileset = -1;
  int32_t mapWidth = 0;
  int32_t mapHeight = 0;
  std::vector<uint32_t> cells;  // mapWidth x mapHeight, row by row
};

struct RoomEntry {
  std::string name;
  std::string caption;
  int32_t width = 640;
  int32_t height = 480;
  int32_t speed = 30;
  bool persistent = false;
  uint32_t colour = 0xC0C0C0;
  bool showColour = true;
  int32_t creationCode = -1;
  // Bits 0-2 of the flags word; the record format (bits 16-31) follows from the lists given:
  // 1 without layers, 2 with layers, 3 with sequences too, unless formatVersion overrides it (the
  // lists given are written all the same).
  uint32_t viewFlags = 0;
  std::optional<uint32_t> formatVersion;
  std::vector<RoomBackground> backgrounds;
  std::vector<RoomView> views;
  std::vector<RoomInstance> instances;
  std::vector<RoomTile> tiles;
  bool physicsWorld = false;
  float gravityX = 0.0f;
  float gravityY = 10.0f;
  float pixToMeters = 0.1f;
  std::optional<std::vector<RoomLayer>> layers;
  std::optional<std::vector<int32_t>> sequences;
};

// Writes "ROOM": count, then one record offset per slot (a missing entry writes 0).
void WriteRooms(Writer& w, const std::vector<std::optional<RoomEntry>>& rooms);

// The record offsets of the rooms in a finished file's ROOM chunk (0 for an empty slot); empty
// when the file has no ROOM chunk.
std::vector<uint32_t> RoomRecordOffsets(const Bytes& file);

}  // namespace datafile
