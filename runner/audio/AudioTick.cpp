// The sound engine's per-frame work (Audio.h): group loads, the listener, the Ogg layer, fades of
// sounds and voices, delayed stops, emitter positions, recording, played queue buffers and the
// mixer-error report. Main thread only; no
// allocation and no lookups by name.
#include "audio/Audio.h"
#include "audio/AudioEmitter.h"
#include "audio/AudioGain.h"
#include "audio/AudioGroup.h"
#include "audio/AudioNoise.h"
#include "audio/AudioQueue.h"
#include "audio/AudioSound.h"
#include "audio/AudioTick.h"
#include "audio/OggAudio.h"
#include "core/Console.h"
#include "core/Timing.h"

namespace {

// The delayed stop's countdown: the source plays on silently for two ticks, then stops.
void CountDown(CNoise* voice) {
  int32_t c = voice->m_stopCountdown;
  voice->m_stopCountdown = c + 1;
  if (c == 2) Audio_StopSoundNoise(voice, true);
  else if (c >= 3) voice->m_stopCountdown = 0;
}

void UpdateEmitters() {
  for (CEmitter* emitter : g_Emitters) {
    if (emitter == nullptr || !emitter->active) continue;
    for (CNoise*& voice : emitter->voices) {
      if (voice == nullptr) continue;
      if (Audio_NoiseIsPlaying(voice)) {
        alSource3f(voice->Source(), AL_POSITION, emitter->x, emitter->y, emitter->z);
        alSource3f(voice->Source(), AL_VELOCITY, emitter->vx, emitter->vy, emitter->vz);
        if (ALenum error = alGetError()) dbg_csol->Output("Error updating audio emitter %d\n", error);
        continue;
      }
      voice->mActive = false;
      voice->m_stopCountdown = 0;
      voice->m_bOggStopPending = false;
      voice->mEmitter = nullptr;
      voice = nullptr;
    }
  }
}

}  // namespace

void Audio_Tick() { Audio_TickAt(Timing_Time()); }

void Audio_TickAt(int64_t now) {
  if (!g_UseNewAudio || g_bAudioInterupt || g_fNoAudio) return;
  if (g_mixerTimestamp.load(std::memory_order_relaxed) == 0) g_mixerTimestamp = now;
  g_audioTimestamp = now;
  g_AudioGroups.Update();
  if (g_pAudioListener != nullptr) g_pAudioListener->Update();
  checkAL("Audio_Tick Start");
  COggAudio::Tick(&playingsounds);

  Audio_ForEachSound([now](cAudio_Sound* sound) {
    Audio_FadeStep(&sound->m_gain, sound->m_fadeStartGain, sound->m_fadeTargetGain, sound->m_fadeStartTime,
                   &sound->m_fadeEndTime, now);
  });
  for (CNoise* voice : playingsounds) {
    if (!voice->mActive) continue;
    if (voice->Stopping()) {
      CountDown(voice);
      continue;
    }
    Audio_FadeStep(&voice->m_gain, voice->m_fadeStartGain, voice->m_fadeTargetGain, voice->m_fadeStartTime,
                   &voice->m_fadeEndTime, now);
    if (voice->mSource >= 0) alSourcef(voice->Source(), AL_GAIN, Audio_SourceGain(voice));
  }
  UpdateEmitters();
  Audio_TickRecording();
  Audio_TickQueues();
  checkAL("Audio_Tick End");
}

void Audio_SubTick() {
  if (Audio_Active() && COggAudio::Polling()) COggAudio::Tick(&playingsounds);
}
