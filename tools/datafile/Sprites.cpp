// Writer of the sprite chunk; see Sprites.h.
#include "datafile/Sprites.h"

#include "datafile/SlotRecords.h"
#include "datafile/TexturePageEntries.h"
#include "skeleton/SkeletonScramble.h"

namespace datafile {

namespace {

// countWord is false in the classic layout, whose frame count was already written at +56 or +60. A
// frame label with a negative id writes a null reference. The masks go back to back, and the
// padding to 4 comes after the last of them.
void WriteFrameList(Writer& w, const SpriteEntry& s, bool countWord) {
  if (countWord) w.U32(static_cast<uint32_t>(s.frames.size()));
  for (Label frame : s.frames) PageEntryRef(w, frame);
  w.U32(static_cast<uint32_t>(s.masks.size()));
  for (const Bytes& mask : s.masks) w.Raw(mask);
  w.Align(4);
}

void WriteKindData(Writer& w, const SpriteEntry& s) {
  // Kind 1 is vector and kind 2 is skeleton; any other kind writes the bitmap frame list with its
  // own count word.
  if (s.kind == 1) {
    w.I32(s.vector.version);
    // Only block versions above 7 carry the page-entry list, so version 7 writes its version word
    // and then the data directly.
    if (s.vector.version > 7) {
      w.U32(static_cast<uint32_t>(s.vector.pages.size()));
      for (Label page : s.vector.pages) PageEntryRef(w, page);
    }
    w.Raw(s.vector.data);
    w.Align(4);
  } else if (s.kind == 2) {
    const SpriteSkeleton& k = s.skeleton;
    w.U32(k.layoutVersion);
    w.U32(0);  // not read
    w.U32(static_cast<uint32_t>(k.json.size()));
    w.U32(static_cast<uint32_t>(k.atlas.size()));
    // Layouts 0 and 1 describe one image by its byte size and page size. Later layouts give only
    // the number of SkeletonTextureRecord records that follow the texts.
    if (k.layoutVersion <= 1) {
      w.U32(static_cast<uint32_t>(k.textures.size()));
      w.U32(k.pageWidth);
      w.U32(k.pageHeight);
    } else {
      w.U32(k.textureCount);
    }
    // The texts are scrambled in copies, so the entry itself is left as given; the lengths written
    // above still match because the copies keep their size.
    std::string json = k.json, atlas = k.atlas;
    if (k.scramble) {
      SkeletonScramble(reinterpret_cast<uint8_t*>(json.data()), json.size(), kSkeletonScrambleSeed, false);
      SkeletonScramble(reinterpret_cast<uint8_t*>(atlas.data()), atlas.size(), kSkeletonScrambleSeed, false);
    }
    w.Raw(json.data(), json.size());
    w.Raw(atlas.data(), atlas.size());
    w.Raw(k.textures);
    w.Align(4);
  } else {
    WriteFrameList(w, s, true);
  }
}

void WriteRecord(Writer& w, const SpriteEntry& s, bool newerRuntime) {
  w.StringRef(s.name);
  w.I32(s.width);
  w.I32(s.height);
  w.I32(s.boxLeft);    // 12
  w.I32(s.boxRight);
  w.I32(s.boxBottom);
  w.I32(s.boxTop);     // 24
  // Each switch is written as a 0 or 1 word.
  w.I32(s.transparent ? 1 : 0);
  w.I32(s.smooth ? 1 : 0);
  w.I32(s.preload ? 1 : 0);
  w.I32(s.boxMode);    // 40
  w.I32(s.collisionKind);
  w.I32(s.originX);
  w.I32(s.originY);    // 52
  if (!s.extended) {
    // Classic layout: with frameCountAt60 it writes 0 at +56 and the count at +60, otherwise the
    // count at +56. The frame list then follows without a count of its own.
    if (s.frameCountAt60) {
      w.I32(0);
      w.I32(static_cast<int32_t>(s.frames.size()));
    } else {
      w.I32(static_cast<int32_t>(s.frames.size()));
    }
    WriteFrameList(w, s, false);
    return;
  }
  // The -1 at +56 is what marks the extended layout.
  w.I32(-1);           // 56
  w.I32(s.version);    // 60
  w.I32(s.kind);       // 64
  // The labels are made up front so their references can be written now and bound after the kind
  // data.
  Label sequence = w.NewLabel();
  Label nineSlice = w.NewLabel();
  // Older-runtime records skip speed and both references, so their kind data follow the kind at
  // +64.
  if (newerRuntime) {
    w.F32(s.speed);    // 68
    w.I32(s.speedType);
    if (s.version >= 2) {
      if (s.sequence || s.sequenceRecord)
        w.Ref(sequence);
      else
        w.NullRef();
    }
    if (s.version >= 3) {
      if (s.nineSlice)
        w.Ref(nineSlice);
      else
        w.NullRef();
    }
  }
  WriteKindData(w, s);
  // This test must match the one that wrote the sequence reference above; otherwise a referenced
  // label is left unbound.
  if (newerRuntime && s.version >= 2 && (s.sequence || s.sequenceRecord)) {
    w.Bind(sequence);
    // The record sits after this leading word, so the reference points 4 bytes before the record;
    // sequenceRecord wins when both forms are set.
    w.U32(1);  // the record starts 4 bytes on
    if (s.sequenceRecord)
      WriteSequenceRecord(w, *s.sequenceRecord);
    else
      w.Raw(*s.sequence);
    w.Align(4);
  }
  if (newerRuntime && s.version >= 3 && s.nineSlice) {
    const SpriteNineSlice& n = *s.nineSlice;
    w.Bind(nineSlice);
    w.I32(n.left);
    w.I32(n.top);
    w.I32(n.right);
    w.I32(n.bottom);
    w.I32(n.enabled ? 1 : 0);
    // The five tile modes follow in the order left, top, right, bottom, centre.
    for (int32_t mode : n.tileModes) w.I32(mode);
  }
}

}  // namespace

Bytes SkeletonTextureRecord(uint32_t width, uint32_t height, const Bytes& image) {
  Bytes record;
  for (uint32_t word : {width, height, static_cast<uint32_t>(image.size())})
    for (int i = 0; i < 4; ++i) record.push_back(static_cast<uint8_t>(word >> (8 * i)));
  record.insert(record.end(), image.begin(), image.end());
  return record;
}

Bytes PackMask(int width, int height, const std::vector<uint8_t>& solid) {
  // The stride rounds the width up to whole bytes, so a width of 10 gives (10 + 7) / 8 = 2 bytes
  // per row.
  const size_t stride = static_cast<size_t>(width + 7) / 8;
  Bytes packed(stride * static_cast<size_t>(height), 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (solid[static_cast<size_t>(y * width + x)])
        packed[static_cast<size_t>(y) * stride + static_cast<size_t>(x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
  return packed;
}

void WriteSprites(Writer& w, const std::vector<std::optional<SpriteEntry>>& sprites, bool newerRuntime) {
  w.BeginChunk("SPRT");
  // Each filled slot becomes one WriteRecord call, with the runtime switch passed through.
  WriteSlotRecords(w, sprites, [&](const auto& s) { WriteRecord(w, s, newerRuntime); });
  w.EndChunk();
}

}  // namespace datafile
