// Writers of the options chunk; see Options.h.
#include "datafile/Options.h"

namespace datafile {

namespace {

void WriteConstants(Writer& w, const OptionConstants& constants) {
  w.I32(static_cast<int32_t>(constants.size()));
  for (const auto& c : constants) {
    w.StringRef(c.first);
    w.StringRef(c.second);
  }
}

}  // namespace

void WriteOptions(Writer& w, const OptnNew& o) {
  w.BeginChunk("OPTN");
  w.I32(o.marker);
  w.I32(o.layoutVersion);
  // The 64-bit flags are written low word first, then the high word.
  w.U32(static_cast<uint32_t>(o.flags));
  w.U32(static_cast<uint32_t>(o.flags >> 32));
  w.I32(o.scale);           // 16
  w.U32(o.windowColour);    // 20
  // 12 zero bytes cover bytes 24 to 35, placing the sync word at 36.
  w.Zeros(12);
  w.I32(o.syncVertex);      // 36
  w.I32(o.priority);        // 40
  // 8 zero bytes cover bytes 44 to 51, placing the loading-image offset at 52.
  w.Zeros(8);
  w.U32(o.loadImage);       // 52
  w.I32(o.loadAlpha);       // 56
  WriteConstants(w, o.constants);  // 60
  w.EndChunk();
}

void WriteOptions(Writer& w, const OptnOld& o) {
  w.BeginChunk("OPTN");
  // The 35 words fill bytes 0 to 139, so the constant count is at byte 140 and the pairs begin at
  // 144.
  for (int32_t word : o.words) w.I32(word);
  WriteConstants(w, o.constants);  // word 35, then the pairs at byte 144
  w.EndChunk();
}

}  // namespace datafile
