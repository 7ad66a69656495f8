// Writer of the shader chunk; see Shaders.h.
#include "datafile/Shaders.h"

#include "datafile/SlotRecords.h"

namespace datafile {

// The slot table of count, one reference per slot and the filled records comes from
// WriteSlotRecords; this lambda writes only the body of one record.
void WriteShaders(Writer& w, const std::vector<std::optional<ShaderEntry>>& shaders) {
  w.BeginChunk("SHDR");
  WriteSlotRecords(w, shaders, [&w](const ShaderEntry& s) {
    w.StringRef(s.name);
    // Masking keeps only the low 31 bits, so bit 31, which marks an extension block, is always
    // clear; a type of -1 writes 0x7FFFFFFF.
    w.U32(static_cast<uint32_t>(s.type) & 0x7FFFFFFFu);
    // Each of the four pairs writes its vertex reference, then its fragment reference, eight in
    // all, with a null reference for a missing text.
    for (const auto& [vertex, fragment] : s.sources) {
      for (const auto& text : {vertex, fragment}) {
        if (text) w.StringRef(*text);
        else w.NullRef();
      }
    }
    w.U32(static_cast<uint32_t>(s.attributes.size()));
    for (const std::string& a : s.attributes) w.StringRef(a);
  });
  w.EndChunk();
}

}  // namespace datafile
