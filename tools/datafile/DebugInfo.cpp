// The debug-info file's chunks; see DebugInfo.h.
#include "datafile/DebugInfo.h"

namespace datafile {

void WriteDebugInfo(Writer& w, const DebugInfo& info) {
  // DBGI: the code-entry-to-record table, the record offsets, then the records (word count, pairs).
  w.BeginChunk("DBGI");
  w.U32(static_cast<uint32_t>(info.pairs.size()));
  // Each entry gets the next record index, or -1 when it has no pairs. Example: pair lists of
  // sizes {2, 0, 1} give 0, -1, 1.
  int32_t next = 0;
  for (const auto& p : info.pairs) w.I32(p.empty() ? -1 : next++);
  std::vector<Label> records;
  for (const auto& p : info.pairs)
    if (!p.empty()) records.push_back(w.NewLabel());
  w.U32(static_cast<uint32_t>(records.size()));
  for (Label l : records) w.Ref(l);
  size_t r = 0;
  for (const auto& p : info.pairs) {
    if (p.empty()) continue;
    w.Bind(records[r++]);
    // The count is in words, and each pair takes two i32 words: two pairs are written as 4.
    w.U32(static_cast<uint32_t>(p.size() * 2));
    for (const auto& [offset, position] : p) {
      w.I32(offset);
      w.I32(position);
    }
  }
  w.EndChunk();
  w.BeginChunk("INST");
  w.U32(static_cast<uint32_t>(info.instanceNames.size()));
  // The names and texts go into this writer's string pool, so the offsets point into the debug
  // file.
  for (const std::string& name : info.instanceNames) w.StringRef(name);
  w.EndChunk();
  w.BeginChunk("SCPT");
  w.U32(static_cast<uint32_t>(info.sources.size()));
  for (const std::string& text : info.sources) w.StringRef(text);
  w.EndChunk();
}

}  // namespace datafile
