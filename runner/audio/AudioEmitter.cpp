// Emitters, the listener, falloff models and listener masks (AudioEmitter.h).
#include "audio/AudioEmitter.h"

#include "audio/Audio.h"
#include "audio/AudioNoise.h"
#include "audio/AudioSound.h"
#include "core/Console.h"

// Slots keep their emitters after release, marked inactive for reuse. The vector only shrinks in
// Audio_FreeEmitters, so an index stays an emitter's id.
std::vector<CEmitter*> g_Emitters;
CListener* g_pAudioListener = nullptr;
// Copied into emitters on Reset and into new queue voices, so a change reaches only those set up
// afterwards.
uint32_t g_GlobalListenerMask = 1;
int g_falloffmodel = 0;

namespace {

// Indexed by g_falloffmodel. Model 0 maps to 0, which OpenAL names AL_NONE.
constexpr ALenum kDistanceModels[] = {0,
                                      AL_INVERSE_DISTANCE,
                                      AL_INVERSE_DISTANCE_CLAMPED,
                                      AL_LINEAR_DISTANCE,
                                      AL_LINEAR_DISTANCE_CLAMPED,
                                      AL_EXPONENT_DISTANCE,
                                      AL_EXPONENT_DISTANCE_CLAMPED};

// Accepts 0 to 6, one value per entry of kDistanceModels.
bool KnownModel(int model) { return model >= 0 && model <= 6; }

}  // namespace

void CEmitter::Reset() {
  x = y = z = 0.0f;
  vx = vy = vz = 0.0f;
  falloffReference = 100.0f;
  falloffMaximum = 100000.0f;
  falloffFactor = 1.0f;
  gain = 1.0f;
  pitch = 1.0f;
  // The mask is taken from the global value at the moment of reset.
  listenerMask = g_GlobalListenerMask;
  voices.clear();
}

void CEmitter::AddNoiseToEmitter(CNoise* voice) {
  voice->mEmitter = this;
  voice->m_listenerMask = listenerMask;
  // A null slot, or one whose voice is no longer active, is reused before the list grows. The
  // voice takes the emitter's back-pointer and listener mask either way.
  for (CNoise*& slot : voices) {
    if (slot == nullptr || !slot->mActive) {
      slot = voice;
      return;
    }
  }
  voices.push_back(voice);
}

void CEmitter::RemoveNoiseFromEmitter(CNoise* voice) {
  // Only the first matching slot is cleared, leaving a null for AddNoiseToEmitter to reuse.
  for (CNoise*& slot : voices) {
    if (slot == voice) {
      slot = nullptr;
      voice->mEmitter = nullptr;
      return;
    }
  }
}

void CListener::Update() {
  // Without a current context nothing is sent, but `changed` is still cleared.
  if (alcGetCurrentContext() != nullptr) {
    alListener3f(AL_POSITION, x, y, z);
    if (ALenum error = alGetError()) dbg_csol->Output("Error setting listener position %d\n", error);
    alListener3f(AL_VELOCITY, vx, vy, vz);
    if (ALenum error = alGetError()) dbg_csol->Output("Error setting listener velocity %d\n", error);
    const float orientation[6] = {lookX, lookY, lookZ, upX, upY, upZ};
    alListenerfv(AL_ORIENTATION, orientation);
    if (ALenum error = alGetError()) dbg_csol->Output("Error setting listener orientation %d\n", error);
  }
  changed = false;
}

void CListener::SetGain(float value) {
  gain = value;
  changed = true;
  // Unlike Update, the gain is sent to OpenAL at once, with no context check.
  alListenerf(AL_GAIN, value);
}

CEmitter* Audio_GetEmitter(int index) {
  if (index < 0 || index >= static_cast<int>(g_Emitters.size())) return nullptr;
  return g_Emitters[static_cast<size_t>(index)];
}

