// Writer of the language chunk; see Languages.h.
#include "datafile/Languages.h"

namespace datafile {

void WriteLanguages(Writer& w, const std::vector<std::string>& ids, const std::vector<LanguageEntry>& languages) {
  w.BeginChunk("LANG");
  w.U32(0);
  // The language count comes before the identifier count, but the identifier names are written
  // before any language.
  w.I32(static_cast<int32_t>(languages.size()));
  w.I32(static_cast<int32_t>(ids.size()));
  for (const std::string& id : ids) w.StringRef(id);
  for (const LanguageEntry& l : languages) {
    w.StringRef(l.name);
    w.StringRef(l.region);
    // Each language writes exactly ids.size() text references: extra texts are dropped and missing
    // ones become null, so 3 ids with 1 text write 1 reference and 2 nulls.
    for (size_t i = 0; i < ids.size(); ++i) {
      if (i < l.texts.size()) w.StringRef(l.texts[i]); else w.NullRef();
    }
  }
  w.EndChunk();
}

}  // namespace datafile
