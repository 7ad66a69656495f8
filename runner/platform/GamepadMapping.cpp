// Controller mappings and the mapping database; see GamepadMapping.h. Files come through the
// save and bundle areas of data/LoadSave.h.
#include "platform/GamepadMapping.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <strings.h>

#include "core/Console.h"
#include "core/MemoryManager.h"
#include "data/LoadSave.h"

// Slot order matters: index i here is the entries[] index that CreateFromString fills for key i
// and that ToString writes back under the same key. "back" sits last, at slot 20.
const char* const SGamepadMapping::kKeyNames[GAMEPAD_MAPPING_SLOTS] = {
    "a",         "b",      "x",         "y",      "leftshoulder", "rightshoulder", "lefttrigger",
    "righttrigger", "guide", "start",   "leftstick", "rightstick", "dpup",        "dpdown",
    "dpleft",    "dpright", "leftx",    "lefty",  "rightx",       "righty",        "back",
};

// Head of a singly linked list. AddToDatabase pushes in front, so a walk from here meets the
// newest mapping first.
SGamepadMapping* SGamepadMapping::s_pGPDatabaseEntries = nullptr;

// Starts as a lambda that does nothing, so AddToDatabase can call it without testing for null.
void (*g_pGamepadMappingSink)(const char* text) = [](const char*) {};

// LoadDatabase reads this through CreateFromFileAsString, which skips the "#" lines as comments.
// Both mappings name the Mac OS X platform, so FindFromGUIDText, which accepts only
// GAMEPAD_MAPPING_PLATFORM, never returns them. They still reach the sink.
const char g_GamepadBuiltinMappings[] =
    "# Windows - DINPUT\n"
    "# OS X\n"
    "03000000022000000090000001000000,8Bitdo NES30 Pro,a:b1,b:b0,back:b10,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,"
    "dpup:h0.1,leftshoulder:b6,leftstick:b13,lefttrigger:b8,leftx:a0,lefty:a1,rightshoulder:b7,rightstick:b14,"
    "righttrigger:b9,rightx:a2,righty:a3,start:b11,x:b4,y:b3,platform:Mac OS X,\n"
    "030000007e0500000920000001000000,Nintendo Switch Pro Controller,dpup:h0.1,dpright:h0.2,dpdown:h0.4,dpleft:h0.8,"
    "a:b0,b:b1,x:b2,y:b3,leftshoulder:b4,lefttrigger:b6,rightshoulder:b5,righttrigger:b7,start:b12,guide:b9,"
    "leftstick:b10,rightstick:b11,leftx:a0,lefty:a1,rightx:a2,righty:a3,platform:Mac OS X,\n";

namespace {

// The size check comes first, so strncasecmp never reads past the unterminated view: "Linux"
// matches "linux" but "linuxx" does not.
bool EqualsIgnoringCase(std::string_view a, const char* b) {
  const size_t n = std::strlen(b);
  return a.size() == n && strncasecmp(a.data(), b, n) == 0;
}

int32_t PlatformFromName(std::string_view name) {
  if (EqualsIgnoringCase(name, "mac os x")) return GAMEPAD_PLATFORM_MACOS;
  if (EqualsIgnoringCase(name, "linux")) return GAMEPAD_PLATFORM_LINUX;
  if (EqualsIgnoringCase(name, "android")) return GAMEPAD_PLATFORM_ANDROID;
  // An empty platform value also lands here.
  return GAMEPAD_PLATFORM_WINDOWS;  // "windows" and every name this runner does not know
}

// An unknown platform number is written as "Windows", so it reads back as GAMEPAD_PLATFORM_WINDOWS
// (0).
const char* PlatformName(int32_t platform) {
  switch (platform) {
    case GAMEPAD_PLATFORM_MACOS: return "Mac OS X";
    case GAMEPAD_PLATFORM_ANDROID: return "android";
    case GAMEPAD_PLATFORM_LINUX: return "linux";
    default: return "Windows";
  }
}

// Case-insensitive linear search over the 21 keys; -1 tells CreateFromString to ignore the field.
int SlotOf(std::string_view key) {
  for (int i = 0; i < GAMEPAD_MAPPING_SLOTS; ++i)
    if (EqualsIgnoringCase(key, SGamepadMapping::kKeyNames[i])) return i;
  return -1;
}

// The decimal digits at position i (none reads 0); saturates instead of overflowing.
int32_t ReadNumber(std::string_view text, size_t& i) {
  // The int64 accumulator is clamped after every digit, so n * 10 + 9 always fits: "99999999999"
  // stops at INT32_MAX.
  int64_t n = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    n = n * 10 + (text[i] - '0');
    if (n > INT32_MAX) n = INT32_MAX;
  }
  return static_cast<int32_t>(n);
}

