// Gain and fades, pitch, track position and length (AudioGain.h).
#include "audio/AudioGain.h"

#include <algorithm>
#include <cmath>

#include "audio/Audio.h"
#include "audio/AudioEmitter.h"
#include "audio/AudioNoise.h"
#include "audio/AudioSound.h"
#include "audio/OggAudio.h"
#include "core/Console.h"
#include "core/Timing.h"

namespace {

// Moves a gain to `gain` now or over timeMs milliseconds; true when the sources must follow at once.
bool SetGain(float* current, float* startGain, float* targetGain, int64_t* startTime, int64_t* endTime, float gain,
             int timeMs) {
  // Negative gains become 0.
  if (gain < 0.0f) gain = 0.0f;
  // A non-zero time starts a fade from the current gain, ending timeMs × 1000 clock units after
  // now (500 gives start + 500000). The gain itself is left unchanged and nothing is sent.
  if (timeMs != 0) {
    *targetGain = gain;
    *startGain = *current;
    *startTime = Timing_Time();
    *endTime = *startTime + static_cast<int64_t>(timeMs) * 1000;
    return false;
  }
  // An unchanged gain with no fade running needs nothing. Setting a gain while a fade runs cancels
  // the fade by zeroing its end time, and a NaN on either side counts as a change.
  bool differs = gain != *current || std::isnan(gain) || std::isnan(*current);
  if (!differs && *endTime == 0) return false;
  *current = gain;
  *endTime = 0;
  return true;
}

// The play position of a voice in seconds.
// An Ogg voice's position: the buffers its stream has played, plus the play position in the
// current one, after the position the stream started from.
float OggPosition(CNoise* voice) {
  // A voice whose Ogg stop is pending reports 0.
  if (voice->m_bOggStopPending) return 0.0f;
  cAudio_Sound* sound = Audio_GetSound(voice->m_soundId);
  if (sound == nullptr) return 0.0f;
  // Rate and length are computed on first need. Without a rate or stream progress the position is
  // 0.
  if (sound->m_sampleRate <= 0) COggAudio::CalcSoundInfo(sound);
  COggAudio::ChannelProgress progress;
  if (!COggAudio::GetChannelProgress(voice->mSource, -1, &progress) || sound->m_sampleRate <= 0) return 0.0f;
  ALint processed = 0, offset = 0;
  alGetSourcei(voice->Source(), AL_BUFFERS_PROCESSED, &processed);
  alGetSourcei(voice->Source(), AL_SAMPLE_OFFSET, &offset);
  if (ALenum error = alGetError()) dbg_csol->Output("OpenAL error: %d (%s)\n", error, "Audio_GetTrackPos");
  const int channels = sound->m_channels > 0 ? sound->m_channels : 1;
  // Frames = 16384 / (2 × channels) per buffer times (played + processed) plus the sample offset.
  // For example, stereo with 3 played, 1 processed and offset 1000 gives 4096 × 4 + 1000 = 17384
  // frames, about 0.394 s at 44100, before the seek start is added.
  const double frames = static_cast<double>(16384 / (2 * channels)) * (progress.buffersPlayed + processed) + offset;
  double p = frames / sound->m_sampleRate + progress.seekSeconds;
  const double length = sound->m_length;
  // Past the length a looping voice wraps and any other stops at the end, so length 10 with p 12.5
  // gives 2.5 or 10.
  if (length > 0.0 && p > length) p = voice->m_bLoop ? std::fmod(p, length) : length;
  return static_cast<float>(p);
}

float NoisePosition(CNoise* voice) {
  // Non-Ogg voices read OpenAL's own seconds offset.
  if (voice->mbOggSound) return OggPosition(voice);
  float seconds = 0.0f;
  alGetSourcef(voice->Source(), AL_SEC_OFFSET, &seconds);
  return seconds;
}

}  // namespace

