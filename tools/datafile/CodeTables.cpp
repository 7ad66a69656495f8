// Writers of the byte-code tables; see CodeTables.h.
#include "datafile/CodeTables.h"

namespace datafile {

// Returns, for each record in order, the writer position where its words begin.
std::vector<uint32_t> WriteCode(Writer& w, const std::vector<CodeRecord>& records, int version) {
  std::vector<uint32_t> starts;
  w.BeginChunk("CODE");
  std::vector<Label> labels = w.RefList(records.size());
  for (size_t i = 0; i < records.size(); ++i) {
    const CodeRecord& r = records[i];
    w.Bind(labels[i]);
    w.StringRef(r.name);
    // The size is in bytes, four per word; for example, 10 words give 40.
    w.U32(static_cast<uint32_t>(r.words.size() * 4));
    if (version > 14) {
      // {locals, arguments, offset of the code from +12, script convention}, code right after.
      w.U16(r.locals);
      w.U16(r.arguments);
      // The fields from +8 are locals at +8, arguments at +10, this offset at +12 and the
      // convention at +16. So 12 + 8 puts the code at +20, right after the header.
      w.I32(8);
      w.U32(0);
    }
    // The position is taken after the header, so it points at the first word in both layouts.
    starts.push_back(static_cast<uint32_t>(w.Position()));
    for (uint32_t word : r.words) w.U32(word);
  }
  w.EndChunk();
  return starts;
}

void WriteVariables(Writer& w, const VariHeader& h, const std::vector<VariRecord>& records, int version) {
  w.BeginChunk("VARI");
  // Versions above 14 add three header counts and give each record its instance type and variable
  // id.
  if (version > 14) {
    w.U32(h.globals);
    w.U32(h.instances);
    w.U32(h.locals);
  }
  for (const VariRecord& r : records) {
    w.StringRef(r.name);
    if (version > 14) {
      w.I32(r.instanceType);
      w.I32(r.variableId);
    }
    w.U32(r.occurrences);
    w.U32(r.firstOccurrence);
  }
  w.EndChunk();
}

void WriteFunctions(Writer& w, const std::vector<FuncRecord>& records, const std::vector<LocalNames>& locals,
               int version) {
  w.BeginChunk("FUNC");
  // Only newer versions prefix the records with their count.
  if (version > 14) w.U32(static_cast<uint32_t>(records.size()));
  for (const FuncRecord& r : records) {
    w.StringRef(r.name);
    w.U32(r.occurrences);
    w.U32(r.firstOccurrence);
  }
  if (version > 14) {
    w.U32(static_cast<uint32_t>(locals.size()));
    for (const LocalNames& l : locals) {
      w.U32(static_cast<uint32_t>(l.names.size()));
      w.StringRef(l.function);
      // Each local name is written after its index, 0 up to names.size() - 1.
      for (size_t i = 0; i < l.names.size(); ++i) {
        w.U32(static_cast<uint32_t>(i));
        w.StringRef(l.names[i]);
      }
    }
  }
  w.EndChunk();
}

}  // namespace datafile
