// The vector data of a vector sprite, as a SPRT record's vector kind data carries it after its
// page entries and as a ".qzs" file holds it: a dictionary of triangulated shapes and bitmaps, a
// timeline of frames placing them, and run-length collision masks. All words little-endian;
// coordinates in twips; 16-bit indices stored one per word.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "datafile/DataFileWriter.h"

namespace datafile {

using VectorMatrix = std::array<float, 6>;  // a, b, c, d, e, f: (x a + y b + c, x d + y e + f)
constexpr VectorMatrix kVectorIdentity{1, 0, 0, 0, 1, 0};

struct VectorFill {
  int32_t kind = 1;  // 1 solid, 2 gradient, 3 bitmap, anything else: no fill style
  uint32_t colour = 0;  // solid: byte 0 red .. byte 3 alpha
  int32_t gradientKind = 0;  // 0 linear, 1 radial
  int32_t pageIndex = -1;  // gradient page entry (written from version 8 on)
  VectorMatrix matrix = kVectorIdentity;  // gradient or bitmap matrix
  std::vector<std::pair<int32_t, uint32_t>> records;  // gradient (position, colour)
  int32_t mode = 0;  // bitmap: odd clamps, even repeats
  int32_t bitmapId = 0;
};

// Points are (x, y) pairs; edges and fringe edges index pairs, triangles index triples. Fringe
// counts are written from version 5 (fill) and 6 (line) on.
struct VectorMesh {
  int32_t word0 = 0;
  int32_t fillStyle = -1;
  int32_t lineStyle = -1;
  std::vector<float> vertices;
  std::vector<uint16_t> edges;
  std::vector<uint16_t> triangles;
  std::vector<float> lineVertices;
  std::vector<uint16_t> lineTriangles;
  std::vector<uint16_t> fringeEdges;
  std::vector<float> fringeVectors;
  std::vector<uint16_t> lineFringeEdges;
  std::vector<float> lineFringeVectors;
};

struct VectorSubShape {
  std::vector<VectorFill> fills;
  std::vector<uint32_t> lineColours;
  std::vector<VectorMesh> meshes;
};

struct VectorItem {
  int32_t kind = 1;  // 1 shape, 2 bitmap, anything else: kind and id only
  int32_t id = 0;
  std::array<int32_t, 4> bounds{};
  std::vector<VectorSubShape> subShapes;
  // Bitmap: its type, size and either its page entry (version 8 on) or its data, alpha and
  // palette bytes.
  int32_t bitmapType = 6;
  int32_t width = 0, height = 0;
  int32_t pageIndex = -1;
  Bytes data, alpha, palette;
};

struct VectorObject {
  int32_t placed = 1;
  int32_t item = 0;  // dictionary index
  int32_t depth = 1;
  int32_t clipDepth = 0;
  std::array<int32_t, 4> multiply{256, 256, 256, 256};
  std::array<int32_t, 4> add{};
  std::array<float, 4> bounds{};  // twips: x min, x max, y min, y max
  VectorMatrix matrix = kVectorIdentity;
};

struct VectorFrame {
  std::vector<VectorObject> objects;
  std::array<float, 4> bounds{};  // twips
};

struct VectorData {
  int32_t version = 6;  // 4 with no JPEG tables writes the short header (no version word)
  Bytes jpegTables;
  std::vector<VectorItem> items;
  int32_t timelineWord0 = 0;
  std::array<float, 4> bounds{};  // twips: x min, x max, y min, y max
  int32_t maskWidth = 0, maskHeight = 0;
  std::vector<Bytes> masks;  // run bytes (RunLengthMask)
  std::vector<VectorFrame> frames;
};

Bytes WriteVectorData(const VectorData& data);

// Run bytes of a mask given as one byte per pixel (non-zero solid): each byte is a run of
// (low 7 bits + 1) pixels of the value in bit 7.
Bytes RunLengthMask(const std::vector<uint8_t>& solid);

}  // namespace datafile
