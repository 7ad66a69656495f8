// Opening and closing the mixing layer for the whole run (ALut.h).
#include "audio/ALut.h"

namespace {

bool g_alutInitialised = false;
ALCcontext* g_alutContext = nullptr;

}  // namespace

bool alutInit(int* argc, char** argv) {
  if (g_alutInitialised || ((argc == nullptr) != (argv == nullptr))) return false;
  ALCdevice* device = alcOpenDevice(nullptr);
  ALCcontext* context = alcCreateContext(device, nullptr);
  if (context == nullptr) {
    alcCloseDevice(device);
    return false;
  }
  if (!alcMakeContextCurrent(context)) {
    alcDestroyContext(context);
    alcCloseDevice(device);
    return false;
  }
  g_alutContext = context;
  g_alutInitialised = true;
  return true;
}

bool alutExit() {
  if (!g_alutInitialised) return false;
  // No context current first, so the output stops mixing; the device is closed (its thread ended)
  // before the context goes, so no mix still in progress can reach a destroyed context.
  if (!alcMakeContextCurrent(nullptr)) return false;
  ALCdevice* device = alcGetContextsDevice(g_alutContext);
  if (alcGetError(device) != 0) return false;
  if (!alcCloseDevice(device)) return false;
  alcDestroyContext(g_alutContext);
  g_alutContext = nullptr;
  g_alutInitialised = false;
  return true;
}
