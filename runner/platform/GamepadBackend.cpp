// The gamepad back end's choice between the companion library and the SDL back end, and the
// runner's own button and axis translations; see GamepadBackend.h.
#include "platform/GamepadBackend.h"

#include <dlfcn.h>

#include <string>

#include "core/Console.h"
#include "platform/Gamepad.h"
#include "platform/Shell.h"

// Chooses at start-up between a companion library and the SDL back end, then routes every later
// call through that choice. Gamepad_StartBackend looks for the library next to the executable and
// uses it only when all six entry points resolve. Otherwise it fills every slot of the pad table
// with a fresh pad and starts SDL. After that, update, quit and translation calls go to the
// library when it is in use. Without the library, constants below 0x8000 pass through as raw
// indices, and higher runner constants are translated only for slots whose g_PadType is 2.
int32_t g_PadType[GAMEPAD_SLOTS];

namespace {

// The companion library's entry points; all six or none.
struct Companion {
  void* library = nullptr;
  int (*enumerate)() = nullptr;
  void (*init)() = nullptr;
  void (*quit)() = nullptr;
  void (*update)() = nullptr;
  int (*translateButton)(int, int) = nullptr;
  int (*translateAxis)(int, int) = nullptr;
};
// Replaced as a whole, and only once every entry point has resolved.
Companion g_companion;
bool g_useCompanion = false;

std::string g_companionPath;

template <typename F>
bool Find(void* library, const char* name, F& out) {
  // dlsym returns null for a missing name, which Find reports as false.
  out = reinterpret_cast<F>(dlsym(library, name));
  return out != nullptr;
}

bool LoadCompanion(const char* path) {
  void* library = dlopen(path, RTLD_LAZY);
  if (library == nullptr) return false;
  Companion c;
  c.library = library;
  if (!Find(library, "EnumerateGamepads", c.enumerate) || !Find(library, "ZuvaGamepadInitM", c.init) ||
      !Find(library, "ZuvaGamepadQuitM", c.quit) || !Find(library, "ZuvaGamepadUpdateM", c.update) ||
      !Find(library, "ZuvaTranslateGamepadButtonM", c.translateButton) ||
      !Find(library, "ZuvaTranslateGamepadAxisM", c.translateAxis)) {
    // Closing on the first missing entry point means a partial set is never stored and g_companion
    // stays unchanged.
    dlclose(library);
    return false;
  }
  g_companion = c;
  return true;
}

// The pads' layout indexes of the runner's button constants (32769 upward) on a mapped controller.
constexpr int32_t kButtonIndex[] = {11, 12, 13, 14, 15, 16, 21, 22, 25, 6, 24, 23, 17, 18, 19, 20};

bool MappedSlot(int32_t pad) { return pad >= 0 && pad < GAMEPAD_SLOTS && g_PadType[pad] == 2; }

}  // namespace

const char* Gamepad_CompanionPath() {
  std::string exe = GetExeName() != nullptr ? GetExeName() : "";
  const size_t slash = exe.rfind('/');
  // e.g. "/opt/game/run" gives "/opt/game" and an executable name without a slash gives ".".
  exe = slash == std::string::npos ? "." : exe.substr(0, slash);
  // The returned pointer stays valid only until the next call rebuilds g_companionPath.
  g_companionPath = exe + "/libZuvaGamepad.so";
  return g_companionPath.c_str();
}

int32_t TranslateIOSGamepadButton(int32_t pad, int32_t constant) {
  if (!MappedSlot(pad) || constant < GP_FACE1 || constant > GP_PADR) return -1;
  // Offsets from GP_FACE1 into the table: GP_FACE1 gives 11 and GP_FACE1 + 3 gives 14.
  return kButtonIndex[constant - GP_FACE1];
}

int32_t TranslateIOSGamepadAxis(int32_t pad, int32_t constant) {
  if (!MappedSlot(pad) || constant < GP_AXISLH || constant > GP_AXISRV) return -1;
  // Runner axis constants map to 0-based axis indices, e.g. GP_AXISLH gives 0.
  return constant - GP_AXISLH;
}

void GamepadInitM() { Gamepad_StartBackend(Gamepad_CompanionPath()); }

void Gamepad_StartBackend(const char* path) {
  // Clears any earlier loader error so the message below reflects this load only.
  dlerror();
  if (LoadCompanion(path)) {
    g_useCompanion = true;
    // The library's pads are enumerated before its init runs.
    g_companion.enumerate();
    g_companion.init();
    rel_csol->Output("libZuvaGamepad.so found at path %s\n", path);
    return;
  }
  const char* error = dlerror();
  if (error != nullptr) {
    rel_csol->Output("Unable to find libZuvaGamepad.so at path %s. Error %s\n", path, error);
  } else {
    rel_csol->Output("Unable to find libZuvaGamepad.so at path %s. No dlerror \n", path);
  }
  g_useCompanion = false;
  KQGamePad::SetGamePadCount(GAMEPAD_SLOTS);
  rel_csol->Output("GamepadInitM\n");
  for (int i = 0; i < GAMEPAD_SLOTS; ++i) {
    // Pads already in the slots are deleted and replaced, so a restart starts every slot fresh
    // with type 0.
    delete KQGamePad::ms_ppGamePads[i];
    KQGamePad::ms_ppGamePads[i] = new KQGamePad(GAMEPAD_BUTTONS, GAMEPAD_AXES);
    g_PadType[i] = 0;
  }
  GamepadSDL_Init();
}

void GamepadQuitM() {
  if (g_useCompanion) {
    g_companion.quit();
    return;
  }
  // SDL is shut down before the pads it feeds are deleted; the table then shrinks to nothing.
  GamepadSDL_Quit();
  for (int i = 0; i < KQGamePad::msGamePadCount; ++i) {
    delete KQGamePad::ms_ppGamePads[i];
    KQGamePad::ms_ppGamePads[i] = nullptr;
  }
  for (int32_t& kind : g_PadType) kind = 0;
  KQGamePad::SetGamePadCount(0);
  rel_csol->Output("GamepadQuitM\n");
}

void GamepadUpdateM() {
  if (g_useCompanion) {
    g_companion.update();
  } else if (KQGamePad::msGamePadCount > 0) {
    GamepadSDL_Update();
  }
}

bool GamepadSupportedM() { return true; }

void GamepadReportFailureM() {}

int32_t TranslateGamepadButtonM(int32_t pad, int32_t constant) {
  if (g_useCompanion) return g_companion.translateButton(pad, constant);
  // Codes below 0x8000 are already raw button indices and come back unchanged.
  return constant < 0x8000 ? constant : TranslateIOSGamepadButton(pad, constant);
}

int32_t TranslateGamepadAxisM(int32_t pad, int32_t constant) {
  if (g_useCompanion) return g_companion.translateAxis(pad, constant);
  return constant < 0x8000 ? constant : TranslateIOSGamepadAxis(pad, constant);
}