bool ParseValue(std::string_view value, SGamepadEntry& entry) {
  // Resetting first means a failed or partial parse never keeps an older binding.
  entry = SGamepadEntry{};
  size_t i = 0;
  // "-a1" gives flags 2, kind 1, index 1.
  if (i < value.size() && (value[i] == '+' || value[i] == '-')) entry.flags = value[i++] == '+' ? 1 : 2;
  // An empty value, or one that is only a sign, reads letter 0 and falls to the default branch.
  const char letter = i < value.size() ? value[i++] : 0;
  switch (letter) {
    case 'h':
      entry.kind = 3;
      entry.index = ReadNumber(value, i);
      // The ++i skips the dot: "h0.4" gives index 0 and hatMask 4, while "h0" leaves hatMask at
      // -1.
      if (i < value.size() && value[i] == '.') entry.hatMask = ReadNumber(value, ++i);
      return true;
    case 'b':
      entry.kind = 2;
      // A bare "b" gives index 0, because ReadNumber reads no digits as 0.
      entry.index = ReadNumber(value, i);
      return true;
    case 'a':
      entry.kind = 1;
      entry.index = ReadNumber(value, i);
      // The "~" is honoured only directly after the digits: "+a2~" gives flags 1|4 = 5.
      if (i < value.size() && value[i] == '~') entry.flags |= 4;
      return true;
    default: {
      // Copied because the view is not null-terminated and %s needs a terminator.
      const std::string text(value);
      rel_csol->Output("Unable to parse gamepad mapping value - %s", text.c_str());
      return false;
    }
  }
}

}  // namespace

// Null text parses as the empty string, so the result is false and the entry is reset.
bool SGamepadEntry::FromString(const char* text) { return ParseValue(text != nullptr ? text : "", *this); }

// Each byte becomes two digits, high nibble first (0x3a gives "3a").
void Gamepad_FormatGuid(const uint8_t guid[16], char out[33]) {
  static const char kDigits[] = "0123456789abcdef";
  for (int i = 0; i < 16; ++i) {
    out[2 * i] = kDigits[guid[i] >> 4];
    out[2 * i + 1] = kDigits[guid[i] & 15];
  }
  out[32] = 0;
}

SGamepadMapping* SGamepadMapping::CreateFromString(const char* text) {
  if (text == nullptr) return nullptr;
  const std::string_view line(text);
  const size_t first = line.find(',');
  // With fewer than two commas there is no name field; CreateFromFileAsString logs such lines.
  if (first == std::string_view::npos) return nullptr;
  const size_t second = line.find(',', first + 1);
  if (second == std::string_view::npos) return nullptr;
  // The caller owns the mapping until AddToDatabase links it.
  auto* m = new SGamepadMapping();
  m->guid = line.substr(0, first);
  m->name = line.substr(first + 1, second - first - 1);
  size_t pos = second + 1;
  while (pos < line.size()) {
    size_t end = line.find(',', pos);
    if (end == std::string_view::npos) end = line.size();
    const std::string_view field = line.substr(pos, end - pos);
    // Past the last field end is line.size(), so pos becomes size + 1 and the loop stops.
    pos = end + 1;
    const size_t colon = field.find(':');
    // An empty field such as the one between ",," has no colon either, so it ends the parse early.
    if (colon == std::string_view::npos) break;  // the rest of the line is not read
    const std::string_view key = field.substr(0, colon), value = field.substr(colon + 1);
    // This is tested before the empty-value skip, so "platform:" sets the Windows platform.
    if (EqualsIgnoringCase(key, "platform")) {
      m->platform = PlatformFromName(value);
      continue;
    }
    if (value.empty()) continue;
    const int slot = SlotOf(key);
    // A repeated key overwrites the earlier binding, because ParseValue resets the entry first.
    if (slot >= 0) ParseValue(value, m->entries[slot]);
  }
  return m;
}

// There is no duplicate check: a second line for the same GUID shadows the first in
// FindFromGUIDText, and both stay in the list.
void SGamepadMapping::AddToDatabase(SGamepadMapping* mapping, const char* text) {
  mapping->inDatabase = true;
  mapping->next = s_pGPDatabaseEntries;
  s_pGPDatabaseEntries = mapping;
  g_pGamepadMappingSink(text);
}

