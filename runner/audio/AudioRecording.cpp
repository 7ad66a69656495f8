// Recording (AudioQueue.h): the capture-device list, recorders by slot, and the capture step that
// hands every tenth of a second of input to the game in a buffer (event 73).
#include <cstring>
#include <vector>

#include "audio/ALDevice.h"
#include "audio/AudioQueue.h"
#include "audio/QZOpenAL.h"
#include "core/Console.h"
#include "core/MemoryManager.h"
#include "core/RValue.h"
#include "core/WorldConstants.h"
#include "data/AsyncRequest.h"
#include "data/Buffer.h"
#include "data/BufferTable.h"
#include "data/DS_Helpers.h"

namespace {

// One entry of the capture-device list; it owns its copy of the name, which the destructor frees.
struct SRecordingDevice {
  char* name = nullptr;
  ~SRecordingDevice() { MemoryManager::Free(name); }
};

// One recorder slot: the open capture device and its settings; deviceName is the owned copy
// GetRecorderFromDevice compares to find the slot already using a device.
struct SRecordingInfo {
  int32_t sampleRate = 16000;
  int32_t format = AL_FORMAT_MONO16;
  char* deviceName = nullptr;
  bool recording = false;
  ALCdevice* device = nullptr;
  ~SRecordingInfo() { MemoryManager::Free(deviceName); }
};

// Device indices given to the game are positions in this list, and enumerateCaptureDevices
// rebuilds it, so an index means something only until the next enumeration.
std::vector<SRecordingDevice*> g_recordingDevices;
// Recorder numbers returned to the game are slots here; a stopped recorder leaves a null slot that
// the next start reuses, so other recorders keep their numbers.
std::vector<SRecordingInfo*> g_recorders;

void deviceListClear() {
  for (SRecordingDevice* device : g_recordingDevices) delete device;
  g_recordingDevices.clear();
}

void deviceListAdd(const char* name) {
  SRecordingDevice* device = new SRecordingDevice();
  device->name = QZStrDup(name);
  g_recordingDevices.push_back(device);
}

// Returns null for any number outside the table and for an emptied slot.
SRecordingInfo* GetRecorder(int channel) {
  return channel >= 0 && channel < static_cast<int>(g_recorders.size()) ? g_recorders[static_cast<size_t>(channel)]
                                                                        : nullptr;
}

// Indexes the device list without a range check, so callers pass only an index CheckDevice has
// accepted; matching is by name because a recorder keeps no device index.
SRecordingInfo* GetRecorderFromDevice(int device) {
  const char* name = g_recordingDevices[static_cast<size_t>(device)]->name;
  for (SRecordingInfo* recorder : g_recorders) {
    if (recorder != nullptr && recorder->deviceName != nullptr && std::strcmp(recorder->deviceName, name) == 0) {
      return recorder;
    }
  }
  return nullptr;
}

// The device is an entry of the list; otherwise the message for a number outside the list (or,
// for the number just past it or an emptied entry, the second message) is printed.
bool CheckDevice(int device, const char* outside, const char* missing) {
  const int count = static_cast<int>(g_recordingDevices.size());
  // device == count passes this test on purpose, so that it is reported with the second message.
  if (device < 0 || device > count) {
    dbg_csol->Output(outside, device);
    return false;
  }
  if (device == count || g_recordingDevices[static_cast<size_t>(device)] == nullptr) {
    dbg_csol->Output(missing, device);
    return false;
  }
  return true;
}

// Stops capture, closes the device, frees the record and empties the slot so its number can be
// reused; the slot must hold a recorder.
void StopRecorder(size_t slot) {
  SRecordingInfo* recorder = g_recorders[slot];
  alcCaptureStop(recorder->device);
  alcCaptureCloseDevice(recorder->device);
  delete recorder;
  g_recorders[slot] = nullptr;
}

}  // namespace

int enumerateCaptureDevices() {
  deviceListClear();
  // The specifier is a run of NUL-terminated names ended by an empty name; the loop steps past
  // each name and its terminator, so "A\0BB\0\0" yields "A" then "BB".
  const ALCchar* names = alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER);
  while (names != nullptr && *names != '\0') {
    deviceListAdd(names);
    names += std::strlen(names) + 1;
  }
  return static_cast<int>(g_recordingDevices.size());
}

// Each call re-enumerates, so it also refreshes the indices the other functions take.
int Audio_GetRecorderCount() { return enumerateCaptureDevices(); }

int Audio_GetRecorderInfo(int device) {
  if (!CheckDevice(device, "audio_get_recorder_info: device %d not available\n",
                   "audio_get_recorder_info: device %d no longer attached\n")) {
    return -1;
  }
  // Builds a map of five key/value entries; only the name and the index come from the device,
  // while the format, rate and channel values are fixed.
  return CreateDsMap(5, "name", 0.0, g_recordingDevices[static_cast<size_t>(device)]->name, "index",
                     static_cast<double>(device), nullptr, "data_format", 4.0, nullptr, "sample_rate", 16000.0, nullptr,
                     "channels", 0.0, nullptr);
}