int Audio_CreateEmitter() {
  // Returns -1 while g_UseNewAudio is false.
  if (!g_UseNewAudio) return -1;
  for (size_t i = 0; i < g_Emitters.size(); ++i) {
    // Null slots left by earlier growth get a fresh emitter here, and the first inactive emitter
    // found is reset and returned.
    if (g_Emitters[i] == nullptr) g_Emitters[i] = new CEmitter();
    if (!g_Emitters[i]->active) {
      g_Emitters[i]->Reset();
      g_Emitters[i]->active = true;
      return static_cast<int>(i);
    }
  }
  size_t index = g_Emitters.size();
  // With every slot active the table grows by 8. For example, 8 active emitters give size 16 and
  // index 8, with slots 9 to 15 staying null until later calls fill them.
  g_Emitters.resize(index + 8, nullptr);
  g_Emitters[index] = new CEmitter();
  g_Emitters[index]->Reset();
  g_Emitters[index]->active = true;
  return static_cast<int>(index);
}

void Audio_ReleaseEmitter(int index) {
  CEmitter* emitter = Audio_GetEmitter(index);
  if (emitter == nullptr) return;
  for (CNoise* voice : emitter->voices) {
    // Only voices that are active, not already stopping and holding a source are stopped. The
    // emitter stays allocated and is marked inactive.
    if (voice != nullptr && voice->mActive && !voice->Stopping() && voice->mSource >= 0) {
      Audio_StopSound(voice->m_instanceId);
    }
  }
  emitter->active = false;
}

bool Audio_EmitterExists(int index) {
  CEmitter* emitter = Audio_GetEmitter(index);
  return emitter != nullptr && emitter->active;
}

int CountAudioEmitters() {
  int count = 0;
  // Counts allocated slots, inactive emitters included.
  for (CEmitter* emitter : g_Emitters) count += emitter != nullptr ? 1 : 0;
  return count;
}

void Audio_SetEmitterPitch(int index, float pitch) {
  CEmitter* emitter = Audio_GetEmitter(index);
  // The negated comparison rejects negative pitches and NaN alike.
  if (emitter == nullptr || !(pitch >= 0.0f)) return;
  emitter->pitch = pitch;
  for (CNoise* voice : emitter->voices) {
    if (voice == nullptr || !voice->mActive || voice->Stopping()) continue;
    if (cAudio_Sound* sound = Audio_GetSound(voice->m_soundId)) {
      // Source pitch is the sound's pitch times the emitter's, for example 1.5 × 0.5 = 0.75.
      alSourcef(voice->Source(), AL_PITCH, sound->m_pitch * pitch);
    }
  }
}

void Audio_SetEmitterFalloff(int index, float reference, float maximum, float factor) {
  CEmitter* emitter = Audio_GetEmitter(index);
  if (emitter == nullptr) return;
  emitter->falloffReference = reference;
  emitter->falloffMaximum = maximum;
  emitter->falloffFactor = factor;
  for (CNoise* voice : emitter->voices) {
    // Only playing voices receive the new distances, but the values are kept on the emitter either
    // way.
    if (!Audio_NoiseIsPlaying(voice)) continue;
    alSourcef(voice->Source(), AL_MAX_DISTANCE, maximum);
    alSourcef(voice->Source(), AL_REFERENCE_DISTANCE, reference);
    alSourcef(voice->Source(), AL_ROLLOFF_FACTOR, factor);
    if (ALenum error = alGetError()) dbg_csol->Output("Error updating audio emitter %d\n", error);
  }
}

int Audio_GetFallOffModel() {
  if (KnownModel(g_falloffmodel)) return kDistanceModels[g_falloffmodel];
  dbg_csol->Output("Audio falloff is an unknown model\n");
  return -1;
}

void Audio_FalloffSet(int model) {
  g_falloffmodel = model;
  // An unknown model is still stored, so Audio_GetFallOffModel later reports it as -1.
  if (KnownModel(model)) alDistanceModel(kDistanceModels[model]);
  else dbg_csol->Output("Attempting to set audio falloff to unknown model\n");
}

void Audio_FreeEmitters() {
  for (CEmitter* emitter : g_Emitters) {
    if (emitter == nullptr) continue;
    // Voices are not owned, so the list is only cleared before the emitter is deleted.
    emitter->voices.clear();
    delete emitter;
  }
  g_Emitters.clear();
}
