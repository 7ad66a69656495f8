// SDL 2 opened at run time instead of linked. Linked, SDL and the fifty-odd libraries behind it
// (X11, Wayland, PulseAudio, ALSA, D-Bus, ...) are loaded and relocated before main, and they stay
// in the process's global scope, which every library loaded later searches first for each of its
// symbols: the OpenGL driver's load, the longest step before the first frame, searched past them
// for every one of its relocations. Opened with its symbols kept to itself, SDL leaves that scope.
//
// Every SDL entry the platform backend calls is defined here with SDL's own signature (its header's
// declaration checks it) and forwards through one table, so the callers stay as they are written.
// The first call opens the library (at start-up that is the quit signals' hint, on the main thread,
// before the driver's load starts, so the two loads do not wait for each other at the loader's
// lock); any thread may make it. A library that cannot be opened, or that lacks an entry, is said
// in one line on the debug console (DynamicLibrary.h) and ends the process with status 127, as the
// system loader ended it when SDL was linked. The runner runs on SDL 2.0.7 and later: an entry
// that came later is optional, bound when the library has it and otherwise left at a stand-in
// that does what the runner needs without it, so its callers call it as any other.
//
// Programs that call more of SDL themselves (tests, benchmarks, the replay harness) link it as
// well; the runner's calls then reach the same, already loaded library through this table.
#include <SDL.h>

#include <cstdlib>

#include "core/DynamicLibrary.h"

