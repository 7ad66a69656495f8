// Writers of the script chunk and the code-index lists; see Scripts.h.
#include "datafile/Scripts.h"

#include "datafile/SlotRecords.h"

namespace datafile {

void WriteScripts(Writer& w, const std::vector<std::optional<ScriptEntry>>& scripts) {
  w.BeginChunk("SCPT");
  WriteSlotRecords(w, scripts, [&w](const ScriptEntry& s) {
    w.StringRef(s.name);
    w.I32(s.codeIndex);
  });
  w.EndChunk();
}

void WriteCodeIndexList(Writer& w, std::string_view id, const std::vector<int32_t>& codeIndices) {
  w.BeginChunk(id);
  w.U32(static_cast<uint32_t>(codeIndices.size()));
  for (int32_t i : codeIndices) w.I32(i);
  w.EndChunk();
}

}  // namespace datafile
