// Writer of the effect definitions chunk; see EffectDefs.h.
#include "datafile/EffectDefs.h"

namespace datafile {

// The leading word is always 1. The i-th label is bound to the i-th definition, so each reference
// points at its own name-and-JSON pair. Both texts are pooled, so identical texts share one copy.
void WriteEffectDefs(Writer& w, const std::vector<EffectDefEntry>& defs) {
  w.BeginChunk("FEDS");
  w.U32(1);
  w.U32(static_cast<uint32_t>(defs.size()));
  std::vector<Label> entries;
  for (size_t i = 0; i < defs.size(); ++i) {
    entries.push_back(w.NewLabel());
    w.Ref(entries.back());
  }
  for (size_t i = 0; i < defs.size(); ++i) {
    w.Bind(entries[i]);
    w.StringRef(defs[i].name);
    w.StringRef(defs[i].json);
  }
  w.EndChunk();
}

}  // namespace datafile
