// Writer of the timeline chunk; see TimeLines.h.
#include "datafile/TimeLines.h"

#include "datafile/SlotRecords.h"

namespace datafile {

void WriteTimeLines(Writer& w, const std::vector<std::optional<TimelineEntry>>& timelines) {
  w.BeginChunk("TMLN");
  WriteSlotRecords(w, timelines, [&w](const TimelineEntry& t) {
    w.StringRef(t.name);
    w.I32(static_cast<int32_t>(t.moments.size()));
    std::vector<Label> events;
    for (const TimelineMoment& m : t.moments) {
      w.I32(m.step);
      events.push_back(w.NewLabel());
      w.Ref(events.back());
    }
    // Each moment's event record: subtype, then its one action (code index at +32).
    for (size_t i = 0; i < t.moments.size(); ++i) {
      w.Bind(events[i]);
      Label action = w.NewLabel();
      w.I32(t.moments[i].step);
      w.Ref(action);
      w.Bind(action);
      w.Zeros(32);
      w.I32(t.moments[i].codeIndex);
    }
  });
  w.EndChunk();
}

}  // namespace datafile