// Each entry: its return type, name, parameters and the arguments it passes on.
#define QZ_SDL_ENTRIES(X)                                                                                    \
  X(void, SDL_CloseAudioDevice, (SDL_AudioDeviceID dev), (dev))                                               \
  X(SDL_Window*, SDL_CreateWindow, (const char* title, int x, int y, int w, int h, Uint32 flags),             \
    (title, x, y, w, h, flags))                                                                               \
  X(void, SDL_Delay, (Uint32 ms), (ms))                                                                       \
  X(void, SDL_DestroyWindow, (SDL_Window* window), (window))                                                  \
  X(SDL_GLContext, SDL_GL_CreateContext, (SDL_Window* window), (window))                                      \
  X(void, SDL_GL_DeleteContext, (SDL_GLContext context), (context))                                           \
  X(void, SDL_GL_GetDrawableSize, (SDL_Window* window, int* w, int* h), (window, w, h))                       \
  X(int, SDL_GL_MakeCurrent, (SDL_Window* window, SDL_GLContext context), (window, context))                  \
  X(void, SDL_GL_ResetAttributes, (), ())                                                                     \
  X(int, SDL_GL_SetAttribute, (SDL_GLattr attr, int value), (attr, value))                                    \
  X(int, SDL_GL_SetSwapInterval, (int interval), (interval))                                                  \
  X(void, SDL_GL_SwapWindow, (SDL_Window* window), (window))                                                  \
  X(int, SDL_GameControllerAddMapping, (const char* mapping), (mapping))                                      \
  X(void, SDL_GameControllerClose, (SDL_GameController* controller), (controller))                           \
  X(int, SDL_GameControllerEventState, (int state), (state))                                                  \
  X(Sint16, SDL_GameControllerGetAxis, (SDL_GameController* controller, SDL_GameControllerAxis axis),         \
    (controller, axis))                                                                                       \
  X(Uint8, SDL_GameControllerGetButton, (SDL_GameController* controller, SDL_GameControllerButton button),    \
    (controller, button))                                                                                     \
  X(SDL_Joystick*, SDL_GameControllerGetJoystick, (SDL_GameController* controller), (controller))             \
  X(char*, SDL_GameControllerMapping, (SDL_GameController* controller), (controller))                         \
  X(SDL_GameController*, SDL_GameControllerOpen, (int index), (index))                                        \
  X(void, SDL_GameControllerUpdate, (), ())                                                                   \
  X(const char*, SDL_GetCurrentVideoDriver, (), ())                                                           \
  X(int, SDL_GetDisplayBounds, (int display, SDL_Rect* rect), (display, rect))                                \
  X(int, SDL_GetDisplayDPI, (int display, float* ddpi, float* hdpi, float* vdpi), (display, ddpi, hdpi, vdpi)) \
  X(int, SDL_GetDisplayUsableBounds, (int display, SDL_Rect* rect), (display, rect))                          \
  X(const char*, SDL_GetError, (), ())                                                                        \
  X(int, SDL_GetNumVideoDisplays, (), ())                                                                     \
  X(int, SDL_GetWindowBordersSize, (SDL_Window* window, int* top, int* left, int* bottom, int* right),        \
    (window, top, left, bottom, right))                                                                       \
  X(int, SDL_GetWindowDisplayIndex, (SDL_Window* window), (window))                                           \
  X(int, SDL_GetWindowDisplayMode, (SDL_Window* window, SDL_DisplayMode* mode), (window, mode))               \
  X(Uint32, SDL_GetWindowFlags, (SDL_Window* window), (window))                                               \
  X(void, SDL_GetWindowMinimumSize, (SDL_Window* window, int* w, int* h), (window, w, h))                     \
  X(void, SDL_GetWindowPosition, (SDL_Window* window, int* x, int* y), (window, x, y))                        \
  X(void, SDL_GetWindowSize, (SDL_Window* window, int* w, int* h), (window, w, h))                            \
  X(const char*, SDL_GetWindowTitle, (SDL_Window* window), (window))                                          \
  X(int, SDL_InitSubSystem, (Uint32 flags), (flags))                                                          \
  X(SDL_bool, SDL_IsGameController, (int index), (index))                                                     \
  X(void, SDL_JoystickClose, (SDL_Joystick* joystick), (joystick))                                            \
  X(int, SDL_JoystickEventState, (int state), (state))                                                        \
  X(SDL_bool, SDL_JoystickGetAttached, (SDL_Joystick* joystick), (joystick))                                  \
  X(SDL_JoystickID, SDL_JoystickGetDeviceInstanceID, (int index), (index))                                    \
  X(SDL_JoystickGUID, SDL_JoystickGetGUID, (SDL_Joystick* joystick), (joystick))                              \
  X(const char*, SDL_JoystickName, (SDL_Joystick* joystick), (joystick))                                      \
  X(SDL_Joystick*, SDL_JoystickOpen, (int index), (index))                                                    \
  X(void, SDL_LockAudioDevice, (SDL_AudioDeviceID dev), (dev))                                                \
  X(int, SDL_NumJoysticks, (), ())                                                                            \
  X(SDL_AudioDeviceID, SDL_OpenAudioDevice,                                                                   \
    (const char* device, int capture, const SDL_AudioSpec* desired, SDL_AudioSpec* obtained, int changes),    \
    (device, capture, desired, obtained, changes))                                                            \
  X(void, SDL_PauseAudioDevice, (SDL_AudioDeviceID dev, int pause), (dev, pause))                             \
  X(int, SDL_PollEvent, (SDL_Event* event), (event))                                                          \
  X(void, SDL_QuitSubSystem, (Uint32 flags), (flags))                                                         \
  X(void, SDL_RaiseWindow, (SDL_Window* window), (window))                                                    \
  X(SDL_bool, SDL_SetHint, (const char* name, const char* value), (name, value))                              \
  X(int, SDL_SetWindowFullscreen, (SDL_Window* window, Uint32 flags), (window, flags))                        \
  X(void, SDL_SetWindowMinimumSize, (SDL_Window* window, int w, int h), (window, w, h))                       \
  X(void, SDL_SetWindowPosition, (SDL_Window* window, int x, int y), (window, x, y))                          \
  X(void, SDL_SetWindowResizable, (SDL_Window* window, SDL_bool resizable), (window, resizable))              \
  X(void, SDL_SetWindowSize, (SDL_Window* window, int w, int h), (window, w, h))                              \
  X(void, SDL_SetWindowTitle, (SDL_Window* window, const char* title), (window, title))                       \
  X(int, SDL_ShowCursor, (int toggle), (toggle))                                                              \
  X(int, SDL_ShowMessageBox, (const SDL_MessageBoxData* data, int* button), (data, button))                   \
  X(int, SDL_ShowSimpleMessageBox, (Uint32 flags, const char* title, const char* message, SDL_Window* window), \
    (flags, title, message, window))                                                                          \
  X(void, SDL_ShowWindow, (SDL_Window* window), (window))                                                     \
  X(void, SDL_UnlockAudioDevice, (SDL_AudioDeviceID dev), (dev))                                              \
  X(int, SDL_WaitEventTimeout, (SDL_Event* event, int timeout), (event, timeout))                             \
  X(void, SDL_WarpMouseInWindow, (SDL_Window* window, int x, int y), (window, x, y))                          \
  X(Uint32, SDL_WasInit, (Uint32 flags), (flags))                                                             \
  X(void, SDL_free, (void* memory), (memory))                                                                 \
  X(char*, SDL_getenv, (const char* name), (name))

