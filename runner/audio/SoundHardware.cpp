// The older sound interface (SoundHardware.h).
#include "audio/SoundHardware.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "audio/ALut.h"
#include "audio/Audio.h"
#include "audio/AudioNoise.h"
#include "audio/QZOpenAL.h"
#include "core/Console.h"
#include "core/Timing.h"

SoundHardware* g_pSoundHardware = nullptr;
SoundHardwarePlatform g_SoundHardwarePlatform;
char g_MP3FileName[1024] = {};
float g_MP3UpdateVolume = 1.0f;
float g_MP3VolumeStep = 0.0f;
int g_MP3VolumeNumSteps = 0;

namespace {

// Set by Init and cleared by Quit, so Quit tears down only after an Init.
bool g_Initialised = false;

// Reading the error clears it, so each call reports at most one error and consumes it.
void ReportAL() {
  ALenum error = alGetError();
  if (error != AL_NO_ERROR) dbg_csol->Output("AL Error : %08x(%d)\n", error, error);
}

// Applies fn to all four sources of the sound, then reports a single error. Does nothing with no
// audio or a null sound.
template <typename Fn>
void ForSources(SoundHardwareSound* sound, Fn fn) {
  if (g_fNoAudio || sound == nullptr) return;
  for (uint32_t source : sound->sources) fn(source);
  ReportAL();
}

}  // namespace

void SoundHardware::Init() {
  if (g_fNoAudio) return;
  g_SoundHardwarePlatform.initAudio();
  g_Initialised = true;
  g_MP3FileName[0] = '\0';
  int argc = 0;
  char* argv[1] = {nullptr};
  // The toolkit is given an empty argument list.
  alutInit(&argc, argv);
  ReportAL();
}

void SoundHardware::Quit() {
  if (g_fNoAudio || !g_Initialised) return;
  Audio_Quit();
  alutExit();
  g_SoundHardwarePlatform.quitAudio();
  g_Initialised = false;
}

// Null with no audio, or when the image cannot be made into a buffer or an AL error follows.
// Otherwise all four new sources share the one buffer.
SoundHardwareSound* SoundHardware::Load(const void* image, int64_t size) {
  if (g_fNoAudio) return nullptr;
  ALuint buffer = alutCreateBufferFromFileImage(image, size);
  if (buffer == 0) {
    dbg_csol->Output("error on loading sfx\n");
    return nullptr;
  }
  ALenum error = alGetError();
  if (error != AL_NO_ERROR) {
    dbg_csol->Output("AL error on load %08x(%d)\n", error, error);
    return nullptr;
  }
  SoundHardwareSound* sound = new SoundHardwareSound();
  sound->buffer = buffer;
  alGenSources(4, sound->sources);
  for (uint32_t source : sound->sources) alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
  ReportAL();
  return sound;
}

void SoundHardware::Play(SoundHardwareSound* sound, bool loop) {
  if (g_fNoAudio || sound == nullptr) return;
  // Sources rotate 0, 1, 2, 3, 0, so up to four plays overlap and the fifth reuses the first
  // source. Gain is the sound's volume times the master volume: 0.5 × 0.8 = 0.4.
  uint32_t source = sound->sources[sound->next];
  sound->next = (sound->next + 1) % 4;
  alSourcef(source, AL_GAIN, sound->volume * m_masterVolume);
  alSourcei(source, AL_LOOPING, loop ? 1 : 0);
  alSourcePlay(source);
  ReportAL();
}

void SoundHardware::Stop(SoundHardwareSound* sound) { ForSources(sound, alSourceStop); }

bool SoundHardware::Pause(SoundHardwareSound* sound) {
  // Nothing is paused, and false is returned, when none of the sources is playing.
  if (!Playing(sound)) return false;
  ForSources(sound, alSourcePause);
  return true;
}

void SoundHardware::Resume(SoundHardwareSound* sound) { ForSources(sound, alSourcePlay); }

