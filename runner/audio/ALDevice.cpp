// Opening and closing the output device with its fallback, the base device's empty operations, and
// the output device over the platform's audio output (ALDevice.h, AudioDevice.h).
#include "audio/ALDevice.h"

#include <cstring>

#include "audio/AudioDevice.h"
#include "core/Console.h"

bool ALCdevice_struct::openPlayback(const char*) { return true; }
bool ALCdevice_struct::closePlayback() { return true; }
bool ALCdevice_struct::resetPlayback() { return true; }
bool ALCdevice_struct::startPlayback() { return true; }
bool ALCdevice_struct::stopPlayback() { return true; }
bool ALCdevice_struct::pausePlayback() { return true; }
bool ALCdevice_struct::resumePlayback() { return true; }
bool ALCdevice_struct::openRecording(int, int) { return true; }
bool ALCdevice_struct::closeRecording() { return true; }
bool ALCdevice_struct::startRecording() { return true; }
bool ALCdevice_struct::stopRecording() { return true; }
void ALCdevice_struct::getRecordingData(void*, int) {}
int ALCdevice_struct::getRecordingDataLen() { return 0; }

namespace {

// The platform's audio thread pulls one block: mix, then advance by the same count. Without a
// current context (before start-up, after shut-down) the block stays silent.
void OutputCallback(void* user, float* out, int frames) {
  ALCdevice* device = static_cast<ALCdevice*>(user);
  std::memset(out, 0, static_cast<size_t>(frames) * channelsFromFormat(device->format) * sizeof(float));
  aluMixData(device, out, frames, true);
  aluAdvanceSource(device, frames);
}

// The float output format for a channel count, or 0 when the layer has no layout for it.
ALenum FloatFormatFor(int channels) {
  switch (channels) {
    case 1: return AL_FORMAT_MONO_FLOAT32;
    case 2: return AL_FORMAT_STEREO_FLOAT32;
    case 4: return AL_FORMAT_QUAD32;
    case 6: return AL_FORMAT_51CHN32;
    case 7: return AL_FORMAT_61CHN32;
    case 8: return AL_FORMAT_71CHN32;
    default: return 0;
  }
}

// Open, panning, format and start, in that order; false at the first step that fails or leaves an
// error pending.
bool Bring(ALCdevice* device) {
  if (!device->openPlayback("null") || alGetError() != AL_NO_ERROR) return false;
  if (!device->initPanning() || alGetError() != AL_NO_ERROR) return false;
  if (!device->resetPlayback() || alGetError() != AL_NO_ERROR) return false;
  return device->startPlayback() && alGetError() == AL_NO_ERROR;
}

}  // namespace

ALCdevice_output::~ALCdevice_output() {
  if (open) closePlayback();
}

// Opens the device and takes its format: its own rate, and float samples in its own channel count
// when the layer has a speaker layout for it (else stereo, which the device converts). The format
// is chosen here so that the panning table, made next, matches it.
bool ALCdevice_output::openPlayback(const char*) {
  if (!Audio_Device().OutputOpen(&deviceRate, &deviceChannels)) return false;
  open = true;
  rate = static_cast<uint32_t>(deviceRate);
  format = FloatFormatFor(deviceChannels);
  if (format == 0) {
    dbg_csol->Output("Warning: unhandled channel count %d, using Stereo\n", deviceChannels);
    format = AL_FORMAT_STEREO_FLOAT32;
  }
  return true;
}

bool ALCdevice_output::closePlayback() {
  if (open) Audio_Device().OutputClose();
  open = false;
  return true;
}

// Fixes the chosen format on the device and installs the mixing callback.
bool ALCdevice_output::resetPlayback() {
  if (!open) return false;
  return Audio_Device().OutputConfigure(static_cast<int>(rate), channelsFromFormat(format), OutputCallback, this);
}

bool ALCdevice_output::startPlayback() { return open && Audio_Device().OutputStart(); }

bool ALCdevice_output::stopPlayback() { return open && Audio_Device().OutputStop(); }

bool ALCdevice_output::pausePlayback() { return stopPlayback(); }

bool ALCdevice_output::resumePlayback() {
  closePlayback();
  return openPlayback("null") && initPanning() && resetPlayback() && startPlayback();
}

ALCdevice* alcOpenDevice(const ALCchar*) {
  ALCdevice* device = new ALCdevice_output();
  if (Bring(device)) return device;
  delete device;
  rel_csol->Output("Could not initialize audio output device.  Falling back to use dummy output.\n");
  device = new ALCdevice_null();
  device->openPlayback("null");
  device->initPanning();
  device->resetPlayback();
  device->startPlayback();
  return device;
}

ALCboolean alcCloseDevice(ALCdevice* device) {
  device->stopPlayback();
  device->closePlayback();
  delete device;
  return 1;
}
