// Voices: a voice (CNoise) is one playing instance of a sound, and owns mixer source i for good
// (voice i, source i). The voice table grows one voice at a time up to the number of sources; a new
// play reuses a free voice, grows the table, or steals the lowest-priority voice. Instance ids count
// up from 400001 and are never reused. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "audio/AudioSound.h"
#include "audio/QZOpenAL.h"

struct CEmitter;
struct cAudio_Sound;

struct CNoise {
  bool m_bLoop = false;
  bool mActive = false;
  int32_t m_stopCountdown = 0;  // 0, or ticks since a delayed stop was asked for, plus one
  bool mbOggSound = false;
  bool m_bOggStopPending = false;
  int32_t mSource = -1;
  int32_t m_instanceId = 0;
  int32_t m_soundId = 0;
  float m_priority = 1.0f;
  float m_pitch = 1.0f;
  float m_gain = 1.0f;
  int32_t m_syncGroup = -1;
  uint32_t m_listenerMask = 1;
  float m_fadeStartGain = 0.0f;
  float m_fadeTargetGain = 0.0f;
  int64_t m_fadeStartTime = 0;
  int64_t m_fadeEndTime = 0;
  CEmitter* mEmitter = nullptr;

  bool Stopping() const { return m_stopCountdown != 0; }
  // The mixer source id of this voice.
  ALuint Source() const;
};

extern std::vector<CNoise*> playingsounds;
extern ALuint* g_pAudioSources;
extern int g_NumSources;
extern int g_MaxNumPlayingSounds;
extern int g_NoiseHandleIndex;
extern float g_Audio_Max_Distance;

// Plays; the instance id, -1 when no voice could be had or the sound cannot start, 0 for an id
// that names no sound (and, for the positional plays, a group that is not loaded).
int Audio_PlaySound(int soundId, double priority, int loop);
int Audio_PlaySoundOn(int emitter, int soundId, int loop, double priority);
int Audio_PlaySoundAt(int soundId, double x, double y, double z, double reference, double maximum, double factor,
                      int loop, double priority);

void Audio_StopSound(int id);
void Audio_StopSoundNoise(CNoise* voice, bool immediate);
void Audio_SetNoiseInactive(CNoise* voice);
void Audio_PauseSound(int id);
void Audio_ResumeSound(int id);
void Audio_PauseAll();
void Audio_ResumeAll();
void Audio_PauseSoundNoise(CNoise* voice);
void Audio_ResumeSoundNoise(CNoise* voice);

bool Audio_SoundIsPlaying(int id);
bool Audio_SoundIsPaused(int id);
bool Audio_NoiseIsPlaying(CNoise* voice);
bool Audio_NoiseIsPaused(CNoise* voice);
bool Audio_NoiseIsPlayingOgg(CNoise* voice);

// The first active voice, not stopping, with that instance id; or null.
CNoise* Audio_GetNoiseFromID(int instanceId);
// The first voice, not stopping, playing that sound; or null.
CNoise* Audio_GetNoiseFromQueuedSoundID(int soundId);
CNoise* Audio_GetSoundSourceToPlay(int soundId, float priority);
// False when the voice could not start (no buffer, or the Ogg layer refused the sound).
bool Audio_StartSoundNoise(cAudio_Sound* sound, CNoise* voice);

// A source that plays at the listener: the maximum distance of plain plays, the sound's gain and
// pitch, relative to the listener at its position, not moving.
void Audio_SetListenerRelative(ALuint source, const cAudio_Sound* sound);
// The gain the voice's source gets: sound gain x voice gain x emitter gain.
float Audio_SourceGain(const CNoise* voice);
// Calls fn(voice) for every active voice, not stopping, whose id matches: the first with that
// instance id, or every one playing that sound id.
template <typename Fn>
void Audio_ForEachMatchingVoice(int id, Fn fn) {
  if (id >= BASE_SOUND_INDEX) {
    if (CNoise* voice = Audio_GetNoiseFromID(id)) fn(voice);
    return;
  }
  for (CNoise* voice : playingsounds) {
    if (voice->mActive && !voice->Stopping() && voice->m_soundId == id) fn(voice);
  }
}
// Frees every voice (the table empties).
void Audio_FreeVoices();
// Prints "OpenAL error: %d (%s)" for a pending mixer error; returns it (0 when none).
int checkAL(const char* text);
