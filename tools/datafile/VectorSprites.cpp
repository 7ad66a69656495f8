// Writer of vector sprite data; see VectorSprites.h.
#include "datafile/VectorSprites.h"

#include <cstring>

namespace datafile {

namespace {

// Vector data are a block of their own, not a chunk of the container: plain little-endian words.
struct Out {
  Bytes bytes;
  void U32(uint32_t v) {
    // Low byte first: 0x01020304 appends 04 03 02 01.
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void F32(float f) {
    uint32_t v;
    // memcpy copies the float's bit pattern without type-punning through a pointer cast.
    std::memcpy(&v, &f, 4);
    U32(v);
  }
  void Raw(const Bytes& b) { bytes.insert(bytes.end(), b.begin(), b.end()); }
  void Zeros(size_t n) { bytes.insert(bytes.end(), n, 0); }
  // Pads to a multiple of a: with a = 4, size 6 adds (4 - 2) % 4 = 2 zeros, and size 8 adds (4 -
  // 0) % 4 = 0.
  void Align(size_t a) { Zeros((a - bytes.size() % a) % a); }
};

void Matrix(Out& w, const VectorMatrix& m) {
  for (float f : m) w.F32(f);
  // A matrix takes six floats plus 12 zero bytes, 36 bytes in all.
  w.Zeros(12);  // three unused words
}

void Floats(Out& w, const std::vector<float>& v) {
  for (float f : v) w.F32(f);
}

void Indices(Out& w, const std::vector<uint16_t>& v) {
  // Each 16-bit index is widened to a full word.
  for (uint16_t i : v) w.U32(i);
}

void Fill(Out& w, const VectorFill& f, int32_t version) {
  w.I32(f.kind);
  // Kinds other than 1, 2 and 3 write only the kind word.
  if (f.kind == 1) {
    w.U32(f.colour);
  } else if (f.kind == 2) {
    w.I32(f.gradientKind);
    // From version 8 on, a gradient carries its page index before its matrix.
    if (version >= 8) w.I32(f.pageIndex);
    Matrix(w, f.matrix);
    w.U32(static_cast<uint32_t>(f.records.size()));
    for (const auto& [position, colour] : f.records) {
      w.I32(position);
      w.U32(colour);
    }
  } else if (f.kind == 3) {
    w.I32(f.mode);
    w.I32(f.bitmapId);
    Matrix(w, f.matrix);
  }
}

void Mesh(Out& w, const VectorMesh& m, int32_t version) {
  // The counts are of points or tuples, not of floats: 6 vertex floats count as 3 points, and 9
  // triangle indices as 3 triangles.
  auto count = [&w](size_t n) { w.U32(static_cast<uint32_t>(n)); };
  w.I32(m.word0);
  w.I32(m.fillStyle);
  w.I32(m.lineStyle);
  count(m.vertices.size() / 2);
  count(m.edges.size() / 2);
  count(m.triangles.size() / 3);
  count(m.lineVertices.size() / 2);
  count(m.lineTriangles.size() / 3);
  // The fringe counts here and the fringe arrays below use the same version tests, so counts and
  // data stay in step.
  if (version >= 5) {
    count(m.fringeEdges.size() / 2);
    count(m.fringeVectors.size() / 2);
  }
  if (version >= 6) {
    count(m.lineFringeEdges.size() / 2);
    count(m.lineFringeVectors.size() / 2);
  }
  // All counts come before all arrays, in the same order as the counts.
  Floats(w, m.vertices);
  Indices(w, m.edges);
  Indices(w, m.triangles);
  Floats(w, m.lineVertices);
  Indices(w, m.lineTriangles);
  if (version >= 5) {
    Indices(w, m.fringeEdges);
    Floats(w, m.fringeVectors);
  }
  if (version >= 6) {
    Indices(w, m.lineFringeEdges);
    Floats(w, m.lineFringeVectors);
  }
}

void Item(Out& w, const VectorItem& item, int32_t version) {
  w.I32(item.kind);
  w.I32(item.id);
  if (item.kind == 1) {
    // A shape writes its bounds and sub-shape count, then for each sub-shape three counts followed
    // by its fills, line colours and meshes.
    for (int32_t b : item.bounds) w.I32(b);
    w.U32(static_cast<uint32_t>(item.subShapes.size()));
    for (const VectorSubShape& s : item.subShapes) {
      w.U32(static_cast<uint32_t>(s.fills.size()));
      w.U32(static_cast<uint32_t>(s.lineColours.size()));
      w.U32(static_cast<uint32_t>(s.meshes.size()));
      for (const VectorFill& f : s.fills) Fill(w, f, version);
      for (uint32_t c : s.lineColours) w.U32(c);
      for (const VectorMesh& m : s.meshes) Mesh(w, m, version);
    }
  } else if (item.kind == 2) {
    w.I32(item.bitmapType);
    w.I32(item.width);
    w.I32(item.height);
    // From version 8 on, a bitmap names only its page entry; older versions write three sizes and
    // the raw bytes, padded to 4.
    if (version >= 8) {
      w.I32(item.pageIndex);
    } else {
      w.U32(static_cast<uint32_t>(item.data.size()));
      w.U32(static_cast<uint32_t>(item.alpha.size()));
      w.U32(static_cast<uint32_t>(item.palette.size()));
      w.Raw(item.data);
      w.Raw(item.alpha);
      w.Raw(item.palette);
      w.Align(4);
    }
  }
}

}  // namespace

Bytes WriteVectorData(const VectorData& d) {
  Out w;
  // Version 4 with no tables writes one zero word. Otherwise the table size is written with bit 31
  // set, then the version; 10 table bytes at version 6 give 0x8000000A and then 6.
  if (d.version == 4 && d.jpegTables.empty()) {
    w.U32(0);
  } else {
    w.U32(0x80000000u | static_cast<uint32_t>(d.jpegTables.size()));
    w.I32(d.version);
  }
  w.Raw(d.jpegTables);
  // Padding after the tables keeps the item words aligned.
  w.Align(4);
  w.U32(static_cast<uint32_t>(d.items.size()));
  for (const VectorItem& item : d.items) Item(w, item, d.version);
  w.I32(d.timelineWord0);
  // The frame count is written here, ahead of the bounds and mask fields, while the frames
  // themselves follow after the mask size.
  w.U32(static_cast<uint32_t>(d.frames.size()));
  for (float b : d.bounds) w.F32(b);
  w.U32(static_cast<uint32_t>(d.masks.size()));
  w.I32(d.maskWidth);
  w.I32(d.maskHeight);
  for (const VectorFrame& f : d.frames) {
    w.U32(static_cast<uint32_t>(f.objects.size()));
    for (float b : f.bounds) w.F32(b);
    for (const VectorObject& o : f.objects) {
      w.I32(o.placed);
      w.I32(o.item);
      w.I32(o.depth);
      w.I32(o.clipDepth);
      // The colour transform is four multiply words, then four add words.
      for (int32_t v : o.multiply) w.I32(v);
      for (int32_t v : o.add) w.I32(v);
      for (float b : o.bounds) w.F32(b);
      Matrix(w, o.matrix);
    }
  }
  // The masks come last, each with its length word and padded to 4.
  for (const Bytes& m : d.masks) {
    w.U32(static_cast<uint32_t>(m.size()));
    w.Raw(m);
    w.Align(4);
  }
  return w.bytes;
}

Bytes RunLengthMask(const std::vector<uint8_t>& solid) {
  Bytes runs;
  for (size_t i = 0; i < solid.size();) {
    const uint8_t value = solid[i] != 0 ? 1 : 0;
    size_t n = 1;
    while (n < 128 && i + n < solid.size() && (solid[i + n] != 0 ? 1 : 0) == value) ++n;
    // Five solid pixels give (1 << 7) | 4 = 0x84; 128 empty pixels give 0x7F, and a 129th would
    // start a new run.
    runs.push_back(static_cast<uint8_t>((value << 7) | (n - 1)));
    i += n;
  }
  return runs;
}

}  // namespace datafile
