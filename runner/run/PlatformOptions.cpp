// The runner's keys in the options file; see PlatformOptions.h.
#include "run/PlatformOptions.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/Console.h"
#include "core/OverlayPages.h"
#include "core/RValue.h"
#include "data/DataFileBase.h"
#include "data/IniFile.h"
#include "draw/GraphicsHost.h"
#include "physics/PhysicsWorld.h"
#include "run/CommandLine.h"
#include "run/Startup.h"

DefaultOrientations g_DefaultOrientations;

namespace {

constexpr const char* kSection = "Mac";
// The shell copies the name and the copyright into buffers of this size, terminator included.
constexpr size_t kShellTextBuffer = 512;

void Refuse(const char* key, const char* why) {
  dbg_csol->Output("options.ini: [%s] %s %s; it is ignored\n", kSection, key, why);
}

// A whole number in the int range, optionally signed, and nothing else.
bool ParseInt(const char* text, int* out) {
  if (*text == '\0') return false;
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  if (*end != '\0' || errno == ERANGE || value < INT_MIN || value > INT_MAX) return false;
  *out = static_cast<int>(value);
  return true;
}

// Whether the text is well-formed UTF-8: shortest forms only, no surrogates, nothing above
// U+10FFFF.
bool IsUtf8(const char* text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  while (*p != 0) {
    const unsigned lead = *p++;
    if (lead < 0x80) continue;
    int more;
    unsigned cp, min;
    if ((lead & 0xE0) == 0xC0) {
      more = 1, cp = lead & 0x1F, min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      more = 2, cp = lead & 0x0F, min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      more = 3, cp = lead & 0x07, min = 0x10000;
    } else {
      return false;
    }
    for (; more > 0; --more, ++p) {
      if ((*p & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (*p & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
  }
  return true;
}

// The key's integer into *out; an absent key leaves it, a malformed one is refused.
bool ReadInt(IniFile* options, const char* key, int* out) {
  const char* text = options->ReadString(kSection, key, nullptr);
  if (text == nullptr) return false;
  if (ParseInt(text, out)) return true;
  Refuse(key, "is not a whole number");
  return false;
}

// The key's text for the shell; null when absent or refused.
const char* ReadShellText(IniFile* options, const char* key) {
  const char* text = options->ReadString(kSection, key, nullptr);
  if (text == nullptr) return nullptr;
  if (std::strlen(text) >= kShellTextBuffer) {
    Refuse(key, "is longer than 511 bytes");
    return nullptr;
  }
  if (!IsUtf8(text)) {
    Refuse(key, "is not UTF-8 text");
    return nullptr;
  }
  return text;
}

// "True", "False", or a number (non-zero: true); an absent or malformed key leaves the flag.
void ReadOrientation(IniFile* options, const char* key, bool* flag) {
  const char* text = options->ReadString(kSection, key, nullptr);
  if (text == nullptr) return;
  int value = 0;
  if (std::strcmp(text, "True") == 0)
    *flag = true;
  else if (std::strcmp(text, "False") == 0)
    *flag = false;
  else if (ParseInt(text, &value))
    *flag = value != 0;
  else
    Refuse(key, "is neither True, False nor a number");
}

}  // namespace

void Platform_Setup(IniFile* options) {
  if (options == nullptr) return;
  if (const char* name = ReadShellText(options, "DisplayName")) {
    QZStrFree(g_pGameDisplayName);
    g_pGameDisplayName = QZStrDup(name);
    g_GraphicsShell.setTitle(name);
  }
  if (const char* copyright = ReadShellText(options, "Copyright")) g_ShellStartupHooks.propagateCopyright(copyright);
  ReadInt(options, "MajorVersion", &g_GameVersionMajor);
  ReadInt(options, "MinorVersion", &g_GameVersionMinor);
  ReadInt(options, "BuildVersion", &g_GameVersionBuild);

  DefaultOrientations& o = g_DefaultOrientations;
  ReadOrientation(options, "OrientLandscape", &o.landscape);
  ReadOrientation(options, "OrientLandscapeFlipped", &o.landscapeFlipped);
  ReadOrientation(options, "OrientPortrait", &o.portrait);
  ReadOrientation(options, "OrientPortraitFlipped", &o.portraitFlipped);
  g_ShellStartupHooks.restrictOrientation(o.landscape, o.portrait, o.landscapeFlipped, o.portraitFlipped);

  int debug = 0, trace = 0;
  if (ReadInt(options, "Debug", &debug) && debug != 0) {
    g_DebugMode = true;
    GraphicsPerf::ms_DisplayFlags = 0x02;
    CPhysicsWorld::SetDebugMode();
  }
  if (ReadInt(options, "Trace", &trace) && trace != 0) g_fVMTrace = true;
}
