// The options chunk and the option globals; see Options.h.
#include "run/Options.h"

#include <cstdlib>
#include <cstring>

#include "core/ArrayAccess.h"
#include "core/Error.h"
#include "core/MemoryManager.h"
#include "core/Timing.h"
#include "run/CommandLine.h"
#include "run/DataFile.h"
#include "run/Header.h"

// Each option global starts at its static zero value; Option_Init sets most of them to their
// defaults, and Option_Load then overwrites them from the chunk.
bool option_fullscreen;
bool option_interpolate;
bool option_noborder;
bool option_showcursor;
int option_scale;
bool option_sizeable;
bool option_stayontop;
uint32_t option_windowcolor;
bool option_nobuttons;
bool option_freeze;
int option_sync_vertex;
bool option_screenkey;
bool option_helpkey;
bool option_quitkey;
bool option_savekey;
bool option_screenshotkey;
bool option_closeesc;
int option_priority;
bool option_showprogress;
bool option_loadtransparent;
int option_loadalpha;
bool option_scaleprogress;
bool option_writeerrors;
bool option_variableerrors;
bool option_CreationEventOrder;
bool option_use_front_touch;
bool option_use_rear_touch;
bool option_disablesandbox;
const uint8_t* option_WADloadimage;
int option_const_numb;
const char** option_const_name;
const char** option_const_val;

uint32_t g_InitialDrawColor;