// The optional entries, each with its stand-in (a function of the entry's signature, without
// captures). SDL_TLSCleanup (2.0.16) frees the calling thread's SDL storage (a message box thread's
// error text); before it SDL kept that storage until the process ended, and nothing is to be freed.
#define QZ_SDL_OPTIONAL_ENTRIES(X) X(void, SDL_TLSCleanup, (), (), [] {})

namespace {

#define QZ_SDL_TABLE_ENTRY(type, name, parameters, arguments) QZ_DYNAMIC_LIBRARY_ENTRY(name)
#define QZ_SDL_TABLE_BIND(type, name, parameters, arguments) QZ_DYNAMIC_LIBRARY_BIND(name)
#define QZ_SDL_OPTIONAL_ENTRY(type, name, parameters, arguments, standIn) decltype(&::name) name = standIn;
#define QZ_SDL_OPTIONAL_BIND(type, name, parameters, arguments, standIn) library.BindOptional(#name, entries.name);

struct Entries {
  QZ_SDL_ENTRIES(QZ_SDL_TABLE_ENTRY)
  QZ_SDL_OPTIONAL_ENTRIES(QZ_SDL_OPTIONAL_ENTRY)
};

// The soname of SDL 2's one ABI.
constexpr const char* kSoname = "libSDL2-2.0.so.0";

const Entries& Open() {
  const Entries* opened = DynamicLibrary_Open<Entries>(
      kSoname, [](DynamicLibrary& library, Entries& entries) {
        QZ_SDL_ENTRIES(QZ_SDL_TABLE_BIND)
        QZ_SDL_OPTIONAL_ENTRIES(QZ_SDL_OPTIONAL_BIND)
      });
  if (opened == nullptr) std::_Exit(127);  // nothing runs without SDL; the reason has been said
  // SDL's first subsystem start, whatever the subsystem, opens its desktop-bus library (libdbus):
  // a start with no subsystem does that alone, here, with the library. At start-up this is the
  // main thread before any other exists; left to the video's start, that opening could wait at the
  // loader's lock behind the GL driver's load (tens of milliseconds) and hold back the main
  // thread's reading of the data file, which otherwise runs beside that load.
  opened->SDL_InitSubSystem(0);
  return *opened;
}

// The table, opened by the first call from any thread (a function-local static: one test of a
// flag once it is set).
const Entries& SDL() {
  static const Entries& table = Open();
  return table;
}

}  // namespace

#define QZ_SDL_FORWARD(type, name, parameters, arguments) \
  type name parameters { return SDL().name arguments; }
#define QZ_SDL_OPTIONAL_FORWARD(type, name, parameters, arguments, standIn) QZ_SDL_FORWARD(type, name, parameters, arguments)
QZ_SDL_ENTRIES(QZ_SDL_FORWARD)
QZ_SDL_OPTIONAL_ENTRIES(QZ_SDL_OPTIONAL_FORWARD)
