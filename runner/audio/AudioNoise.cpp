// Voices (AudioNoise.h): choosing a voice for a play, the three plays, starting, stopping (with the
// two-tick fade or at once), pausing, resuming and the playing queries.
#include "audio/AudioNoise.h"

#include <cstdio>

#include "audio/Audio.h"
#include "audio/AudioEmitter.h"
#include "audio/AudioGroup.h"
#include "audio/AudioQueue.h"
#include "audio/AudioSound.h"
#include "audio/OggAudio.h"
#include "audio/OggChannel.h"
#include "core/Console.h"
#include "core/RValue.h"

// The voice table. A voice's index is its mixer source slot, because mSource is set to the table
// size when the voice is made. Voices leave the table only in Audio_FreeVoices.
std::vector<CNoise*> playingsounds;
// Mixer source names indexed by CNoise::mSource. While this is null, Source() gives 0.
ALuint* g_pAudioSources = nullptr;
int g_NumSources = 128;
int g_MaxNumPlayingSounds = 127;
// The next instance id. The stop, pause and query functions read ids at or above BASE_SOUND_INDEX
// as instance ids, and smaller ones as sound ids.
int g_NoiseHandleIndex = BASE_SOUND_INDEX + 1;
float g_Audio_Max_Distance = 100000.0f;

namespace {

ALint SourceState(const CNoise* voice) {
  ALint state = AL_INITIAL;
  alGetSourcei(voice->Source(), AL_SOURCE_STATE, &state);
  return state;
}

// A play-queue voice can still have buffers queued on its source while mActive is false, so
// several checks treat it apart from other voices.
bool PlaysQueue(const CNoise* voice) {
  cAudio_Sound* sound = Audio_GetSound(voice->m_soundId);
  return sound != nullptr && sound->m_bIsPlayQueue;
}

// Prints the pending mixer error with the format (one %d), if any.
void ReportAL(const char* format) {
  ALenum error = alGetError();
  if (error != AL_NO_ERROR) dbg_csol->Output(format, error);
}

// A voice about to start: the fields every play sets.
void Claim(CNoise* voice, int soundId, int loop, float priority) {
  // Every claim takes a new id, even when the start later fails. m_fadeEndTime of 0 cancels any
  // fade left by the voice's last play. Only a loop value above 0 loops.
  voice->m_instanceId = g_NoiseHandleIndex++;
  voice->m_soundId = soundId;
  voice->m_gain = 1.0f;
  voice->m_fadeEndTime = 0;
  voice->m_bLoop = loop > 0;
  voice->m_priority = priority;
}

// The sound a play names, after the shared checks; null (with the message) when it cannot play.
cAudio_Sound* PlayableSound(int soundId, bool* groupMissing) {
  *groupMissing = false;
  cAudio_Sound* sound = Audio_GetSound(soundId);
  if (sound == nullptr) {
    dbg_csol->Output("Error: no sound exists for soundid %d\n", soundId);
    return nullptr;
  }
  // A missing group is flagged apart from a missing sound, so Audio_PlaySound can give -1 for it
  // rather than 0.
  if (!g_AudioGroups.IsGroupLoaded(sound->m_group)) {
    const char* name = Audio_Name(soundId);
    dbg_csol->Output("%s: Audio Group %d is not loaded\n", name != nullptr ? name : "<undefined>", sound->m_group);
    *groupMissing = true;
    return nullptr;
  }
  return sound;
}

// The positional source set-up shared by plays on emitters and at points.
void SetFalloff(ALuint source, float reference, float maximum, float factor) {
  alSourcef(source, AL_MAX_DISTANCE, maximum);
  alSourcei(source, AL_SOURCE_DISTANCE_MODEL, Audio_GetFallOffModel());
  alSourcef(source, AL_REFERENCE_DISTANCE, reference);
  alSourcef(source, AL_ROLLOFF_FACTOR, factor);
}

// Starts the claimed voice; the instance id, or -1 when it could not start.
int Start(cAudio_Sound* sound, CNoise* voice) {
  int id = voice->m_instanceId;
  return Audio_StartSoundNoise(sound, voice) ? id : -1;
}

// Silences the source at once, and sets the countdown to 1 so Stopping() turns true while mActive
// stays set. The priority of -1e9 makes the voice the first to be stolen.
void DelayedStop(CNoise* voice) {
  voice->m_stopCountdown = 1;
  voice->m_gain = 0.0f;
  voice->m_priority = -1e9f;
  alSourcef(voice->Source(), AL_GAIN, 0.0f);
}

}  // namespace

