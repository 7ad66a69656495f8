// The records of the ROOM chunk as they lie in the data file: little-endian 32-bit words, every
// reference a u32 offset from the start of the file (0 meaning none). The chunk is read in place;
// the reader checks every offset and count against the loaded file before it follows it
// (RoomLoad.cpp, LayerBuild.cpp).
//
// ROOM chunk: u32 count, then count offsets of QZRoom records (0: empty room index).
// A list inside a record: u32 count, then count offsets of the list's records.
#pragma once

#include <cstdint>

#include "draw/ViewRecord.h"  // QZRoomView, which cameras are made from

struct QZRoom {
  uint32_t name;          // text
  uint32_t caption;       // text
  int32_t width;
  int32_t height;
  int32_t speed;
  int32_t persistent;
  uint32_t colour;        // 0xBBGGRR
  int32_t showColour;
  int32_t creationCode;   // code id, -1 none
  uint32_t flags;         // bit 0 views, bit 1 clear view background, bit 2 keep the display buffer;
                          // bits 16-31 record format version
  uint32_t backgrounds;   // list of QZRoomBackground
  uint32_t views;         // list of QZRoomView
  uint32_t instances;     // list of QZRoomInstance
  uint32_t tiles;         // list of QZRoomTile
  int32_t physicsWorld;   // read from data version 6 on
  int32_t unused[4];
  float physicsGravityX;
  float physicsGravityY;
  float physicsPixToMeters;
  uint32_t layers;        // QZRoomLayers, format version 2 on
  uint32_t sequences;     // QZRoomSequences, format version 3 on
};
static_assert(sizeof(QZRoom) == 96, "QZRoom is a 96-byte record");

// The record size a flags word implies (the layer and sequence words exist only in the newer
// formats).
inline uint32_t QZRoom_RecordSize(uint32_t flags) {
  int32_t f = static_cast<int32_t>(flags);
  return f > 0x2FFFF ? 96u : (f > 0x1FFFF ? 92u : 88u);
}

struct QZRoomBackground {
  int32_t visible;
  int32_t foreground;
  int32_t index;
  int32_t x;
  int32_t y;
  int32_t htiled;
  int32_t vtiled;
  int32_t hspeed;
  int32_t vspeed;
  int32_t stretch;
};
static_assert(sizeof(QZRoomBackground) == 40, "QZRoomBackground is 10 words");

struct QZRoomInstance {
  int32_t x;
  int32_t y;
  int32_t object;       // negative: inert record
  int32_t id;
  int32_t creationCode;  // code id in the file; replaced at load by a code-entry index
  float scaleX;
  float scaleY;
  float imageSpeed;
  int32_t imageIndex;
  uint32_t colour;       // blend in bits 0-23, alpha 0-255 in bits 24-31
  float rotation;        // degrees
  int32_t preCreateCode;  // as creationCode
};
static_assert(sizeof(QZRoomInstance) == 48, "QZRoomInstance is a 48-byte record");

struct QZRoomTile {
  int32_t x;
  int32_t y;
  int32_t index;  // background
  int32_t xo;
  int32_t yo;
  int32_t w;
  int32_t h;
  int32_t depth;
  int32_t id;
  float xscale;
  float yscale;
  uint32_t colour;
};
static_assert(sizeof(QZRoomTile) == 48, "QZRoomTile is a 48-byte record");

// The layer list of a room record: int32 count, then count offsets of layer records (the layer
// record format is in LayerBuild.cpp).
struct QZRoomLayers {
  int32_t count;
  uint32_t offsets[1];
};

// The sequence list of a room record: int32 count, then count int32 sequence ids.
struct QZRoomSequences {
  int32_t count;
  int32_t ids[1];
};
