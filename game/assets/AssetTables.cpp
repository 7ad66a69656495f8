// Asset numbers by name and the code table, expanded from the name lists (AssetNames.h) and the
// code lists (GameCode.h) that the game's compiled code expands the same way.
#include <algorithm>
#include <stdexcept>

#include "AssetNames.h"
#include "GameCode.h"
#include "Recipe.h"

namespace game_assets {

namespace {

// Turns each X entry into a string literal and a comma, forming the initializer lists of the name
// functions below.
#define RECIPE_NAME(name) #name,
#define RECIPE_NUMBERED(name, number) {number, #name},

// A linear search: the position of the first match is the asset's number. A name that is missing
// throws, naming the kind, for example "no sprite named …".
int Find(const std::vector<std::string>& names, std::string_view name, const char* kind) {
  auto it = std::find(names.begin(), names.end(), name);
  if (it == names.end()) throw std::invalid_argument(std::string("no ") + kind + " named " + std::string(name));
  return static_cast<int>(it - names.begin());
}

std::vector<std::string> BuildSpriteNames() {
  // Sprites are placed by the number they carry, not by their order in the list.
  const std::pair<int, const char*> numbered[] = {TOLVIC_SPRITES(RECIPE_NUMBERED)};
  std::vector<std::string> names(std::size(numbered));
  for (const auto& [number, name] : numbered) {
    // Throws if a number falls outside the range or is used twice. Since the vector has exactly as
    // many slots as entries, passing this check means every number from 0 to N-1 is filled once.
    if (number < 0 || number >= static_cast<int>(names.size()) || !names[number].empty())
      throw std::logic_error("sprite numbers must cover 0..N-1 once each");
    names[number] = name;
  }
  return names;
}

// The top bit marks constructor scripts, so code indices must stay below 2^31.
constexpr uint32_t kConstructorMark = 0x80000000u;

// Event type numbers by the names GameCode.h uses.
enum EventType {
  // Number 11 has no name here.
  kCreate = 0, kDestroy = 1, kAlarm = 2, kStep = 3, kCollision = 4, kKeyboard = 5, kMouse = 6, kOther = 7,
  kDraw = 8, kKeyPress = 9, kKeyRelease = 10, kCleanUp = 12, kGesture = 13, kPreCreate = 14
};

// Each call to add appends a name and returns its index, so code numbers follow the order of the
// sections. The order is object PreCreate entries (object o gets code o), events, room code, demo
// room code, script assets, scripts, constructors, then global scripts. Moving a section renumbers
// every entry after it.
CodeTable BuildCode() {
  CodeTable t;
  auto add = [&t](std::string name) {
    t.names.push_back(std::move(name));
    return static_cast<int>(t.names.size() - 1);
  };
  const std::vector<std::string>& objects = ObjectNames();
  for (int o = 0; o < static_cast<int>(objects.size()); ++o)
    t.events.push_back({o, kPreCreate, 0, add("kql_Object_" + objects[o] + "_PreCreate_0")});
// For example, RECIPE_EVENT(oPause, Step, 0) records type kStep under the name
// "kql_Object_oPause_Step_0". ObjectIndex throws for an unknown object.
#define RECIPE_EVENT(o, type, n) \
  t.events.push_back({ObjectIndex(#o), k##type, n, add("kql_Object_" #o "_" #type "_" #n)});
// For a collision, the number field holds the other object's index.
#define RECIPE_COLLISION(o, other) \
  t.events.push_back({ObjectIndex(#o), kCollision, ObjectIndex(#other), add("kql_Object_" #o "_Collision_" #other)});
  TOLVIC_EVENTS(RECIPE_EVENT, RECIPE_COLLISION)
#define RECIPE_ROOM(r) t.roomCode.push_back({RoomIndex(#r), add("kql_Room_" #r "_Create")});
  TOLVIC_ROOM_CODE(RECIPE_ROOM)
#define RECIPE_DEMO_ROOM(r) t.demoRoomCode.push_back({#r, add("kql_Room_" #r "_Create")});
  TOLVIC_DEMO_ROOM_CODE(RECIPE_DEMO_ROOM)
#define RECIPE_ASSET(a)                                   \
  {                                                       \
    int code = add("kql_GlobalScript_" #a);               \
    t.scripts.push_back({#a, code});                      \
    t.globalScripts.push_back(code);                      \
  }
  TOLVIC_SCRIPT_ASSETS(RECIPE_ASSET)
#define RECIPE_SCRIPT(a, n) t.scripts.push_back({"kql_Script_" #n, add("kql_Script_" #n)});
  TOLVIC_SCRIPTS(RECIPE_SCRIPT)
  // A constructor's script entry carries the constructor mark in the top bit of its code index.
#define RECIPE_CONSTRUCTOR(owner, n) \
  t.scripts.push_back({"kql_Script_" #n, static_cast<int32_t>(add("kql_Script_" #n) | kConstructorMark)});
  TOLVIC_CONSTRUCTORS(RECIPE_CONSTRUCTOR)
#define RECIPE_GLOBAL(n) t.globalScripts.push_back(add("kql_GlobalScript_" #n));
  TOLVIC_GLOBAL_SCRIPTS(RECIPE_GLOBAL)
  return t;
}

}  // namespace

const std::vector<std::string>& ObjectNames() {
  static const std::vector<std::string> names = {TOLVIC_OBJECTS(RECIPE_NAME)};
  return names;
}
const std::vector<std::string>& RoomNames() {
  static const std::vector<std::string> names = {TOLVIC_ROOMS(RECIPE_NAME)};
  return names;
}
const std::vector<std::string>& SoundNames() {
  static const std::vector<std::string> names = {TOLVIC_SOUNDS(RECIPE_NAME)};
  return names;
}
const std::vector<std::string>& FontNames() {
  static const std::vector<std::string> names = {TOLVIC_FONTS(RECIPE_NAME)};
  return names;
}
// Bad sprite numbering throws here on the first call, when the list is built.
const std::vector<std::string>& SpriteNames() {
  static const std::vector<std::string> names = BuildSpriteNames();
  return names;
}

int ObjectIndex(std::string_view name) { return Find(ObjectNames(), name, "object"); }
int SpriteIndex(std::string_view name) { return Find(SpriteNames(), name, "sprite"); }
int RoomIndex(std::string_view name) { return Find(RoomNames(), name, "room"); }
int SoundIndex(std::string_view name) { return Find(SoundNames(), name, "sound"); }
int FontIndex(std::string_view name) { return Find(FontNames(), name, "font"); }

// A linear search that returns -1 when the room has no code.
int CodeTable::RoomCode(int room) const {
  for (const auto& [r, code] : roomCode)
    if (r == room) return code;
  return -1;
}

// Unlike RoomCode, a missing name throws instead of returning -1.
int CodeTable::DemoRoomCode(std::string_view name) const {
  for (const auto& [n, code] : demoRoomCode)
    if (n == name) return code;
  throw std::invalid_argument("no demo room code named " + std::string(name));
}

const CodeTable& Code() {
  // Built once on the first call; if BuildCode throws, the next call tries again.
  static const CodeTable table = BuildCode();
  return table;
}

}  // namespace game_assets