void Audio_SetListenerRelative(ALuint source, const cAudio_Sound* sound) {
  alSourcef(source, AL_MAX_DISTANCE, g_Audio_Max_Distance);
  alSourcef(source, AL_GAIN, sound->m_gain);
  alSourcef(source, AL_PITCH, sound->m_pitch);
  alSourcei(source, AL_SOURCE_RELATIVE, 1);
  alSource3f(source, AL_POSITION, 0.0f, 0.0f, 0.0f);
  alSource3f(source, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
}

// Gives 0 when no sources exist yet or the voice has no slot.
ALuint CNoise::Source() const { return g_pAudioSources != nullptr && mSource >= 0 ? g_pAudioSources[mSource] : 0; }

// alGetError also clears the pending error, so each error is reported once.
int checkAL(const char* text) {
  ALenum error = alGetError();
  if (error == AL_NO_ERROR) return 0;
  if (text != nullptr) dbg_csol->Output("OpenAL error: %d (%s)\n", error, text);
  else dbg_csol->Output("OpenAL error: %d\n", error);
  return error;
}

// With g_fNoAudio set, the sound gain counts as 1. For example, a sound gain of 0.5, a voice gain
// of 0.8 and an emitter gain of 0.5 give 0.2.
float Audio_SourceGain(const CNoise* voice) {
  cAudio_Sound* sound = g_fNoAudio ? nullptr : Audio_GetSound(voice->m_soundId);
  float soundGain = sound != nullptr ? sound->m_gain : 1.0f;
  float emitterGain = voice->mEmitter != nullptr ? voice->mEmitter->gain : 1.0f;
  return soundGain * voice->m_gain * emitterGain;
}

CNoise* Audio_GetNoiseFromID(int instanceId) {
  for (CNoise* voice : playingsounds) {
    if (voice->mActive && !voice->Stopping() && voice->m_instanceId == instanceId) return voice;
  }
  return nullptr;
}

// Unlike Audio_GetNoiseFromID, this does not require mActive, so it also finds an inactive
// play-queue voice.
CNoise* Audio_GetNoiseFromQueuedSoundID(int soundId) {
  for (CNoise* voice : playingsounds) {
    if (!voice->Stopping() && voice->m_soundId == soundId) return voice;
  }
  return nullptr;
}

// Looks for a voice in four steps. First, a play queue gets back its own voice that is not
// stopping. Second, the first free voice: play-queue voices with buffers queued are skipped,
// inactive voices are taken, and an active non-Ogg voice whose source is initial or stopped is
// made inactive and taken. Third, the table grows below g_MaxNumPlayingSounds. Fourth, the lowest
// priority strictly below the request is stolen, and non-Ogg plays never steal Ogg voices. With
// priorities 5, 2, 3, a request of 4 steals the voice at 2; a request of 2 gets null.
CNoise* Audio_GetSoundSourceToPlay(int soundId, float priority) {
  cAudio_Sound* sound = Audio_GetSound(soundId);
  const bool newIsOgg = sound != nullptr && sound->IsOgg();
  if (sound != nullptr && sound->m_bIsPlayQueue) {
    for (CNoise* voice : playingsounds) {
      if (!voice->Stopping() && voice->m_soundId == soundId) return voice;
    }
  }
  for (CNoise* voice : playingsounds) {
    if (PlaysQueue(voice)) {
      ALint queued = 0;
      alGetSourcei(voice->Source(), AL_BUFFERS_QUEUED, &queued);
      if (queued > 0) continue;
    }
    if (!voice->mActive) return voice;
    if (voice->mbOggSound) continue;
    ALint state = SourceState(voice);
    if (state == AL_INITIAL || state == AL_STOPPED) {
      Audio_SetNoiseInactive(voice);
      return voice;
    }
  }
  if (static_cast<int>(playingsounds.size()) < g_MaxNumPlayingSounds) {
    CNoise* voice = new CNoise();
    voice->mSource = static_cast<int32_t>(playingsounds.size());
    voice->m_listenerMask = g_GlobalListenerMask;
    playingsounds.push_back(voice);
    return voice;
  }
  CNoise* victim = nullptr;
  for (CNoise* voice : playingsounds) {
    if (voice->m_priority >= priority || (!newIsOgg && voice->mbOggSound)) continue;
    if (victim == nullptr || voice->m_priority < victim->m_priority) victim = voice;
  }
  // The stop is immediate. For an Ogg victim this only asks the Ogg layer to stop, and the voice
  // stays active.
  if (victim != nullptr) Audio_StopSoundNoise(victim, true);
  return victim;
}

// Play queues just play, because their buffers are queued elsewhere. Streamed and compressed
// sounds go to the Ogg layer, in-memory sounds attach their buffer, and anything else fails. On
// failure the voice is detached from its emitter. mbOggSound keeps an active Ogg voice out of the
// free-voice step of Audio_GetSoundSourceToPlay.
bool Audio_StartSoundNoise(cAudio_Sound* sound, CNoise* voice) {
  ALuint source = voice->Source();
  int started = 0;
  if (sound->m_bIsPlayQueue) {
    alcSetListenerMask(voice->m_listenerMask);
    alSourcePlay(source);
  } else if (sound->m_bStreamedFromFile) {
    // The bundle path of the sound's file: its name alone would be opened against the current
    // directory, which need not be the game's folder.
    Ogg_ResolvePath(sound);
    started = COggAudio::Play_Sound(sound, voice, -1);
  } else if (sound->m_bCompressed) {
    started = COggAudio::Play_Sound(sound, voice, -1);
  } else if (sound->m_alBuffer > 0) {
    alSourcei(source, AL_BUFFER, sound->m_alBuffer);
    alBufferDebugName(static_cast<ALuint>(sound->m_alBuffer), sound->m_pFileName);
    ReportAL("Error setting audio sample buffer %d\n");
    alSourcei(source, AL_LOOPING, voice->m_bLoop ? 1 : 0);
    // The start offset applies to the buffer attached to the source, so it must be set after
    // AL_BUFFER.
    alSourcef(source, AL_SEC_OFFSET, sound->m_startPosition);
    if (ALenum error = alGetError()) dbg_csol->Output("OpenAL error: %d (%s)\n", error, "Failed to set track position");
    alcSetListenerMask(voice->m_listenerMask);
    alSourcePlay(source);
  } else {
    started = -1;
  }
  // Only -1 counts as failure: the Ogg layer refusing the sound, or a sound with no buffer.
  if (started == -1) {
    if (voice->mEmitter != nullptr) voice->mEmitter->RemoveNoiseFromEmitter(voice);
    return false;
  }
  voice->mActive = true;
  voice->m_bOggStopPending = false;
  voice->mbOggSound = sound->IsOgg();
  return true;
}

// Gives -1 when audio is off, the group is not loaded, no voice is free, or the play queue's voice
// is already playing; gives 0 for an id with no sound. A queue that is already playing keeps its
// voice untouched, because Claim runs only after that check.
int Audio_PlaySound(int soundId, double priority, int loop) {
  if (!Audio_Active()) return -1;
  bool groupMissing = false;
  cAudio_Sound* sound = PlayableSound(soundId, &groupMissing);
  if (sound == nullptr) return groupMissing ? -1 : 0;
  CNoise* voice = Audio_GetSoundSourceToPlay(soundId, static_cast<float>(priority));
  if (voice == nullptr) return -1;
  ALuint source = voice->Source();
  if (sound->m_bIsPlayQueue) {
    ALint state = AL_INITIAL;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    if (state == AL_PLAYING) return -1;
  }
  ReportAL("Error before playing sample %d\n");
  Claim(voice, soundId, loop, static_cast<float>(priority));
  voice->m_listenerMask = g_GlobalListenerMask;
  Audio_SetListenerRelative(source, sound);
  int id = Start(sound, voice);
  ReportAL("Error playing simple sound %d\n");
  return id;
}

// The emitter index is range-checked. Here an unloaded group gives 0. The voice joins the emitter
// before the start, and a failed start detaches it. Claim sets the voice gain to 1, so the first
// gain, sound gain times emitter gain, matches Audio_SourceGain.
int Audio_PlaySoundOn(int emitterIndex, int soundId, int loop, double priority) {
  if (!Audio_Active()) return -1;
  ReportAL("Error prior to playing sample 2 %d\n");
  if (emitterIndex < 0 || emitterIndex >= static_cast<int>(g_Emitters.size())) return -1;
  CEmitter* emitter = g_Emitters[static_cast<size_t>(emitterIndex)];
  if (emitter == nullptr || !emitter->active) {
    dbg_csol->Output("Audio_PlaySound Attempting to play sound on inactive emitter %d\n", emitterIndex);
    return -1;
  }
  bool groupMissing = false;
  cAudio_Sound* sound = PlayableSound(soundId, &groupMissing);
  if (sound == nullptr) return 0;
  CNoise* voice = Audio_GetSoundSourceToPlay(soundId, static_cast<float>(priority));
  if (voice == nullptr) return -1;
  Claim(voice, soundId, loop, static_cast<float>(priority));
  emitter->AddNoiseToEmitter(voice);
  ReportAL("Error prior to playing sample %d\n");
  ALuint source = voice->Source();
  alSourcei(source, AL_SOURCE_RELATIVE, 0);
  SetFalloff(source, emitter->falloffReference, emitter->falloffMaximum, emitter->falloffFactor);
  alSourcef(source, AL_GAIN, sound->m_gain * emitter->gain);
  alSourcef(source, AL_PITCH, sound->m_pitch * emitter->pitch);
  alSource3f(source, AL_POSITION, emitter->x, emitter->y, emitter->z);
  alSource3f(source, AL_VELOCITY, emitter->vx, emitter->vy, emitter->vz);
  int id = Start(sound, voice);
  ReportAL("Error playing sample %d\n");
  return id;
}

// The falloff comes from the arguments, and the velocity is zero. A missing sound or an unloaded
// group gives 0.
int Audio_PlaySoundAt(int soundId, double x, double y, double z, double reference, double maximum, double factor,
                      int loop, double priority) {
  if (!Audio_Active()) return -1;
  bool groupMissing = false;
  cAudio_Sound* sound = PlayableSound(soundId, &groupMissing);
  if (sound == nullptr) return 0;
  CNoise* voice = Audio_GetSoundSourceToPlay(soundId, static_cast<float>(priority));
  if (voice == nullptr) return -1;
  Claim(voice, soundId, loop, static_cast<float>(priority));
  voice->m_listenerMask = g_GlobalListenerMask;
  ReportAL("Error prior to playing sample %d\n");
  ALuint source = voice->Source();
  alSourcei(source, AL_SOURCE_RELATIVE, 0);
  alSourcef(source, AL_GAIN, sound->m_gain);
  alSourcef(source, AL_PITCH, sound->m_pitch);
  ReportAL("Error setting audio sample buffer %d\n");
  SetFalloff(source, static_cast<float>(reference), static_cast<float>(maximum), static_cast<float>(factor));
  alSource3f(source, AL_POSITION, static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
  alSource3f(source, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
  ReportAL("Error updating audio sample position %d\n");
  return Start(sound, voice);
}

// Clears the stop state and detaches the voice from its emitter. It releases the voice's processed
// queue buffers, with shutdown set, and then unbinds the source buffer.
void Audio_SetNoiseInactive(CNoise* voice) {
  voice->mActive = false;
  voice->m_stopCountdown = 0;
  voice->m_bOggStopPending = false;
  if (voice->mEmitter != nullptr) voice->mEmitter->RemoveNoiseFromEmitter(voice);
  Audio_Unqueue_Processed_Buffers(voice, voice->m_soundId, true);
  alSourcei(voice->Source(), AL_BUFFER, 0);
}

// Null voices and idle voices are ignored, but an inactive play-queue voice can still be stopped.
// A non-immediate stop is the delayed stop, applied once. An immediate Ogg stop leaves the voice
// active, with m_bOggStopPending set, for the Ogg layer; other voices are stopped and made
// inactive at once.
void Audio_StopSoundNoise(CNoise* voice, bool immediate) {
  if (voice == nullptr || (!voice->mActive && !PlaysQueue(voice))) return;
  if (!immediate) {
    if (!voice->Stopping()) DelayedStop(voice);
    return;
  }
  voice->m_bOggStopPending = true;
  cAudio_Sound* sound = Audio_GetSound(voice->m_soundId);
  if (sound != nullptr && sound->IsOgg()) {
    COggAudio::Stop_Sound(voice->mSource);
    return;
  }
  alSourceStop(voice->Source());
  if (ALenum error = alGetError()) dbg_csol->Output("Error stopping sound %d error code %d\n", voice->m_soundId, error);
  Audio_SetNoiseInactive(voice);
}

// Always the delayed stop. An instance id stops one voice. A sound id stops every matching voice
// that is active or a play queue, skipping voices already stopping or waiting for an Ogg stop.
void Audio_StopSound(int id) {
  if (!Audio_Active()) return;
  if (id >= BASE_SOUND_INDEX) {
    if (CNoise* voice = Audio_GetNoiseFromID(id)) DelayedStop(voice);
    return;
  }
  for (CNoise* voice : playingsounds) {
    if (voice->m_soundId == id && !voice->m_bOggStopPending && (voice->mActive || PlaysQueue(voice)) &&
        !voice->Stopping()) {
      DelayedStop(voice);
    }
  }
}

void Audio_StopAll(bool immediate) {
  if (!Audio_Active()) return;
  for (CNoise* voice : playingsounds) Audio_StopSoundNoise(voice, immediate);
}

// Ogg voices go to the Ogg layer. Other sources are paused only while playing.
void Audio_PauseSoundNoise(CNoise* voice) {
  if (voice == nullptr || !voice->mActive) return;
  cAudio_Sound* sound = Audio_GetSound(voice->m_soundId);
  if (sound == nullptr) return;
  if (sound->IsOgg()) {
    COggAudio::Pause_Sound(voice->mSource);
    return;
  }
  if (SourceState(voice) != AL_PLAYING) return;
  alSourcePause(voice->Source());
  if (ALenum error = alGetError()) dbg_csol->Output("Error pausing sound %d error code %d\n", voice->m_soundId, error);
}

// Only a paused source resumes, and the voice's listener mask is applied again before it plays.
void Audio_ResumeSoundNoise(CNoise* voice) {
  if (voice == nullptr || !voice->mActive) return;
  cAudio_Sound* sound = Audio_GetSound(voice->m_soundId);
  if (sound == nullptr) return;
  if (sound->IsOgg()) {
    COggAudio::Resume_Sound(voice->mSource, voice);
    return;
  }
  if (SourceState(voice) != AL_PAUSED) return;
  alcSetListenerMask(voice->m_listenerMask);
  alSourcePlay(voice->Source());
  if (ALenum error = alGetError()) dbg_csol->Output("Error resuming sound %d error code %d\n", voice->m_soundId, error);
}

namespace {

// The first active voice with that instance id, or every voice of that sound id, through fn.
void ForVoicesOf(int id, void (*fn)(CNoise*)) {
  if (!Audio_Active()) return;
  // For an instance id, fn can get null when no voice matches. For a sound id, inactive voices are
  // passed too, and both Pause and Resume turn null and inactive voices away.
  if (id >= BASE_SOUND_INDEX) {
    fn(Audio_GetNoiseFromID(id));
    return;
  }
  for (CNoise* voice : playingsounds) {
    if (voice->m_soundId == id) fn(voice);
  }
}

}  // namespace

void Audio_PauseSound(int id) { ForVoicesOf(id, Audio_PauseSoundNoise); }

void Audio_ResumeSound(int id) { ForVoicesOf(id, Audio_ResumeSoundNoise); }

void Audio_PauseAll() {
  if (!Audio_Active()) return;
  for (CNoise* voice : playingsounds) Audio_PauseSoundNoise(voice);
}

void Audio_ResumeAll() {
  if (!Audio_Active()) return;
  for (CNoise* voice : playingsounds) Audio_ResumeSoundNoise(voice);
}

// An active Ogg voice counts as playing without a source query. A paused source also counts as
// playing.
bool Audio_NoiseIsPlaying(CNoise* voice) {
  if (voice == nullptr || !voice->mActive) return false;
  cAudio_Sound* sound = Audio_GetSound(voice->m_soundId);
  if (sound == nullptr) return false;
  if (sound->IsOgg()) return true;
  ALint state = SourceState(voice);
  return state == AL_PLAYING || state == AL_PAUSED;
}

bool Audio_NoiseIsPaused(CNoise* voice) { return voice != nullptr && voice->mActive && SourceState(voice) == AL_PAUSED; }

bool Audio_NoiseIsPlayingOgg(CNoise* voice) {
  cAudio_Sound* sound = voice != nullptr ? Audio_GetSound(voice->m_soundId) : nullptr;
  return sound != nullptr && sound->IsOgg();
}

// Voices in their delayed stop do not count. For an instance id, Audio_GetNoiseFromID already
// leaves them out.
bool Audio_SoundIsPlaying(int id) {
  if (!Audio_Active()) return false;
  if (id >= BASE_SOUND_INDEX) return Audio_NoiseIsPlaying(Audio_GetNoiseFromID(id));
  for (CNoise* voice : playingsounds) {
    if (voice->m_soundId == id && !voice->Stopping() && Audio_NoiseIsPlaying(voice)) return true;
  }
  return false;
}

// Unlike Audio_SoundIsPlaying, voices that are stopping still count here.
bool Audio_SoundIsPaused(int id) {
  if (!Audio_Active()) return false;
  if (id >= BASE_SOUND_INDEX) return Audio_NoiseIsPaused(Audio_GetNoiseFromID(id));
  for (CNoise* voice : playingsounds) {
    if (voice->m_soundId == id && Audio_NoiseIsPaused(voice)) return true;
  }
  return false;
}

void Audio_FreeVoices() {
  for (CNoise* voice : playingsounds) delete voice;
  playingsounds.clear();
}
