// Gain, gain fades, pitch, track position and length of sounds and voices. The gain a voice's
// source gets is always sound gain x voice gain x emitter gain (Audio_SourceGain); fades move once
// per tick. Main thread only.
#pragma once

#include <cstdint>

struct CNoise;
struct cAudio_Sound;

void Audio_SoundGain(int id, float gain, int timeMs);
void Audio_SetGainForNoise(CNoise* voice, float gain, int timeMs);
float Audio_GetSoundGain(int id);
float Audio_GetGainFromSoundID(int soundId);
void setGainForSoundImmediate(int soundId);
void setGainForNoiseImmediate(CNoise* voice);
void Audio_SoundPitch(int id, float pitch);
float Audio_GetSoundPitch(int id);
void Audio_SetTrackPos(int id, float seconds);
float Audio_GetTrackPos(int id);
float Audio_SoundLength(int id);

// One fade step at time `now` of a gain with its fade fields; false when no fade runs.
bool Audio_FadeStep(float* gain, float startGain, float targetGain, int64_t startTime, int64_t* endTime, int64_t now);