int32_t SGamepadMapping::CreateFromFileAsString(const char* bytes, int32_t length) {
  if (bytes == nullptr || length <= 0) return 0;
  const std::string_view all(bytes, static_cast<size_t>(length));
  // A run of CR/LF ends one line, so "\r\n" and blank lines add no lines; only a buffer that
  // starts with a line end yields one empty line, which fails to parse and is logged.
  auto isEnd = [](char c) { return c == '\r' || c == '\n'; };
  int32_t count = 0;
  // Reused each pass; assign keeps c_str() terminated for CreateFromString.
  std::string line;
  size_t i = 0;
  while (i < all.size()) {
    const size_t start = i;
    while (i < all.size() && !isEnd(all[i])) ++i;
    line.assign(all.substr(start, i - start));
    while (i < all.size() && isEnd(all[i])) ++i;
    // Only a "#" in the first column marks a comment.
    if (!line.empty() && line[0] == '#') continue;
    if (SGamepadMapping* m = CreateFromString(line.c_str())) {
      AddToDatabase(m, line.c_str());
      ++count;
    } else {
      dbg_csol->Output("Unable to parse mapping string - %s\n", line.c_str());
    }
  }
  return count;
}

int32_t SGamepadMapping::CreateFromFile(const char* name) {
  if (name == nullptr) return 0;
  int size = 0;
  unsigned char* data = nullptr;
  // The save area takes precedence over the bundle.
  if (LoadSave::SaveFileExists(name)) {
    data = LoadSave::ReadSaveFile(name, &size);
  } else if (LoadSave::BundleFileExists(name)) {
    data = LoadSave::ReadBundleFile(name, &size);
  }
  if (data == nullptr) return 0;
  const int32_t count = CreateFromFileAsString(reinterpret_cast<const char*>(data), size);
  // Freed after parsing; the mappings keep their own std::string copies.
  MemoryManager::Free(data);
  return count;
}

SGamepadMapping* SGamepadMapping::FindFromGUIDText(const char* digits) {
  if (digits == nullptr) return nullptr;
  for (SGamepadMapping* m = s_pGPDatabaseEntries; m != nullptr; m = m->next)
    if (m->platform == GAMEPAD_MAPPING_PLATFORM && strcasecmp(m->guid.c_str(), digits) == 0) return m;
  return nullptr;
}

SGamepadMapping* SGamepadMapping::FindFromGUID(const uint8_t guid[16]) {
  char digits[33];
  Gamepad_FormatGuid(guid, digits);
  return FindFromGUIDText(digits);
}

// Each load goes in front, so for one GUID the environment variable's mapping shadows the file's,
// which shadows the built-in one.
void SGamepadMapping::LoadDatabase() {
  // The - 1 drops the array's terminating null from the parsed bytes.
  CreateFromFileAsString(g_GamepadBuiltinMappings, static_cast<int32_t>(sizeof g_GamepadBuiltinMappings - 1));
  CreateFromFile("gamecontrollerdb.txt");
  if (const char* config = std::getenv("SDL_GAMECONTROLLERCONFIG")) {
    // The whole value is parsed as one mapping line.
    if (SGamepadMapping* m = CreateFromString(config)) AddToDatabase(m, config);
  }
}

char* SGamepadMapping::ToString() const {
  // Sign flags and "~" are not written; a dpdown hat entry with index 0 and mask 4 becomes
  // "dpdown:h0.4,".
  std::string out = guid + "," + name + ",platform:" + PlatformName(platform) + ",";
  char value[40];
  for (int i = 0; i < GAMEPAD_MAPPING_SLOTS; ++i) {
    const SGamepadEntry& e = entries[i];
    switch (e.kind) {
      case 1: std::snprintf(value, sizeof value, "a%d", e.index); break;
      case 2: std::snprintf(value, sizeof value, "b%d", e.index); break;
      case 3: std::snprintf(value, sizeof value, "h%d.%d", e.index, e.hatMask); break;
      default: continue;
    }
    out += kKeyNames[i];
    out += ':';
    out += value;
    out += ',';
  }
  // The caller frees this through MemoryManager; the + 1 copies the terminator.
  char* text = static_cast<char*>(MemoryManager::Alloc(out.size() + 1, __FILE__, __LINE__, false));
  std::memcpy(text, out.c_str(), out.size() + 1);
  return text;
}
