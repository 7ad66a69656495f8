// The game's data file. It grows chunk by chunk as the runner learns to read each asset kind.
#include "GameDataFile.h"

#include "datafile/Gen8.h"

namespace game_assets {

datafile::Bytes BuildGameDataFile() {
  datafile::Writer w;
  datafile::Gen8Header h;
  h.projectName = "Tolvic";
  h.displayName = "Tolvic";
  h.windowWidth = 1280;
  h.windowHeight = 720;
  WriteGen8(w, h);
  return w.Finish();
}

}  // namespace game_assets
