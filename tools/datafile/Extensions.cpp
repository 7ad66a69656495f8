// Writer of the extension chunk; see Extensions.h.
#include "datafile/Extensions.h"

namespace datafile {

namespace {

// One offset per entry (0 for an absent one); the labels of the present entries, in order.
template <typename T>
std::vector<Label> EntryRefs(Writer& w, const std::vector<std::optional<T>>& entries) {
  std::vector<Label> labels;
  for (const auto& e : entries) {
    if (!e) {
      w.NullRef();
      continue;
    }
    labels.push_back(w.NewLabel());
    w.Ref(labels.back());
  }
  return labels;
}

// The records of the present entries, each at its label, written by `write`.
template <typename T, typename WriteRecord>
void EntryRecords(Writer& w, const std::vector<std::optional<T>>& entries, const std::vector<Label>& labels,
                  WriteRecord write) {
  size_t next = 0;
  for (const auto& e : entries) {
    if (!e) continue;
    w.Bind(labels[next++]);
    write(w, *e);
  }
}

void WriteFunction(Writer& w, const ExtnFunction& f) {
  w.StringRef(f.name);
  w.I32(f.id);
  w.I32(f.kind);
  w.I32(f.returnType);
  w.StringRef(f.externalName);
  w.I32(f.argCountOverride ? *f.argCountOverride : static_cast<int32_t>(f.argTypes.size()));
  for (int32_t t : f.argTypes) w.I32(t);
}

void WriteFile(Writer& w, const ExtnFile& file) {
  w.StringRef(file.fileName);
  w.StringRef(file.finalFunction);
  w.StringRef(file.initFunction);
  w.I32(file.kind);
  w.I32(static_cast<int32_t>(file.functions.size()));
  std::vector<Label> labels = EntryRefs(w, file.functions);
  EntryRecords(w, file.functions, labels, WriteFunction);
}

void WritePackage(Writer& w, const ExtnPackage& p) {
  w.StringRef(p.folder);
  w.StringRef(p.name);
  w.StringRef(p.className);
  w.I32(static_cast<int32_t>(p.files.size()));
  std::vector<Label> labels = EntryRefs(w, p.files);
  EntryRecords(w, p.files, labels, WriteFile);
}

}  // namespace

void WriteExtensions(Writer& w, const ExtnChunk& c) {
  w.BeginChunk("EXTN");
  w.U32(static_cast<uint32_t>(c.packages.size()));
  std::vector<Label> labels = EntryRefs(w, c.packages);
  EntryRecords(w, c.packages, labels, WritePackage);
  w.EndChunk();
}

}  // namespace datafile