bool Audio_FadeStep(float* gain, float startGain, float targetGain, int64_t startTime, int64_t* endTime, int64_t now) {
  // An end time of 0 means no fade is running. Otherwise the result is true because the gain was
  // updated.
  if (*endTime == 0) return false;
  if (now > *endTime) {
    *gain = targetGain;
    *endTime = 0;
    return true;
  }
  // Linear in time: start gain 0, target 1, times 0 to 1000 and now 250 give 0.25. Once now passes
  // the end, the gain snaps to the target and the fade ends.
  double t = static_cast<double>(std::min(now, *endTime) - startTime) / static_cast<double>(*endTime - startTime);
  *gain = static_cast<float>(startGain + (static_cast<double>(targetGain) - startGain) * t);
  return true;
}

void setGainForNoiseImmediate(CNoise* voice) {
  // Only active voices that are not stopping and own a source are updated, with the value from
  // Audio_SourceGain.
  if (voice != nullptr && voice->mActive && !voice->Stopping() && voice->mSource >= 0) {
    alSourcef(voice->Source(), AL_GAIN, Audio_SourceGain(voice));
  }
}

void setGainForSoundImmediate(int soundId) {
  for (CNoise* voice : playingsounds) {
    // Updates every playing voice that carries this sound id.
    if (voice->m_soundId == soundId) setGainForNoiseImmediate(voice);
  }
}

void Audio_SetGainForNoise(CNoise* voice, float gain, int timeMs) {
  if (SetGain(&voice->m_gain, &voice->m_fadeStartGain, &voice->m_fadeTargetGain, &voice->m_fadeStartTime,
              &voice->m_fadeEndTime, gain, timeMs)) {
    setGainForNoiseImmediate(voice);
  }
}

void Audio_SoundGain(int id, float gain, int timeMs) {
  if (!Audio_Active()) return;
  // Ids at or above BASE_SOUND_INDEX name voice instances. Lower ids name sounds, and a sound's
  // immediate gain change reaches all its voices.
  if (id >= BASE_SOUND_INDEX) {
    if (CNoise* voice = Audio_GetNoiseFromID(id)) Audio_SetGainForNoise(voice, gain, timeMs);
    return;
  }
  cAudio_Sound* sound = Audio_GetSound(id);
  if (sound == nullptr) return;
  if (SetGain(&sound->m_gain, &sound->m_fadeStartGain, &sound->m_fadeTargetGain, &sound->m_fadeStartTime,
              &sound->m_fadeEndTime, gain, timeMs)) {
    setGainForSoundImmediate(id);
  }
}

float Audio_GetSoundGain(int id) {
  if (!Audio_Active()) return 0.0f;
  if (id >= BASE_SOUND_INDEX) {
    CNoise* voice = Audio_GetNoiseFromID(id);
    return voice != nullptr ? voice->m_gain : 0.0f;
  }
  cAudio_Sound* sound = Audio_GetSound(id);
  return sound != nullptr ? sound->m_gain : 0.0f;
}

float Audio_GetGainFromSoundID(int soundId) {
  cAudio_Sound* sound = g_fNoAudio ? nullptr : Audio_GetSound(soundId);
  // Returns 1, a neutral factor, when audio is off or the sound is unknown.
  return sound != nullptr ? sound->m_gain : 1.0f;
}

void Audio_SoundPitch(int id, float pitch) {
  if (!Audio_Active()) return;
  // Pitch is held to 0.0039..256. A voice id sets that voice's source pitch directly.
  pitch = std::min(256.0f, std::max(0.0039f, pitch));
  if (id >= BASE_SOUND_INDEX) {
    CNoise* voice = Audio_GetNoiseFromID(id);
    if (voice == nullptr) return;
    voice->m_pitch = pitch;
    if (voice->mSource >= 0) alSourcef(voice->Source(), AL_PITCH, pitch);
    return;
  }
  cAudio_Sound* sound = Audio_GetSound(id);
  if (sound == nullptr) return;
  sound->m_pitch = pitch;
  // For a sound, each matching voice gets the new pitch times its emitter's pitch, or 1 without an
  // emitter.
  Audio_ForEachMatchingVoice(id, [pitch](CNoise* voice) {
    float emitterPitch = voice->mEmitter != nullptr ? voice->mEmitter->pitch : 1.0f;
    alSourcef(voice->Source(), AL_PITCH, pitch * emitterPitch);
  });
}

