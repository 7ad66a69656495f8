// The output and capture devices of the mixing layer. The base device does nothing; the output
// device plays through the platform's audio output (AudioDevice.h) and pulls the mix from its
// callback thread; the null device mixes on its own thread paced by the wall clock, so that sources
// advance, finish and report their state with no output at all; the capture device reads 16-bit mono
// input through the platform into a ring buffer and decimates it to the requested rate.
// Internal to runner/audio.
#pragma once

#include <atomic>
#include <cstdint>

#include "audio/QZOpenAL.h"

class CThread;
class Mutex;
class QZRingBuffer;

// Channel numbering of all speaker data.
enum {
  kChanFrontLeft, kChanFrontRight, kChanFrontCentre, kChanLowFreq, kChanBackLeft, kChanBackRight,
  kChanBackCentre, kChanSideLeft, kChanSideRight, kChanCount
};
constexpr int kPanningPositions = 512;

struct ALCdevice_struct {
  ALCdevice_struct() = default;
  virtual ~ALCdevice_struct() = default;
  ALCdevice_struct(const ALCdevice_struct&) = delete;
  ALCdevice_struct& operator=(const ALCdevice_struct&) = delete;

  // Playback and recording operations; each returns false when it failed (after printing why).
  virtual bool openPlayback(const char* name);
  virtual bool closePlayback();
  virtual bool resetPlayback();
  virtual bool startPlayback();
  virtual bool stopPlayback();
  virtual bool pausePlayback();
  virtual bool resumePlayback();
  virtual bool openRecording(int rate, int frames);
  virtual bool closeRecording();
  virtual bool startRecording();
  virtual bool stopRecording();
  virtual void getRecordingData(void* out, int count);
  virtual int getRecordingDataLen();

  // Sets the speakers, their map and the panning table from the output format (a format without a
  // speaker layout is an internal check failure). Always true.
  bool initPanning();

  int32_t lastError = 0;
  ALenum format = AL_FORMAT_STEREO16;
  uint32_t rate = 48000;
  uint32_t updateSize = 1600;  // frames per mix of the null device
  uint32_t listenerMask = 1;
  int32_t numSpeakers = 2;
  int32_t speakerMap[kChanCount] = {};
  float panning[kPanningPositions][kChanCount] = {};
};

// Silent output mixing on "ALCdevice_null thread" by wall-clock time.
struct ALCdevice_null : ALCdevice_struct {
  ALCdevice_null();
  ~ALCdevice_null() override;
  bool openPlayback(const char* name) override;
  bool closePlayback() override;
  bool resetPlayback() override;
  bool startPlayback() override;
  bool stopPlayback() override;

  CThread* thread = nullptr;
  Mutex* mutex = nullptr;
  void* scratch = nullptr;  // one update of mixed output, allocated by the thread
  bool started = false;
};

// Output through the platform's audio device, always interleaved 32-bit float at the device's rate.
struct ALCdevice_output : ALCdevice_struct {
  ~ALCdevice_output() override;
  bool openPlayback(const char* name) override;
  bool closePlayback() override;
  bool resetPlayback() override;
  bool startPlayback() override;
  bool stopPlayback() override;
  bool pausePlayback() override;
  bool resumePlayback() override;

  bool open = false;
  int deviceRate = 0;      // the device's own format, as opened
  int deviceChannels = 0;
};

// The process's one capture device: 16-bit mono input at the hardware rate into a 32-second ring,
// read back decimated to the requested rate.
struct ALCdevice_capture : ALCdevice_struct {
  ~ALCdevice_capture() override;
  bool openRecording(int rate, int frames) override;
  bool closeRecording() override;
  bool startRecording() override;
  bool stopRecording() override;
  void getRecordingData(void* out, int count) override;
  int getRecordingDataLen() override;

  bool open = false;
  std::atomic<bool> recording{false};
  QZRingBuffer* ring = nullptr;
  int16_t* scratch = nullptr;  // at least one second at the hardware rate
  size_t scratchSamples = 0;
  float ratio = 1.0f;          // hardware rate / requested rate
  int requestedFrames = 0;
  int hardwareRate = 0;
};

// The capture device, made on first use and never freed.
ALCdevice_capture* GetCaptureDevice();
