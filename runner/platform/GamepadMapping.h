// Controller mappings in the community text format ("gamecontrollerdb.txt", the
// SDL_GAMECONTROLLERCONFIG variable) and the database of every mapping the runner has read.
//
// One mapping per line: GUID, name, then "key:value" fields separated by commas. Values are an
// optional sign ("+" positive half, "-" negative half), then "a<axis>" optionally followed by "~"
// (inverted), "b<button>", or "h<hat>.<mask>". A "platform" field names the platform the line is
// for. The database is a list with the newest mapping in front and nothing ever removed, so the
// mapping read last for a GUID is the one found. Every mapping the database takes is also handed
// to the gamepad back end (GamepadBackend.h), which passes it on to its own device layer.
// Main thread only; the database has no lock.
#pragma once

#include <cstdint>
#include <string>

constexpr int GAMEPAD_MAPPING_SLOTS = 21;

// Platforms a mapping names; this runner matches the Linux lines, since its device GUIDs are the
// Linux ones.
enum eGamepadPlatform : int32_t {
  GAMEPAD_PLATFORM_WINDOWS = 0,
  GAMEPAD_PLATFORM_MACOS = 1,
  GAMEPAD_PLATFORM_ANDROID = 4,
  GAMEPAD_PLATFORM_LINUX = 6,
};
constexpr int32_t GAMEPAD_MAPPING_PLATFORM = GAMEPAD_PLATFORM_LINUX;

// One binding. kind: 0 none, 1 axis, 2 button, 3 hat; index: the axis, button or hat (-1 none);
// hatMask: direction bits 1 up, 2 right, 4 down, 8 left (-1 none); flags: 1 positive half of the
// axis, 2 negative half, plus 4 when inverted.
struct SGamepadEntry {
  int32_t kind = 0;
  int32_t index = -1;
  int32_t hatMask = -1;
  int32_t flags = 0;

  // Parses one value into this entry; false (with the console message) for an unknown type letter,
  // which leaves only the sign flags.
  bool FromString(const char* text);
};

struct SGamepadMapping {
  SGamepadMapping* next = nullptr;  // the next database entry
  std::string guid;
  std::string name;
  int32_t platform = GAMEPAD_MAPPING_PLATFORM;
  bool inDatabase = false;  // owned by the database: never deleted by a pad
  SGamepadEntry entries[GAMEPAD_MAPPING_SLOTS];

  // The key of a slot ("a" .. "back"), in slot order.
  static const char* const kKeyNames[GAMEPAD_MAPPING_SLOTS];

  // The database, newest first.
  static SGamepadMapping* s_pGPDatabaseEntries;

  // A new mapping (not in the database) from one line, or null when the line lacks the GUID and
  // name fields.
  static SGamepadMapping* CreateFromString(const char* text);
  // Every line of the bytes (CR or LF, a run of them ending one line; "#" lines are comments) into
  // the database; the number of mappings added. A null buffer adds nothing.
  static int32_t CreateFromFileAsString(const char* bytes, int32_t length);
  // The named file from the save area, else the bundle; 0 when it is in neither.
  static int32_t CreateFromFile(const char* name);
  // Puts a mapping in front of the database, marks it as the database's and hands its text (the
  // line it was read from) to g_pGamepadMappingSink.
  static void AddToDatabase(SGamepadMapping* mapping, const char* text);
  // The newest database mapping for this platform whose GUID equals the 32 lower-case digits of
  // guid ignoring case, or null.
  static SGamepadMapping* FindFromGUID(const uint8_t guid[16]);
  static SGamepadMapping* FindFromGUIDText(const char* digits);
  // Loads the start-up mappings: the built-in text, "gamecontrollerdb.txt" (save area, else
  // bundle), then SDL_GAMECONTROLLERCONFIG as one mapping.
  static void LoadDatabase();

  // The written form in new memory-manager text: GUID, name, "platform:<name>", then every bound
  // slot as key:value (no signs or inversion marks), each field followed by ",".
  char* ToString() const;
};

// Where every line the database takes goes as well: the back end's device layer. Does nothing
// until the gamepad family starts (Function_Gamepad.h).
extern void (*g_pGamepadMappingSink)(const char* text);
// The built-in mapping text compiled into the runner.
extern const char g_GamepadBuiltinMappings[];
// Formats 16 GUID bytes as 32 lower-case hexadecimal digits (out holds 33 bytes).
void Gamepad_FormatGuid(const uint8_t guid[16], char out[33]);
