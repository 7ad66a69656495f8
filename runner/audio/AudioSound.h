// Sounds: the record every playable sound has (assets from the data file, and the run-time buffer
// sounds, play queues and file streams), the tables that own them, the single id space that
// resolves an id to a sound, and the queries on sound ids. Main thread only, except that a group's
// load thread prepares that group's sounds while no voice can play them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct CNoise;

// Id ranges: sound assets 0..N-1, buffer sounds, play queues and file streams from these bases;
// voice instance ids above BASE_SOUND_INDEX.
constexpr int kBufferSoundBase = 100000;
constexpr int kQueueSoundBase = 200000;
constexpr int kStreamSoundBase = 300000;
constexpr int BASE_SOUND_INDEX = 400000;

struct cAudio_Sound {
  ~cAudio_Sound();

  // Fills an asset from its 36-byte SOND record; false when a name or offset lies outside the file.
  bool LoadFromChunk(const uint8_t* record, const uint8_t* base, size_t baseSize);
  // Makes the sound playable (decodes a WAV or decode-on-load Ogg into a mixer buffer, or keeps
  // the Ogg bytes); for assets of other groups than `group` nothing happens.
  void Prepare(int group);
  void FreeALBuffer();
  // Plays through the Ogg layer (streamed from a file or compressed) rather than a mixer buffer.
  bool IsOgg() const { return m_bStreamedFromFile || m_bCompressed; }

  char* m_pFileName = nullptr;
  float m_gain = 1.0f;
  float m_pitch = 1.0f;
  const uint8_t* m_pData = nullptr;  // blob: u32 length, then the bytes (checked when bound)
  int32_t m_bufferId = -1;
  int32_t m_audioDataIndex = 0;
  int32_t m_alBuffer = -1;
  float m_fadeStartGain = 0.0f;
  float m_fadeTargetGain = 0.0f;
  int64_t m_fadeStartTime = 0;
  int64_t m_fadeEndTime = 0;  // 0: no fade
  bool m_bStreamedFromFile = false;
  bool m_bCompressed = false;
  bool m_bDecompressOnLoad = false;
  bool m_bDestroyed = false;
  const uint8_t* m_pOggData = nullptr;
  int32_t m_oggDataLength = 0;
  char* m_pStreamPath = nullptr;
  float m_length = -1.0f;
  int32_t m_sampleRate = 0;
  int32_t m_channels = 1;
  float m_startPosition = 0.0f;
  int32_t m_group = 0;
  int32_t m_queueFormat = 0;
  int32_t m_queueChannels = 0;
  CNoise* m_pQueueVoice = nullptr;
  bool m_bIsPlayQueue = false;
};

// The four owning tables (a slot may be empty) and the asset-name table beside the assets.
extern std::vector<cAudio_Sound*> g_Sounds;
extern std::vector<cAudio_Sound*> g_BufferSounds;
extern std::vector<cAudio_Sound*> g_QueueSounds;
extern std::vector<cAudio_Sound*> g_StreamSounds;
extern std::vector<char*> g_SoundNames;

// The sound an id names, or null.
cAudio_Sound* Audio_GetSound(int id);
// The asset index of the last asset with exactly this name; -1 when none.
int Audio_Find(const char* name);
// The asset name of a sound asset or of the asset an instance plays; "<undefined>" otherwise.
const char* Audio_GetName(int id);
const char* Audio_Name(int index);
int Audio_Number();
bool Audio_Exists(int id);
// 1 streamed from a file, 0 any other existing sound, -1 none (or audio off).
int Audio_GetSoundType(int id);
// Calls fn(sound) for every sound in the four tables.
template <typename Fn>
void Audio_ForEachSound(Fn fn) {
  for (auto* table : {&g_Sounds, &g_BufferSounds, &g_QueueSounds, &g_StreamSounds}) {
    for (cAudio_Sound* sound : *table) {
      if (sound != nullptr) fn(sound);
    }
  }
}
// Frees every sound and empties the tables.
void Audio_FreeSounds();
// Audio is on and the newer engine runs: the operations of the sound engine act.
bool Audio_Active();
