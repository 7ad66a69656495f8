// Writer of the room chunk; see Rooms.h.
#include "datafile/Rooms.h"

#include <cstring>

#include "datafile/SlotRecords.h"

namespace datafile {

namespace {

// An absent string writes a null reference, while a present but empty one still gets a string
// reference.
void OptionalString(Writer& w, const std::optional<std::string>& text) {
  if (text) w.StringRef(*text);
  else w.NullRef();
}

void WriteTile(Writer& w, const RoomTile& t) {
  w.I32(t.x);
  w.I32(t.y);
  w.I32(t.index);
  w.I32(t.xo);
  w.I32(t.yo);
  w.I32(t.w);
  w.I32(t.h);
  w.I32(t.depth);
  w.I32(t.id);
  w.F32(t.xscale);
  w.F32(t.yscale);
  w.U32(t.colour);
}

void WriteAsset(Writer& w, const LayerAsset& a) {
  w.StringRef(a.name);
  w.I32(a.index);
  w.I32(a.x);
  w.I32(a.y);
  w.F32(a.xscale);
  w.F32(a.yscale);
  w.U32(a.colour);
  w.F32(a.speed);
  w.I32(a.speedType);
  w.F32(a.position);
  w.F32(a.rotation);
}

// A list: a reference now to count + count record references written later by writeRecord.
template <typename T, typename F>
void DeferredList(Writer& w, const std::vector<T>& items, Label at, F writeRecord) {
  // The label is bound before RefList so that the reference written earlier points at the count
  // word.
  w.Bind(at);
  std::vector<Label> records = w.RefList(items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    w.Bind(records[i]);
    writeRecord(items[i]);
  }
}

// The label is only assigned when the list is present; otherwise it stays unbound, and callers
// must skip DeferredList for that list.
template <typename T>
void OptionalListRef(Writer& w, const std::optional<std::vector<T>>& list, Label& label) {
  if (list) {
    label = w.NewLabel();
    w.Ref(label);
  } else {
    w.NullRef();
  }
}

void WriteLayer(Writer& w, const RoomLayer& l) {
  OptionalString(w, l.name);
  w.I32(l.id);
  w.I32(l.type);
  w.I32(l.depth);
  w.F32(l.xoffset);
  w.F32(l.yoffset);
  w.F32(l.hspeed);
  w.F32(l.vspeed);
  w.I32(l.visible ? 1 : 0);
  w.I32(l.effectEnabled ? 1 : 0);
  OptionalString(w, l.effectType);
  w.I32(static_cast<int32_t>(l.effectParams.size()));
  for (const EffectParam& p : l.effectParams) {
    w.I32(p.fileType);
    w.StringRef(p.name);
    OptionalString(w, p.value);
  }
  // Each layer type has its own payload after the common fields; effect layers (type 6) and
  // unknown types write nothing more.
  switch (l.type) {
    case kLayerBackground: {
      const LayerBackground& b = l.background;
      w.I32(b.visible ? 1 : 0);
      w.I32(b.foreground ? 1 : 0);
      w.I32(b.sprite);
      w.I32(b.htiled ? 1 : 0);
      w.I32(b.vtiled ? 1 : 0);
      w.I32(b.stretch ? 1 : 0);
      w.U32(b.colour);
      w.F32(b.imageIndex);
      w.F32(b.imageSpeed);
      w.I32(b.speedType);
      break;
    }
    case kLayerInstances:
      w.I32(static_cast<int32_t>(l.instances.size()));
      for (int32_t id : l.instances) w.I32(id);
      break;
    case kLayerAssets: {
      // All three references are written before any list body, and the bodies follow in the same
      // order: tiles, sprites, sequences.
      Label tiles, sprites, sequences;
      OptionalListRef(w, l.tiles, tiles);
      OptionalListRef(w, l.sprites, sprites);
      OptionalListRef(w, l.sequences, sequences);
      if (l.tiles) DeferredList(w, *l.tiles, tiles, [&](const RoomTile& t) { WriteTile(w, t); });
      if (l.sprites) DeferredList(w, *l.sprites, sprites, [&](const LayerAsset& a) { WriteAsset(w, a); });
      if (l.sequences) DeferredList(w, *l.sequences, sequences, [&](const LayerAsset& a) { WriteAsset(w, a); });
      break;
    }
    case kLayerTilemap:
      w.I32(l.tileset);
      w.I32(l.mapWidth);
      w.I32(l.mapHeight);
      // Only the cells are written; their count is taken from the vector and is not checked
      // against mapWidth times mapHeight.
      for (uint32_t cell : l.cells) w.U32(cell);
      break;
    default:
      break;
  }
}

void WriteRecord(Writer& w, const RoomEntry& r) {
  // Without an override, sequences give format 3 even without layers, layers alone give 2, and
  // neither gives 1.
  uint32_t format = r.formatVersion ? *r.formatVersion : (r.sequences ? 3u : (r.layers ? 2u : 1u));
  w.StringRef(r.name);
  w.StringRef(r.caption);
  w.I32(r.width);
  w.I32(r.height);
  w.I32(r.speed);
  w.I32(r.persistent ? 1 : 0);
  w.U32(r.colour);
  w.I32(r.showColour ? 1 : 0);
  w.I32(r.creationCode);
  // The format goes in the top 16 bits and the view flags in the low 16, so format 2 with flags 5
  // writes 0x00020005.
  w.U32((format << 16) | (r.viewFlags & 0xFFFF));
  // These four references sit in the fixed part of the record; the lists they point to are written
  // after all fixed fields, by the DeferredList calls below.
  Label backgrounds = w.NewLabel(), views = w.NewLabel(), instances = w.NewLabel(), tiles = w.NewLabel();
  w.Ref(backgrounds);
  w.Ref(views);
  w.Ref(instances);
  w.Ref(tiles);
  w.I32(r.physicsWorld ? 1 : 0);
  w.Zeros(16);
  w.F32(r.gravityX);
  w.F32(r.gravityY);
  w.F32(r.pixToMeters);
  // The layer and sequence words follow when the format has them or a list is given (so that a
  // file can hold lists its format says are absent).
  bool layerWord = format >= 2 || r.layers || r.sequences;
  // The layer word is written whenever the sequence word is, so with formatVersion 1 and a
  // sequence list both words still appear, in layer then sequence order.
  bool sequenceWord = format >= 3 || r.sequences;
  Label layers, sequences;
  // With the layer word required but no layers given, a null reference is written and the layer
  // list body is skipped below.
  if (layerWord) OptionalListRef(w, r.layers, layers);
  if (sequenceWord) OptionalListRef(w, r.sequences, sequences);

  DeferredList(w, r.backgrounds, backgrounds, [&](const RoomBackground& b) {
    w.I32(b.visible ? 1 : 0);
    w.I32(b.foreground ? 1 : 0);
    w.I32(b.index);
    w.I32(b.x);
    w.I32(b.y);
    w.I32(b.htiled ? 1 : 0);
    w.I32(b.vtiled ? 1 : 0);
    w.I32(b.hspeed);
    w.I32(b.vspeed);
    w.I32(b.stretch ? 1 : 0);
  });
  DeferredList(w, r.views, views, [&](const RoomView& v) {
    for (int32_t word : {v.enabled ? 1 : 0, v.viewX, v.viewY, v.viewW, v.viewH, v.portX, v.portY, v.portW, v.portH,
                         v.hborder, v.vborder, v.hspeed, v.vspeed, v.follow})
      w.I32(word);
  });
  DeferredList(w, r.instances, instances, [&](const RoomInstance& i) {
    w.I32(i.x);
    w.I32(i.y);
    w.I32(i.object);
    w.I32(i.id);
    w.I32(i.creationCode);
    w.F32(i.scaleX);
    w.F32(i.scaleY);
    w.F32(i.imageSpeed);
    w.I32(i.imageIndex);
    w.U32(i.colour);
    w.F32(i.rotation);
    w.I32(i.preCreateCode);
  });
  DeferredList(w, r.tiles, tiles, [&](const RoomTile& t) { WriteTile(w, t); });
  // Layer records are written after the background, view, instance and tile lists, and their own
  // asset lists are nested inside each layer record.
  if (r.layers) DeferredList(w, *r.layers, layers, [&](const RoomLayer& l) { WriteLayer(w, l); });
  if (r.sequences) {
    // The sequence list has no per-item references: its count and the sequence ids are written
    // inline at the bound label.
    w.Bind(sequences);
    w.I32(static_cast<int32_t>(r.sequences->size()));
    for (int32_t id : *r.sequences) w.I32(id);
  }
}

}  // namespace

void WriteRooms(Writer& w, const std::vector<std::optional<RoomEntry>>& rooms) {
  w.BeginChunk("ROOM");
  WriteSlotRecords(w, rooms, [&w](const RoomEntry& r) { WriteRecord(w, r); });
  w.EndChunk();
}

std::vector<uint32_t> RoomRecordOffsets(const Bytes& file) {
  std::vector<uint32_t> offsets;
  // The walk starts past the file's first 8 bytes and reads chunk headers of a 4-byte id followed
  // by a 4-byte length.
  for (size_t at = 8; at + 8 <= file.size();) {
    uint32_t length = ReadU32(file, at + 4);
    if (std::memcmp(&file[at], "ROOM", 4) == 0) {
      uint32_t count = ReadU32(file, at + 8);
      // In the ROOM chunk the count is at +8 and the slot offsets follow at +12, 4 bytes each.
      for (uint32_t i = 0; i < count; ++i) offsets.push_back(ReadU32(file, at + 12 + 4 * i));
      return offsets;
    }
    // A non-matching chunk is skipped by its header plus its declared length.
    at += 8 + length;
  }
  return offsets;
}

}  // namespace datafile
