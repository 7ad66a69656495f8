// Writer of the object chunk; see Objects.h.
#include "datafile/Objects.h"

#include <algorithm>

#include "datafile/SlotRecords.h"

namespace datafile {

namespace {

// The type count is written before the per-type list references, and both loops below iterate over
// exactly this many types.
constexpr int kEventTypes = 15;

void WriteRecord(Writer& w, const ObjectEntry& o, int version) {
  w.StringRef(o.name);
  w.I32(o.sprite);
  w.I32(o.visible ? 1 : 0);
  w.I32(o.solid ? 1 : 0);
  w.I32(o.depth);
  w.I32(o.persistent ? 1 : 0);
  w.I32(o.parent);
  w.I32(o.mask);
  // Versions below 6 end the fixed part at the mask word and go straight to the events.
  if (version >= 6) {
    w.I32(o.physics ? 1 : 0);
    w.I32(o.sensor ? 1 : 0);
    w.I32(o.shape);
    w.F32(o.density);
    w.F32(o.restitution);
    w.I32(o.group);
    w.F32(o.linearDamping);
    w.F32(o.angularDamping);
    // The point count comes before the version-9 fields, while the point pairs come after them, so
    // version 8 writes the count and then the pairs directly.
    w.I32(static_cast<int32_t>(o.points.size()));
    if (version >= 9) {
      w.F32(o.friction);
      w.I32(o.awake ? 1 : 0);
      w.I32(o.kinematic ? 1 : 0);
    }
    for (const auto& [x, y] : o.points) {
      w.F32(x);
      w.F32(y);
    }
  }
  // Event types: one list per type, empty types written as 0.
  w.I32(kEventTypes);
  // Labels are kept only for types that have events, in type order; the second loop consumes them
  // with `next` using the same test, so both loops must agree on which types are empty.
  std::vector<Label> lists;
  for (int type = 0; type < kEventTypes; ++type) {
    bool any = std::any_of(o.events.begin(), o.events.end(), [type](const ObjectEvent& e) { return e.type == type; });
    if (any) {
      lists.push_back(w.NewLabel());
      w.Ref(lists.back());
    } else {
      w.NullRef();
    }
  }
  size_t next = 0;
  for (int type = 0; type < kEventTypes; ++type) {
    std::vector<const ObjectEvent*> events;
    for (const ObjectEvent& e : o.events)
      if (e.type == type) events.push_back(&e);
    if (events.empty()) continue;
    w.Bind(lists[next++]);
    // RefList writes the event count and one reference per event, returning labels that are bound
    // to each record as it is written.
    std::vector<Label> records = w.RefList(events.size());
    for (size_t i = 0; i < events.size(); ++i) {
      w.Bind(records[i]);
      // The action record is bound right after the event's reference to it, so the action starts 8
      // bytes into the event record and the code index lands at +32 from the action.
      Label action = w.NewLabel();
      w.I32(events[i]->subtype);
      w.Ref(action);
      w.Bind(action);
      w.Zeros(32);
      w.I32(events[i]->codeIndex);
    }
  }
}

}  // namespace

void WriteObjects(Writer& w, const std::vector<std::optional<ObjectEntry>>& objects, int version) {
  w.BeginChunk("OBJT");
  WriteSlotRecords(w, objects, [&w, version](const ObjectEntry& o) { WriteRecord(w, o, version); });
  w.EndChunk();
}

}  // namespace datafile
