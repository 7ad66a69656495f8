// Writer of the "GEN8" header chunk; see Header.h.
#include "datafile/Header.h"

namespace datafile {

// Every field before the room list has a fixed offset; the trailing comments assume each reference
// takes 4 bytes, so the config name lands at 8, the project name at 40 and the window width at 60.
void WriteHeader(Writer& w, const Gen8Header& h) {
  w.BeginChunk("GEN8");
  w.U8(h.debug);
  w.U8(h.version);
  // The zero U16 and U32 fill bytes 2 to 7, keeping the config name reference at offset 8.
  w.U16(0);
  w.U32(0);
  if (h.configName.empty()) w.NullRef(); else w.StringRef(h.configName);
  w.I32(h.lastInstanceId);
  w.I32(h.lastTileId);
  w.I32(h.gameId);
  w.Raw(h.guid.data(), h.guid.size());
  w.StringRef(h.projectName);
  w.I32(h.runtimeGeneration);
  w.Zeros(12);
  w.I32(h.windowWidth);                       // offset 60
  w.I32(h.windowHeight);
  w.U32(h.screenFlags);
  w.U32(h.crc);                               // offset 72
  w.Raw(h.md5.data(), h.md5.size());
  w.I64(h.writeTime);                         // offset 92
  if (h.displayName.empty()) w.NullRef(); else w.StringRef(h.displayName);  // offset 100
  w.Zeros(16);
  w.U32(h.steamAppId);                        // offset 120
  w.U32(h.debuggerPort);                      // offset 124
  w.U32(static_cast<uint32_t>(h.roomOrder.size()));  // offset 128
  // From here the chunk length depends on the room count: each room id takes 4 bytes after the
  // count.
  for (int32_t r : h.roomOrder) w.I32(r);
  w.Zeros(40);
  // Both conditions must hold: version 17 with generation 2 writes the frame rate, while version
  // 13 or generation 1 ends the chunk after the 40 zero bytes.
  if (h.version >= 14 && h.runtimeGeneration > 1) w.F32(h.frameRate);
  w.EndChunk();
}

}  // namespace datafile