int Audio_StartRecording(int device) {
  if (!CheckDevice(device, "audio_start_recording: device %d out of range\n",
                   "audio_start_recording: device %d not available\n")) {
    return -1;
  }
  SRecordingInfo* recorder = GetRecorderFromDevice(device);
  // A device already held by a recording slot is refused rather than opened a second time.
  if (recorder != nullptr && recorder->recording) {
    dbg_csol->Output("audio_start_recording: device %d already recording\n", device);
    return -1;
  }
  if (recorder == nullptr) {
    recorder = new SRecordingInfo();
    // The first null slot is reused; if there is none, a new slot is appended.
    size_t slot = 0;
    while (slot < g_recorders.size() && g_recorders[slot] != nullptr) ++slot;
    if (slot == g_recorders.size()) g_recorders.push_back(nullptr);
    g_recorders[slot] = recorder;
    const char* name = g_recordingDevices[static_cast<size_t>(device)]->name;
    // 16 kHz mono 16-bit with room for 32000 sample frames, two seconds of input, for the tick to
    // drain.
    recorder->device = alcCaptureOpenDevice(name, 16000, AL_FORMAT_MONO16, 32000);
    if (ALenum error = alGetError()) dbg_csol->Output("OpenAL error: %d (%s)\n", error, "alcCaptureOpenDevice");
    // The slot is emptied before the record is freed, so the table never keeps a pointer to it.
    if (recorder->device == nullptr) {
      g_recorders[slot] = nullptr;
      delete recorder;
      dbg_csol->Output("audio_start_recording : Unable to open recording device '%s'\n", name);
      return -1;
    }
    recorder->sampleRate = 16000;
    recorder->format = AL_FORMAT_MONO16;
    recorder->deviceName = QZStrDup(name);
  }
  alcCaptureStart(recorder->device);
  if (ALenum error = alGetError()) dbg_csol->Output("OpenAL error: %d (%s)\n", error, "alcCaptureStart");
  // The capture device opens the platform's input when it starts.
  if (!static_cast<ALCdevice_capture*>(recorder->device)->open) {
    // Every slot holding this record is cleared before it is deleted.
    for (size_t slot = 0; slot < g_recorders.size(); ++slot) {
      if (g_recorders[slot] == recorder) g_recorders[slot] = nullptr;
    }
    dbg_csol->Output("audio_start_recording : Unable to open recording device '%s'\n", recorder->deviceName);
    delete recorder;
    return -1;
  }
  recorder->recording = true;
  // The record's position in the table is the recorder number returned to the game.
  for (size_t slot = 0; slot < g_recorders.size(); ++slot) {
    if (g_recorders[slot] == recorder) return static_cast<int>(slot);
  }
  dbg_csol->Output("audio_start_recording: error finding recording device\n");
  return -1;
}

int Audio_StopRecording(int channel) {
  SRecordingInfo* recorder = GetRecorder(channel);
  if (recorder == nullptr || !recorder->recording) {
    dbg_csol->Output("audio_stop_recording : recorder %d is not currently recording\n", channel);
    return -1;
  }
  // The number was just checked, so StopRecorder gets a live recorder.
  StopRecorder(static_cast<size_t>(channel));
  return 0;
}

void Audio_StopAllRecorders() {
  // Every slot is emptied before the table and the device list are dropped; slots that were not
  // recording are freed too, and the not-recording message is logged for each.
  for (size_t slot = 0; slot < g_recorders.size(); ++slot) {
    if (g_recorders[slot] != nullptr && g_recorders[slot]->recording) {
      StopRecorder(slot);
    } else {
      dbg_csol->Output("audio_stop_recording : recorder %d is not currently recording\n", static_cast<int>(slot));
      delete g_recorders[slot];
      g_recorders[slot] = nullptr;
    }
  }
  g_recorders.clear();
  deviceListClear();
}

void Audio_TickRecording() {
  for (size_t slot = 0; slot < g_recorders.size(); ++slot) {
    SRecordingInfo* recorder = g_recorders[slot];
    if (recorder == nullptr || !recorder->recording) continue;
    ALCint samples = -1;
    alcGetIntegerv(recorder->device, ALC_CAPTURE_SAMPLES, 1, &samples);
    // Waits for more than a tenth of a second of input: at 16000 Hz, 1600 queued samples wait and
    // 1601 are taken.
    if (static_cast<double>(samples) / recorder->sampleRate <= 0.1) continue;
    // Two bytes per sample for mono 16-bit, so 1601 samples give 3202 bytes.
    const int bytes = 2 * samples;
    int number = CreateBuffer(bytes, eBuffer_Format_Fast, 0);
    IBuffer* buffer = GetIBuffer(number);
    // If no buffer comes back, the samples stay queued in the device and are taken on a later
    // tick.
    if (buffer == nullptr) continue;
    alcCaptureSamples(recorder->device, buffer->m_pData, samples);
    // The used size is capped at the buffer's own size.
    buffer->m_UsedSize = bytes < buffer->m_Size ? bytes : buffer->m_Size;
    // The map carries the buffer number, the recorder slot and the byte count, and the event hands
    // the map and the buffer to the game together.
    int map = CreateDsMap(3, "buffer_id", static_cast<double>(number), nullptr, "channel_index",
                          static_cast<double>(slot), nullptr, "data_len", static_cast<double>(bytes), nullptr);
    CreateAsynEventWithDSMapAndBuffer(map, number, ev_async_audio_recording);
  }
}
