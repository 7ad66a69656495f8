// Writers of the sound chunks; see Sounds.h.
#include "datafile/Sounds.h"

#include "datafile/SlotRecords.h"

namespace datafile {

void WriteSounds(Writer& w, const std::vector<std::optional<SoundEntry>>& sounds) {
  w.BeginChunk("SOND");
  // Nine words per record, 36 bytes: name reference, kind, a zero, the file-name reference (null
  // when there is none), a zero, volume, a zero, group and blob index.
  WriteSlotRecords(w, sounds, [&w](const SoundEntry& s) {
    w.StringRef(s.name);
    w.I32(s.kind);
    w.U32(0);  // not read
    if (s.fileName) w.StringRef(*s.fileName);
    else w.NullRef();
    w.U32(0);  // not read
    w.F32(s.volume);
    w.U32(0);  // not read
    w.I32(s.group);
    w.I32(s.audioIndex);
  });
  w.EndChunk();
}

void WriteAudioGroups(Writer& w, const std::vector<std::string>& groups) {
  w.BeginChunk("AGRP");
  std::vector<Label> records = w.RefList(groups.size());
  for (size_t i = 0; i < groups.size(); ++i) {
    // Each group's record is bound to its label from RefList in list order and holds the name
    // reference and a zero word.
    w.Bind(records[i]);
    w.StringRef(groups[i]);
    w.U32(0);
  }
  w.EndChunk();
}

void WriteAudioWaves(Writer& w, const std::vector<Bytes>& blobs) {
  w.BeginChunk("AUDO");
  std::vector<Label> records = w.RefList(blobs.size());
  for (size_t i = 0; i < blobs.size(); ++i) {
    // Aligning before Bind puts each blob's length word on a 4-byte boundary, so the blob's
    // reference points past any padding rather than at it.
    w.Align(4);
    w.Bind(records[i]);
    w.U32(static_cast<uint32_t>(blobs[i].size()));
    w.Raw(blobs[i]);
  }
  w.EndChunk();
}

Bytes AudioGroupFile(const std::vector<Bytes>& blobs) {
  Writer w;
  WriteAudioWaves(w, blobs);
  FinishOptions options;
  // WriteAudioWaves makes no string references, so the string chunk is switched off for this file.
  options.stringChunk = false;
  return w.Finish(options);
}

}  // namespace datafile
