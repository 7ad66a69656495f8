// The platform's audio device as installed (AudioDevice.h), with "no device" defaults.
#include "audio/AudioDevice.h"

namespace {

bool NoOutputOpen(int*, int*) { return false; }
bool NoOutputConfigure(int, int, AudioOutputCallback, void*) { return false; }
bool NoCaptureOpen(int, AudioCaptureCallback, void*, int*) { return false; }
bool NoOp() { return false; }
void NoClose() {}

// Every entry is a no-device stub: opens, starts and stops return false, and closes do nothing.
AudioDeviceInterface Defaults() {
  return {NoOutputOpen, NoOutputConfigure, NoOp, NoOp, NoClose, NoCaptureOpen, NoOp, NoOp, NoClose};
}

// Starts with the defaults, so Audio_Device returns a complete table even before any installation.
AudioDeviceInterface g_Device = Defaults();

template <typename Fn>
void Take(Fn& slot, Fn given) {
  if (given != nullptr) slot = given;
}

}  // namespace

void Audio_InstallDevice(const AudioDeviceInterface* device) {
  // Resets first so entries from an earlier installation do not survive. A null device leaves only
  // the defaults, and each null entry keeps its default.
  g_Device = Defaults();
  if (device == nullptr) return;
  Take(g_Device.OutputOpen, device->OutputOpen);
  Take(g_Device.OutputConfigure, device->OutputConfigure);
  Take(g_Device.OutputStart, device->OutputStart);
  Take(g_Device.OutputStop, device->OutputStop);
  Take(g_Device.OutputClose, device->OutputClose);
  Take(g_Device.CaptureOpen, device->CaptureOpen);
  Take(g_Device.CaptureStart, device->CaptureStart);
  Take(g_Device.CaptureStop, device->CaptureStop);
  Take(g_Device.CaptureClose, device->CaptureClose);
}

const AudioDeviceInterface& Audio_Device() { return g_Device; }