namespace {

// Frees only the two pointer arrays. The name and value texts point into the data file and are
// never freed here. Resetting the count to 0 is what lets LoadConstants fill the arrays from index
// 0 again.
void FreeConstants() {
  MemoryManager::Free(option_const_name);
  MemoryManager::Free(option_const_val);
  option_const_name = nullptr;
  option_const_val = nullptr;
  option_const_numb = 0;
}

// Bit 0 is the lowest bit of the 64-bit flag word built in LoadNewLayout.
bool Bit(uint64_t flags, int bit) { return (flags >> bit) & 1; }

// The constants: count, then pairs of name and value references at p. The two special names set
// runtime values and are not stored.
bool LoadConstants(const uint8_t* p, const uint8_t* end) {
  if (end - p < 4) return false;
  int32_t count = WAD_I32(p);
  p += 4;
  // Each pair takes 8 bytes. Dividing the remaining length, rather than multiplying the count,
  // cannot overflow: with 20 bytes left after the count, at most 2 pairs are accepted.
  if (count < 0 || static_cast<size_t>(count) > static_cast<size_t>(end - p) / 8) return false;

  // The first pass only validates the references and applies the two special names, so that the
  // arrays can be sized before anything is stored.
  int stored = count;
  for (int i = 0; i < count; ++i) {
    bool ok = true;
    const char* name = WAD_String(WAD_U32(p + 8 * i), ok);
    const char* value = WAD_String(WAD_U32(p + 8 * i + 4), ok);
    // A reference outside the file fails the whole load. A null name is skipped here but is still
    // stored by the second pass, because it matches neither special name.
    if (!ok) return false;
    if (!name) continue;
    if (!std::strcmp(name, "@@SleepMargin")) {
      // An earlier setting flagged by g_bSleepMarginSet wins over the chunk. A null value gives 0.
      if (!g_bSleepMarginSet) g_SleepMargin = value ? std::atoi(value) : 0;
      --stored;
    } else if (!std::strcmp(name, "@@DrawColour")) {
      // With base 0, strtoul takes decimal, "0x" hex or leading-0 octal, so "0xFF" gives 255. Both
      // the current draw colour and its start value take it.
      Draw_Color = g_InitialDrawColor = value ? static_cast<uint32_t>(std::strtoul(value, nullptr, 0)) : 0;
      --stored;
    }
  }

  // The old arrays are freed only after the first pass succeeds. When every entry is special,
  // stored is 0 and both arrays stay null.
  FreeConstants();
  if (stored > 0) {
    option_const_name = static_cast<const char**>(MemoryManager::Alloc(sizeof(char*) * stored, __FILE__, __LINE__, true));
    option_const_val = static_cast<const char**>(MemoryManager::Alloc(sizeof(char*) * stored, __FILE__, __LINE__, true));
  }
  for (int i = 0; i < count; ++i) {
    // The ok flag is not checked again, because the first pass already accepted these same
    // references.
    bool ok = true;
    const char* name = WAD_String(WAD_U32(p + 8 * i), ok);
    const char* value = WAD_String(WAD_U32(p + 8 * i + 4), ok);
    if (name && (!std::strcmp(name, "@@SleepMargin") || !std::strcmp(name, "@@DrawColour"))) continue;
    // The texts stay in the data file, which lives for the whole run.
    option_const_name[option_const_numb] = name;
    option_const_val[option_const_numb] = value;
    ++option_const_numb;
    // The version constants are kept in the table and also parsed. A non-numeric value gives 0
    // through atoi.
    if (name && value && !std::strcmp(name, "VersionMajor")) g_GameVersionMajor = std::atoi(value);
    if (name && value && !std::strcmp(name, "VersionMinor")) g_GameVersionMinor = std::atoi(value);
  }
  return true;
}

bool LoadNewLayout(const uint8_t* chunk, uint32_t length) {
  if (length < 8) return false;
  // Only layout version 2 is known; any other leaves the defaults.
  if (WAD_I32(chunk + 4) != 2) return true;
  if (length < 64) return false;
  // The low word at offset 8 gives bits 0 to 31, and the word at offset 12 gives bits 32 to 63.
  uint64_t flags = static_cast<uint64_t>(WAD_U32(chunk + 8)) | static_cast<uint64_t>(WAD_U32(chunk + 12)) << 32;
  // g_fInAWindow keeps the game windowed whatever the chunk says.
  option_fullscreen = Bit(flags, 0) && !g_fInAWindow;
  option_interpolate = Bit(flags, 1);
  g_UseNewAudio = Bit(flags, 2);
  option_noborder = Bit(flags, 3);
  option_showcursor = Bit(flags, 4);
  option_sizeable = Bit(flags, 5);
  option_stayontop = Bit(flags, 6);
  option_nobuttons = Bit(flags, 8);
  option_screenkey = Bit(flags, 9);
  option_helpkey = Bit(flags, 10);
  option_quitkey = Bit(flags, 11);
  option_savekey = Bit(flags, 12);
  option_screenshotkey = Bit(flags, 13);
  option_closeesc = Bit(flags, 14);
  option_freeze = Bit(flags, 15);
  option_showprogress = Bit(flags, 16);
  option_loadtransparent = Bit(flags, 17);
  option_scaleprogress = Bit(flags, 18);
  option_writeerrors = Bit(flags, 20);
  option_aborterrors = Bit(flags, 21);
  option_variableerrors = Bit(flags, 22);
  // Below data file version 5, the creation order flag keeps its previous value.
  if (g_wadVersion >= 5) option_CreationEventOrder = Bit(flags, 23);
  option_use_front_touch = Bit(flags, 24);
  option_use_rear_touch = Bit(flags, 25);
  g_Collision_Compatibilty_Mode = Bit(flags, 27);
  option_disablesandbox = Bit(flags, 28);
  g_fCopyOnWriteEnabled = Bit(flags, 29);
  option_scale = WAD_I32(chunk + 16);
  option_windowcolor = WAD_U32(chunk + 20);
  option_sync_vertex = WAD_I32(chunk + 36);
  option_priority = WAD_I32(chunk + 40);
  // The image is addressed as an offset from g_pWADBaseAddress.
  option_WADloadimage = g_pWADBaseAddress + WAD_U32(chunk + 52);
  // Any non-zero word becomes 1, so this layout yields only 0 or 1, never the default of 255.
  option_loadalpha = WAD_I32(chunk + 56) != 0 ? 1 : 0;
  return LoadConstants(chunk + 60, chunk + length);
}

bool LoadOldLayout(const uint8_t* chunk, uint32_t length) {
  // The old layout is a run of 4-byte words, with the constants starting at byte 140. The 144
  // bytes make room for the constant count.
  if (length < 144) return false;
  auto word = [chunk](int i) { return WAD_I32(chunk + 4 * i); };
  option_fullscreen = word(0) != 0 && !g_fInAWindow;
  option_interpolate = word(1) != 0;
  g_UseNewAudio = word(2) != 0;
  option_noborder = word(3) != 0;
  option_showcursor = word(4) != 0;
  option_scale = word(5);
  option_sizeable = word(6) != 0;
  option_stayontop = word(7) != 0;
  option_windowcolor = static_cast<uint32_t>(word(8));
  option_nobuttons = word(13) != 0;
  option_sync_vertex = word(14);
  option_screenkey = word(15) != 0;
  option_helpkey = word(16) != 0;
  option_quitkey = word(17) != 0;
  option_savekey = word(18) != 0;
  option_screenshotkey = word(19) != 0;
  option_closeesc = word(20) != 0;
  option_priority = word(21);
  option_freeze = word(22) != 0;
  option_showprogress = word(23) != 0;
  option_WADloadimage = g_pWADBaseAddress + static_cast<uint32_t>(word(26));
  option_loadtransparent = word(27) != 0;
  option_loadalpha = word(28) != 0 ? 1 : 0;
  option_scaleprogress = word(29) != 0;
  option_writeerrors = word(31) != 0;
  option_aborterrors = word(32) != 0;
  option_variableerrors = word(33) != 0;
  if (g_wadVersion >= 5) option_CreationEventOrder = word(34) != 0;
  // The old layout carries no touch settings, so both are switched off.
  option_use_front_touch = false;
  option_use_rear_touch = false;
  return LoadConstants(chunk + 140, chunk + length);
}

}  // namespace

void Option_Init() {
  option_fullscreen = false;
  option_interpolate = false;
  option_noborder = false;
  option_showcursor = true;
  option_scale = 100;
  option_sizeable = false;
  option_stayontop = false;
  option_windowcolor = 0xFFFFFF;
  option_nobuttons = false;
  option_freeze = false;
  option_sync_vertex = 0;
  option_screenkey = option_helpkey = option_quitkey = option_savekey = option_screenshotkey = true;
  option_closeesc = true;
  option_priority = 0;
  option_showprogress = true;
  option_loadtransparent = false;
  option_loadalpha = 255;
  option_scaleprogress = true;
  // "-noerrors" is the user's explicit choice and survives the defaults of the loaded game.
  option_displayerrors = !g_bNoErrorsSwitch;
  option_writeerrors = false;
  option_aborterrors = false;
  option_variableerrors = false;
  FreeConstants();
}

// The sign of the first word picks the layout. A negative value such as -1 means the newer layout,
// whose version follows at byte 4. Otherwise the word is the old layout's fullscreen flag.
bool Option_Load(const uint8_t* chunk, uint32_t length, const uint8_t* base) {
  (void)base;
  if (length < 4) return false;
  return WAD_I32(chunk) < 0 ? LoadNewLayout(chunk, length) : LoadOldLayout(chunk, length);
}

void Option_Quit() { FreeConstants(); }
