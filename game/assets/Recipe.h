// The parts of the game's data-file recipe and what they share: asset numbers by name, the code
// table, and one builder per asset kind. GameDataFile.cpp puts the parts together into "game.ios"
// and the two audio-group files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "datafile/Objects.h"
#include "datafile/Rooms.h"

namespace game_assets {

// Asset numbers by name; an unknown name throws, so a misspelt recipe fails the build.
int ObjectIndex(std::string_view name);
int SpriteIndex(std::string_view name);
int RoomIndex(std::string_view name);
int SoundIndex(std::string_view name);
int FontIndex(std::string_view name);
const std::vector<std::string>& ObjectNames();
const std::vector<std::string>& RoomNames();
const std::vector<std::string>& SoundNames();
const std::vector<std::string>& FontNames();
// Sprite names by number (0 to 159).
const std::vector<std::string>& SpriteNames();

// The code entries of GameCode.h with their indices.
struct CodeEvent {
  int object;
  int type;
  int subtype;
  int code;
};
struct CodeTable {
  std::vector<std::string> names;      // function name by code index
  std::vector<CodeEvent> events;       // pre-create events included
  std::vector<std::pair<int, int>> roomCode;  // room, code index
  std::vector<std::pair<std::string, int>> demoRoomCode;  // the parallax demo's rooms: name, code index
  // The script table: asset entries (named after the asset, code of its binder), then script
  // entries (named kql_Script_<name>, code of the script).
  std::vector<std::pair<std::string, int>> scripts;
  std::vector<int32_t> globalScripts;  // binders, then the numbered global scripts
  int RoomCode(int room) const;        // -1 when the room has none
  int DemoRoomCode(std::string_view name) const;
};
const CodeTable& Code();

// Object table (OBJT), in object order.
std::vector<std::optional<datafile::ObjectEntry>> Objects();
// Rooms (ROOM), in room-number order, and the room order of the header (roomInit first).
std::vector<std::optional<datafile::RoomEntry>> Rooms();
std::vector<int32_t> RoomOrder();
// The largest instance id and tile id the rooms place.
int32_t LastInstanceId();
int32_t LastTileId();

// The parallax demo's data file: its rooms (each wider and taller than twice the demo's border,
// with the demo controller and the parallax background), their order, and the last instance id.
std::vector<std::optional<datafile::RoomEntry>> DemoRooms();
std::vector<int32_t> DemoRoomOrder();
int32_t DemoLastInstanceId();

}  // namespace game_assets
