// The audio device the platform lends to the mixing layer: one output stream of interleaved 32-bit
// float frames pulled through a callback, and one capture stream of 16-bit mono samples pushed
// through a callback. The platform layer fills an AudioDeviceInterface at start-up and installs it;
// entries it leaves null answer "no device" (opening fails, the rest does nothing), and without any
// installation the mixing layer falls back to its silent null device.
//
// Threads: the Output and Capture operations are called from the thread that owns the device (the
// main thread); the two callbacks run on the platform's own audio threads. Every failure prints its
// reason on the debug console and returns false.
#pragma once

#include <cstdint>

// Fills `frames` interleaved float frames at `out` (the configured channel count per frame).
typedef void (*AudioOutputCallback)(void* user, float* out, int frames);
// Receives `count` 16-bit mono samples at the capture rate.
typedef void (*AudioCaptureCallback)(void* user, const int16_t* samples, int count);

struct AudioDeviceInterface {
  // Opens the default output device, silent until started, and reports its own rate and channels.
  bool (*OutputOpen)(int* rate, int* channels);
  // Fixes the format the callback delivers (the device converts when it differs from its own) and
  // installs the callback.
  bool (*OutputConfigure)(int rate, int channels, AudioOutputCallback callback, void* user);
  bool (*OutputStart)();
  bool (*OutputStop)();
  void (*OutputClose)();
  // Opens the default input device for 16-bit mono, preferring `rate`; reports the rate it runs at.
  bool (*CaptureOpen)(int rate, AudioCaptureCallback callback, void* user, int* hardwareRate);
  bool (*CaptureStart)();
  bool (*CaptureStop)();
  void (*CaptureClose)();
};

// Installs the platform's device (copied; null entries become the defaults). Call before the audio
// start-up opens the output.
void Audio_InstallDevice(const AudioDeviceInterface* device);
// The installed device with every entry set.
const AudioDeviceInterface& Audio_Device();
