// The game's data file, chunk by chunk, in the order the runner expects them.
#include "GameDataFile.h"

#include "AudioAssets.h"
#include "Recipe.h"
#include "datafile/Gen8.h"
#include "datafile/Objt.h"
#include "datafile/Optn.h"
#include "datafile/Room.h"
#include "datafile/Scpt.h"
#include "datafile/Sond.h"

namespace game_assets {

namespace {

// Options: the newer audio system (audio groups), the cursor shown, the runner's own keys off,
// copy-on-write of arrays off (the game writes into arrays it was given).
constexpr uint64_t kOptionNewAudio = 1ull << 2;
constexpr uint64_t kOptionShowCursor = 1ull << 4;

void WriteHeader(datafile::Writer& w) {
  datafile::Gen8Header h;
  h.projectName = "Tolvic";
  h.displayName = "Tolvic";
  h.windowWidth = 1366;
  h.windowHeight = 768;
  h.runtimeGeneration = 2;
  h.frameRate = 60.0f;
  h.lastInstanceId = LastInstanceId();
  h.lastTileId = LastTileId();
  h.roomOrder = RoomOrder();
  WriteGen8(w, h);
}

void WriteOptions(datafile::Writer& w) {
  datafile::OptnNew o;
  o.flags = kOptionNewAudio | kOptionShowCursor;
  o.windowColour = 0x000000;
  WriteOptn(w, o);
}

void WriteScripts(datafile::Writer& w) {
  std::vector<std::optional<datafile::ScriptEntry>> scripts;
  for (const auto& [name, code] : Code().scripts) scripts.push_back(datafile::ScriptEntry{name, code});
  WriteScpt(w, scripts);
  WriteCodeIndexList(w, "GLOB", Code().globalScripts);
}

}  // namespace

GameFiles BuildGameFiles() {
  GameFiles files;
  AudioAssets audio = BuildAudio();
  datafile::Writer w;
  WriteHeader(w);
  WriteOptions(w);
  WriteSond(w, audio.sounds);
  WriteAgrp(w, audio.groups);
  WriteScripts(w);
  WriteObjt(w, Objects());
  WriteRoom(w, Rooms());
  // Group 0 holds no sound: every sound lives in its group's file.
  WriteAudo(w, audio.blobs[0]);
  files.game = w.Finish();
  for (size_t g = 1; g < audio.blobs.size(); ++g)
    files.groups.emplace_back("audiogroup" + std::to_string(g) + ".dat", datafile::AudioGroupFile(audio.blobs[g]));
  return files;
}

}  // namespace game_assets