bool SoundHardware::Playing(SoundHardwareSound* sound) {
  bool playing = false;
  ForSources(sound, [&playing](uint32_t source) {
    ALint state = AL_INITIAL;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    // True as soon as any of the four sources reports playing; a null sound gives false.
    playing = playing || state == AL_PLAYING;
  });
  return playing;
}

void SoundHardware::SetVolume(void* record, float volume, int timeMs) {
  if (g_fNoAudio) return;
  double rate = g_GameTimer.m_FrameRate > 0 ? g_GameTimer.m_FrameRate : 30.0;
  // The fade is counted in frames. At 30 fps a frame is 1000/30, truncated to 33 ms, so 1000 ms
  // gives 30 steps, each a thirtieth of the change. A time of 0 gives a single step. A frame rate
  // of 0 or less is treated as 30.
  int frames = std::max(1, timeMs / std::max(1, static_cast<int>(1000.0 / rate)));
  if (reinterpret_cast<intptr_t>(record) == 1) {
    g_MP3VolumeStep = (volume - g_MP3UpdateVolume) / static_cast<float>(frames);
    g_MP3VolumeNumSteps = frames;
    return;
  }
  SoundHardwareSound* sound = static_cast<SoundHardwareSound*>(record);
  if (sound == nullptr) return;
  sound->volumeStep = (volume - sound->volume) / static_cast<float>(frames);
  sound->volumeSteps = frames;
}

void SoundHardware::SetMasterVolume(float volume) {
  m_masterVolume = volume;
  if (!g_fNoAudio) g_SoundHardwarePlatform.setMasterVolume(volume);
}

void SoundHardware::PlayMP3(const char* file, bool loop) {
  if (g_fNoAudio || file == nullptr) return;
  // Any recorded music is stopped before the new file starts. The name is cut to 1023 characters.
  if (g_MP3FileName[0] != '\0') StopMusic();
  std::snprintf(g_MP3FileName, sizeof g_MP3FileName, "%s", file);
  g_SoundHardwarePlatform.playMP3(file, loop);
}

void SoundHardware::PlayMIDI(const char* file, bool loop) {
  if (g_fNoAudio || file == nullptr) return;
  char name[sizeof g_MP3FileName];
  std::strncpy(name, file, sizeof name - 1);
  name[sizeof name - 1] = '\0';
  size_t length = std::strlen(name);
  // The last three characters become "mp3" ("song.mid" plays "song.mp3"); a shorter name is passed
  // on unchanged.
  if (length >= 3) std::memcpy(name + length - 3, "mp3", 3);
  PlayMP3(name, loop);
}

void SoundHardware::StopMusic() {
  if (g_fNoAudio) return;
  g_MP3FileName[0] = '\0';
  g_SoundHardwarePlatform.stopMP3();
}

void SoundHardware::PauseMusic() {
  if (g_fNoAudio) return;
  // Clearing the name means a later PlayMP3 does not stop this music first.
  g_MP3FileName[0] = '\0';
  g_SoundHardwarePlatform.pauseMP3();
}

void SoundHardware::ResumeMusic() {
  if (g_fNoAudio) return;
  g_MP3FileName[0] = '\0';
  g_SoundHardwarePlatform.resumeMP3();
}

bool SoundHardware::PlayingMP3() { return !g_fNoAudio && g_SoundHardwarePlatform.playingMP3(); }

void SoundHardware::Tick() {
  if (g_fNoAudio || g_bAudioInterupt) return;
  checkAL("SoundHardware::Tick");
  g_SoundHardwarePlatform.tick();
  // One step of the music fade per tick: a step of -0.02 over 30 ticks takes the volume from 1.0
  // to 0.4. No step is taken while the audio is interrupted.
  if (g_MP3VolumeNumSteps > 0) {
    g_MP3UpdateVolume += g_MP3VolumeStep;
    --g_MP3VolumeNumSteps;
    g_SoundHardwarePlatform.setMP3Volume(g_MP3UpdateVolume);
  }
}
