// The input recorder driven by game code: records chosen parts of the input state each step into a
// growing buffer after a header that also holds the random generator's state, saves it zlib-packed
// into the save area, and plays such a recording back (restoring the random state first, so the
// game unfolds the same way). Recording and playing exclude each other; every refusal is a line on
// the debug console. Main thread only.
#pragma once

#include <cstdint>

class cInputSink {
 public:
  static constexpr int32_t kVersion = 20817;
  // Frame content flags: bit 0 device 0, bit 1 devices 0 to 9 (wins over bit 0), bit 2 keyboard.
  void StartRecording(int flags);
  void SaveRecording(const char* name);
  void LoadPlaybackBuffer(const char* name);
  void StartPlayback();
  void StopRecording() { m_recording = false; }
  void StopPlayback();
  void RecordFrame();
  void PlaybackFrame();
  // The step's part: RecordFrame while recording, else PlaybackFrame while playing.
  void Update();

  bool Recording() const { return m_recording; }
  bool Playing() const { return m_playing; }
  int32_t FrameCount() const { return m_frameCount; }

 private:
  void WriteFrame();
  void ReadFrame();
  char* m_text = nullptr;
  int32_t m_reserved = 0;
  int32_t m_recordBuffer = -1;
  int32_t m_playbackBuffer = -1;
  int32_t m_frameCount = 0;
  int32_t m_countPosition = 0;
  int32_t m_dataSize = 0;
  int32_t m_flags = 0;
  int32_t m_frameIndex = 0;
  bool m_playing = false;
  bool m_recording = false;
};

extern cInputSink* g_pInputSink;