float Audio_GetSoundPitch(int id) {
  if (!Audio_Active()) return 1.0f;
  if (id >= BASE_SOUND_INDEX) {
    CNoise* voice = Audio_GetNoiseFromID(id);
    return voice != nullptr ? voice->m_pitch : 1.0f;
  }
  cAudio_Sound* sound = Audio_GetSound(id);
  return sound != nullptr ? sound->m_pitch : 1.0f;
}

void Audio_SetTrackPos(int id, float seconds) {
  if (!Audio_Active()) return;
  if (seconds < 0.0f) seconds = 0.0f;
  if (id >= BASE_SOUND_INDEX) {
    CNoise* voice = Audio_GetNoiseFromID(id);
    if (voice == nullptr) return;
    // Ogg voices seek their stream, while other voices move only while they are playing.
    if (voice->mbOggSound) {
      COggAudio::Seek_Sound(voice->mSource, seconds);
    } else if (Audio_NoiseIsPlaying(voice)) {
      alSourcef(voice->Source(), AL_SEC_OFFSET, seconds);
      if (ALenum error = alGetError()) dbg_csol->Output("OpenAL error: %d (%s)\n", error, "Set track position failed");
    }
    return;
  }
  cAudio_Sound* sound = Audio_GetSound(id);
  if (sound == nullptr) return;
  if (sound->m_bIsPlayQueue) {
    dbg_csol->Output("Error: audio_sound_set_track_position not supported on sound queues.\n");
    return;
  }
  // For a sound id, only a start position shorter than the length is kept, so 5 s on a 3 s sound
  // is ignored.
  if (seconds < Audio_SoundLength(id)) sound->m_startPosition = seconds;
}

float Audio_GetTrackPos(int id) {
  if (!Audio_Active()) return 0.0f;
  if (id >= BASE_SOUND_INDEX) {
    CNoise* voice = Audio_GetNoiseFromID(id);
    return voice != nullptr ? NoisePosition(voice) : 0.0f;
  }
  cAudio_Sound* sound = Audio_GetSound(id);
  if (sound == nullptr) return 0.0f;
  // A play queue's position is the position of the voice playing it.
  if (sound->m_bIsPlayQueue) {
    CNoise* voice = Audio_GetNoiseFromQueuedSoundID(id);
    return voice != nullptr ? NoisePosition(voice) : 0.0f;
  }
  return sound->m_startPosition;
}

float Audio_SoundLength(int id) {
  if (!Audio_Active()) return -1.0f;
  if (id >= BASE_SOUND_INDEX) {
    CNoise* voice = Audio_GetNoiseFromID(id);
    if (voice == nullptr) return -1.0f;
    id = voice->m_soundId;
  }
  cAudio_Sound* sound = Audio_GetSound(id);
  if (sound == nullptr) return -1.0f;
  // A known length is returned as cached, and Ogg sounds compute theirs from the stream.
  if (sound->m_length > 0.0f) return sound->m_length;
  if (sound->IsOgg()) {
    COggAudio::CalcSoundInfo(sound);
    return sound->m_length;
  }
  if (sound->m_alBuffer <= 0) return -1.0f;
  ALint size = 0, channels = 0, bits = 0, rate = 0;
  ALuint buffer = static_cast<ALuint>(sound->m_alBuffer);
  alGetBufferi(buffer, AL_SIZE, &size);
  alGetBufferi(buffer, AL_CHANNELS, &channels);
  alGetBufferi(buffer, AL_BITS, &bits);
  alGetBufferi(buffer, AL_FREQUENCY, &rate);
  // Any OpenAL error or an impossible format gives -1.
  if (alGetError() != AL_NO_ERROR || channels <= 0 || bits < 8 || rate <= 0) return -1.0f;
  // Length = size / channels / bytes per sample / rate. For example, 176400 bytes, 2 channels and
  // 16 bits at 44100 give 1.0 s, cached for later calls.
  sound->m_length = static_cast<float>(size / channels / (bits / 8)) / static_cast<float>(rate);
  return sound->m_length;
}
