// The OpenGL driver loaded ahead of the window (GLContext.h, GLDriverPreload.h). The load goes
// through EGL, opened at run time: the display of the first EGL device that initialises, the one
// SDL's off-screen driver picks in the same way. Initialising it loads the driver's libraries,
// relocates them and runs their set-up; they stay loaded (the display is never terminated), so the
// window's context, made on this display or on an X11 or Wayland one, finds them in place. Every
// failure leaves the context to be made the usual way.
#include "platform/linux/GLDriverPreload.h"

#include <dlfcn.h>

#include <cstdint>
#include <cstdlib>
#include <thread>

#include "platform/GLContext.h"

namespace {

// The few EGL types and entries the load uses (EGL 1.4 with EGL_EXT_device_enumeration and
// EGL_EXT_platform_device).
using EGLDisplay = void*;
using EGLDeviceEXT = void*;
using EGLint = int32_t;
using EGLBoolean = unsigned int;
using EGLenum = unsigned int;
constexpr EGLenum kEGL_PLATFORM_DEVICE_EXT = 0x313F;
constexpr EGLint kMaxDevices = 16;

using PFN_GetProcAddress = void* (*)(const char*);
using PFN_Initialize = EGLBoolean (*)(EGLDisplay, EGLint*, EGLint*);
using PFN_Terminate = EGLBoolean (*)(EGLDisplay);
using PFN_QueryDevices = EGLBoolean (*)(EGLint, EGLDeviceEXT*, EGLint*);
using PFN_GetPlatformDisplay = EGLDisplay (*)(EGLenum, void*, const EGLint*);

// Joined at exit when start-up ended before a window was made.
struct Loader {
  std::thread thread;
  ~Loader() {
    if (thread.joinable()) thread.join();
  }
} g_Loader;

bool g_Started = false;

template <typename F>
F Entry(void* library, PFN_GetProcAddress getProc, const char* name) {
  void* entry = dlsym(library, name);
  if (entry == nullptr && getProc != nullptr) entry = getProc(name);
  return reinterpret_cast<F>(entry);
}

// The library stays open and the display initialised, so that the driver stays loaded.
void LoadDriver() {
  void* egl = dlopen("libEGL.so.1", RTLD_NOW | RTLD_LOCAL);
  if (egl == nullptr) return;
  const auto getProc = reinterpret_cast<PFN_GetProcAddress>(dlsym(egl, "eglGetProcAddress"));
  const auto initialize = Entry<PFN_Initialize>(egl, getProc, "eglInitialize");
  const auto terminate = Entry<PFN_Terminate>(egl, getProc, "eglTerminate");
  const auto queryDevices = Entry<PFN_QueryDevices>(egl, getProc, "eglQueryDevicesEXT");
  const auto getDisplay = Entry<PFN_GetPlatformDisplay>(egl, getProc, "eglGetPlatformDisplayEXT");
  if (initialize == nullptr || terminate == nullptr || queryDevices == nullptr || getDisplay == nullptr) return;
  EGLDeviceEXT devices[kMaxDevices];
  EGLint count = 0;
  if (queryDevices(kMaxDevices, devices, &count) == 0) return;
  for (EGLint i = 0; i < count; ++i) {
    EGLDisplay display = getDisplay(kEGL_PLATFORM_DEVICE_EXT, devices[i], nullptr);
    if (display == nullptr) continue;
    EGLint major = 0, minor = 0;
    if (initialize(display, &major, &minor) != 0) return;
    terminate(display);
  }
}

}  // namespace

void Platform_PreloadGLDriver() {
  if (g_Started) return;
  g_Started = true;
  g_Loader.thread = std::thread(LoadDriver);
  // Exit handlers run last-registered first: this one, registered after the memory manager was
  // set up, waits for the load before the memory manager's teardown (exit from anywhere).
  std::atexit(GLDriverPreload_Wait);
}

void GLDriverPreload_Wait() {
  if (g_Loader.thread.joinable()) g_Loader.thread.join();
}

void Platform_FinishGLDriverPreload() { GLDriverPreload_Wait(); }
