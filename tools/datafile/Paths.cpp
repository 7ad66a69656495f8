// Writer of the path chunk; see Paths.h.
#include "datafile/Paths.h"

#include "datafile/SlotRecords.h"

namespace datafile {

void WritePaths(Writer& w, const std::vector<std::optional<PathEntry>>& paths) {
  w.BeginChunk("PATH");
  WriteSlotRecords(w, paths, [&w](const PathEntry& p) {
    w.StringRef(p.name);
    w.I32(p.kind);
    // The closed flag is a 1 or 0 word.
    w.U32(p.closed ? 1 : 0);
    w.I32(p.precision);
    w.I32(static_cast<int32_t>(p.points.size()));
    // Each point takes 12 bytes: x, y, speed, in that order after the count.
    for (const PathPoint& point : p.points) {
      w.F32(point.x);
      w.F32(point.y);
      w.F32(point.speed);
    }
  });
  w.EndChunk();
}

}  // namespace datafile
