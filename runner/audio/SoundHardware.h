// The older sound interface: its Init opens the mixing layer for the whole run and its Quit closes
// it (after the engine's shut-down). A sound it loads plays on four rotating sources. Music goes
// to the platform's music player through the hooks below, which the platform fills at start-up
// (each does nothing, and the player reports that it is not playing, until then). Every operation
// does nothing under "-noaudio". Main thread only.
#pragma once

#include <cstdint>

struct SoundHardwareSound {
  uint32_t buffer = 0;
  uint32_t sources[4] = {};
  int next = 0;
  float volume = 1.0f;
  float volumeStep = 0.0f;
  int volumeSteps = 0;
};

class SoundHardware {
 public:
  void Init();
  void Quit();
  // A record playing the WAV image, or null ("error on loading sfx").
  SoundHardwareSound* Load(const void* image, int64_t size);
  void Play(SoundHardwareSound* sound, bool loop);
  void Stop(SoundHardwareSound* sound);
  bool Pause(SoundHardwareSound* sound);
  void Resume(SoundHardwareSound* sound);
  bool Playing(SoundHardwareSound* sound);
  // Also the platform player's master volume.
  void SetMasterVolume(float volume);
  // Fades the record's volume (record value 1 stands for the music) over timeMs.
  void SetVolume(void* record, float volume, int timeMs);
  void PlayMP3(const char* file, bool loop);
  void PlayMIDI(const char* file, bool loop);
  void StopMusic();
  void PauseMusic();
  void ResumeMusic();
  bool PlayingMP3();
  void Tick();

  float m_masterVolume = 1.0f;
};

extern SoundHardware* g_pSoundHardware;

// The platform's audio start and stop, its audio frame hook, and its music player.
struct SoundHardwarePlatform {
  void (*initAudio)() = [] {};
  void (*quitAudio)() = [] {};
  void (*tick)() = [] {};
  void (*playMP3)(const char* file, bool loop) = [](const char*, bool) {};
  void (*stopMP3)() = [] {};
  void (*pauseMP3)() = [] {};
  void (*resumeMP3)() = [] {};
  bool (*playingMP3)() = [] { return false; };
  void (*setMP3Volume)(float volume) = [](float) {};
  void (*setMasterVolume)(float volume) = [](float) {};
};
extern SoundHardwarePlatform g_SoundHardwarePlatform;
// The music file playing (empty when none) and its volume fade.
extern char g_MP3FileName[1024];
extern float g_MP3UpdateVolume;
extern float g_MP3VolumeStep;
extern int g_MP3VolumeNumSteps;
