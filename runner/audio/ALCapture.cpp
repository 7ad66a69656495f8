// The capture device (ALDevice.h) and the alcCapture entry points. The platform's capture thread
// writes 16-bit mono samples at the hardware rate into a 32-second ring (a full ring drops what does
// not fit); the main thread reads them back decimated to the requested rate, each output sample the
// running average of the input samples it covers. Recording always runs at 16000 Hz.
#include <algorithm>
#include <cstring>

#include "audio/ALDevice.h"
#include "audio/AudioDevice.h"
#include "core/MemoryManager.h"
#include "core/RingBuffer.h"

namespace {

void CaptureCallback(void* user, const int16_t* samples, int count) {
  ALCdevice_capture* device = static_cast<ALCdevice_capture*>(user);
  if (device->recording && device->ring != nullptr) device->ring->Write(samples, static_cast<size_t>(count) * 2);
}

}  // namespace

ALCdevice_capture* GetCaptureDevice() {
  static ALCdevice_capture* device = new ALCdevice_capture();
  return device;
}

ALCdevice_capture::~ALCdevice_capture() { closeRecording(); }

bool ALCdevice_capture::openRecording(int requestedRate, int frames) {
  int hwRate = 0;
  if (!Audio_Device().CaptureOpen(requestedRate, CaptureCallback, this, &hwRate) || hwRate <= 0) {
    closeRecording();
    return false;
  }
  open = true;
  rate = static_cast<uint32_t>(requestedRate);
  requestedFrames = frames;
  hardwareRate = hwRate;
  ratio = static_cast<float>(hwRate) / static_cast<float>(requestedRate);
  scratchSamples = static_cast<size_t>(hwRate);
  scratch = static_cast<int16_t*>(MemoryManager::Alloc(scratchSamples * 2, __FILE__, __LINE__, true));
  ring = new QZRingBuffer(static_cast<size_t>(hwRate) * 2 * 32);
  return true;
}

bool ALCdevice_capture::closeRecording() {
  if (recording) stopRecording();
  // The platform's thread is gone once the device is closed, so the ring can go after it.
  if (open) Audio_Device().CaptureClose();
  open = false;
  delete ring;
  ring = nullptr;
  MemoryManager::Free(scratch);
  scratch = nullptr;
  scratchSamples = 0;
  return true;
}

bool ALCdevice_capture::startRecording() {
  closeRecording();
  if (!openRecording(16000, 32000)) return false;
  recording = true;
  return Audio_Device().CaptureStart();
}

bool ALCdevice_capture::stopRecording() {
  recording = false;
  return !open || Audio_Device().CaptureStop();
}

void ALCdevice_capture::getRecordingData(void* out, int count) {
  if (ring == nullptr || count <= 0) return;
  size_t bytes = static_cast<size_t>(2.0f * static_cast<float>(count) * ratio) & ~static_cast<size_t>(1);
  // The windows reach one sample past what is read when the rate ratio is below 1; the scratch
  // block grows to hold any request, and samples the ring could not supply read as silence.
  size_t needed = bytes / 2 + 1;
  if (needed > scratchSamples) {
    MemoryManager::Free(scratch);
    scratch = static_cast<int16_t*>(MemoryManager::Alloc(needed * 2, __FILE__, __LINE__, false));
    scratchSamples = scratch != nullptr ? needed : 0;
    if (scratch == nullptr) return;
  }
  size_t got = static_cast<size_t>(ring->Read(scratch, bytes));
  std::memset(reinterpret_cast<uint8_t*>(scratch) + got, 0, scratchSamples * 2 - got);

  int16_t* samples = static_cast<int16_t*>(out);
  const uint64_t step = static_cast<uint64_t>(ratio * 16384.0f);
  size_t windowStart = 0;
  for (int k = 0; k < count; ++k) {
    size_t windowEnd = std::min<size_t>((static_cast<uint64_t>(k) * step) >> 14, scratchSamples - 1);
    if (windowEnd <= windowStart) {
      samples[k] = scratch[std::min(windowStart, scratchSamples - 1)];
      continue;
    }
    int32_t value = scratch[windowStart];
    for (size_t i = windowStart; i < windowEnd; ++i) value = (value + scratch[i]) >> 1;
    samples[k] = static_cast<int16_t>(value);
    windowStart = windowEnd;
  }
}

int ALCdevice_capture::getRecordingDataLen() {
  if (ring == nullptr) return 0;
  return static_cast<int>(static_cast<float>(ring->LengthUsed()) / (2.0f * ratio));
}

ALCdevice* alcCaptureOpenDevice(const ALCchar*, ALCuint, ALCenum, ALCsizei) { return GetCaptureDevice(); }

ALCboolean alcCaptureCloseDevice(ALCdevice* device) {
  device->stopRecording();
  device->closeRecording();
  return 1;
}

void alcCaptureStart(ALCdevice* device) { device->startRecording(); }

void alcCaptureStop(ALCdevice* device) { device->stopRecording(); }

void alcCaptureSamples(ALCdevice* device, ALCvoid* out, ALCsizei count) { device->getRecordingData(out, count); }
