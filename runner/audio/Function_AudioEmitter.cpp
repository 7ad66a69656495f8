// Built-ins of emitters, the listener, master gain and listener masks (Function_Audio.h).
#include <cmath>

#include "audio/Audio.h"
#include "audio/AudioEmitter.h"
#include "audio/AudioNoise.h"
#include "audio/AudioSound.h"
#include "audio/Function_Audio.h"
#include "core/BuiltinResult.h"
#include "core/Function.h"
#include "data/DS_Helpers.h"

namespace {

// Argument 0 is always the emitter index. Audio_GetEmitter's answer may be null, and every caller
// checks it before use.
CEmitter* EmitterArg(RValue* args) { return Audio_GetEmitter(QZGetInt32(args, 0)); }

// Reads three consecutive float arguments starting at first, so a vector starting at argument 1
// uses arguments 1, 2 and 3.
void SetVector(float* x, float* y, float* z, RValue* args, int first) {
  *x = QZGetFloat(args, first);
  *y = QZGetFloat(args, first + 1);
  *z = QZGetFloat(args, first + 2);
}

// The listener, for index 0 only.
CListener* ListenerAt(int index) { return index == 0 ? g_pAudioListener : nullptr; }

// Only index 0 has a listener; any other index is ignored and no result is set. The changed flag
// is raised after all three coordinates are written.
void SetListenerPosition(int index, RValue* args, int first) {
  if (CListener* l = ListenerAt(index)) {
    SetVector(&l->x, &l->y, &l->z, args, first);
    l->changed = true;
  }
}

void SetListenerVelocity(int index, RValue* args, int first) {
  if (CListener* l = ListenerAt(index)) {
    SetVector(&l->vx, &l->vy, &l->vz, args, first);
    l->changed = true;
  }
}

// The look vector comes from arguments first to first+2 and the up vector from first+3 to first+5.
// With first at 1, the N form reads arguments 1 to 6, which is why it is registered with seven
// arguments against six for the plain form.
void SetListenerOrientation(int index, RValue* args, int first) {
  if (CListener* l = ListenerAt(index)) {
    SetVector(&l->lookX, &l->lookY, &l->lookZ, args, first);
    SetVector(&l->upX, &l->upY, &l->upZ, args, first + 3);
    l->changed = true;
  }
}

void SetMasterGain(int index, float gain) {
  if (CListener* l = ListenerAt(index)) l->SetGain(gain > 0.0f ? gain : 0.0f);
}

// An emitter field as a real result (fallback for a bad index).
template <typename Field>
void EmitterResult(RValue& result, RValue* args, Field field, double fallback) {
  // With audio off the result is left untouched, and not even the fallback is written.
  if (!Audio_Active()) return;
  CEmitter* emitter = EmitterArg(args);
  // The fallback is chosen per getter: 0 for gain, position and velocity, and 1 for pitch and
  // listener mask.
  Result_Real(result, emitter != nullptr ? field(emitter) : fallback);
}

}  // namespace

// The plain forms pass listener 0 and read the vector from argument 0; the N forms below read the
// listener index from argument 0 and the vector from argument 1 on.
AUDIO_BUILTIN(F_AudioSetListenerPosition) {
  if (Audio_Active()) SetListenerPosition(0, args, 0);
}
AUDIO_BUILTIN(F_AudioSetListenerVelocity) {
  if (Audio_Active()) SetListenerVelocity(0, args, 0);
}
AUDIO_BUILTIN(F_AudioSetListenerOrientation) {
  if (Audio_Active()) SetListenerOrientation(0, args, 0);
}
AUDIO_BUILTIN(F_AudioSetListenerPositionN) {
  if (Audio_Active()) SetListenerPosition(QZGetInt32(args, 0), args, 1);
}
AUDIO_BUILTIN(F_AudioSetListenerVelocityN) {
  if (Audio_Active()) SetListenerVelocity(QZGetInt32(args, 0), args, 1);
}
AUDIO_BUILTIN(F_AudioSetListenerOrientationN) {
  if (Audio_Active()) SetListenerOrientation(QZGetInt32(args, 0), args, 1);
}

// Emitter index at argument 0 and the vector at arguments 1 to 3; a bad index is ignored.
AUDIO_BUILTIN(F_AudioSetEmitterPosition) {
  if (!Audio_Active()) return;
  if (CEmitter* e = EmitterArg(args)) SetVector(&e->x, &e->y, &e->z, args, 1);
}
AUDIO_BUILTIN(F_AudioSetEmitterVelocity) {
  if (!Audio_Active()) return;
  if (CEmitter* e = EmitterArg(args)) SetVector(&e->vx, &e->vy, &e->vz, args, 1);
}

AUDIO_BUILTIN(F_AudioCreateEmitter) {
  if (!Audio_Active()) return;
  Result_Real(result, Audio_CreateEmitter());
}
AUDIO_BUILTIN(F_AudioReleaseEmitter) {
  if (Audio_Active()) Audio_ReleaseEmitter(QZGetInt32(args, 0));
}
AUDIO_BUILTIN(F_AudioEmitterExists) {
  if (!Audio_Active()) return;
  Result_Real(result, Audio_EmitterExists(QZGetInt32(args, 0)) ? 1.0 : 0.0);
}
AUDIO_BUILTIN(F_Audio_SetFalloff) {
  if (Audio_Active()) Audio_FalloffSet(QZGetInt32(args, 0));
}

// A negative or NaN gain is ignored and the emitter keeps its old gain, unlike master gain, which
// clamps such values to 0.
AUDIO_BUILTIN(F_AudioSetEmitterGain) {
  if (!Audio_Active()) return;
  float gain = QZGetFloat(args, 1);
  CEmitter* emitter = EmitterArg(args);
  if (emitter != nullptr && gain >= 0.0f) emitter->gain = gain;
}
AUDIO_BUILTIN(F_AudioSetEmitterPitch) {
  if (Audio_Active()) Audio_SetEmitterPitch(QZGetInt32(args, 0), QZGetFloat(args, 1));
}
AUDIO_BUILTIN(F_AudioSetEmitterFalloff) {
  if (!Audio_Active()) return;
  Audio_SetEmitterFalloff(QZGetInt32(args, 0), QZGetFloat(args, 1), QZGetFloat(args, 2), QZGetFloat(args, 3));
}

AUDIO_BUILTIN(F_AudioGetEmitterGain) {
  EmitterResult(result, args, [](CEmitter* e) { return e->gain; }, 0.0);
}
AUDIO_BUILTIN(F_AudioGetEmitterPitch) {
  EmitterResult(result, args, [](CEmitter* e) { return e->pitch; }, 1.0);
}
AUDIO_BUILTIN(F_AudioGetEmitterPositionX) {
  EmitterResult(result, args, [](CEmitter* e) { return e->x; }, 0.0);
}
AUDIO_BUILTIN(F_AudioGetEmitterPositionY) {
  EmitterResult(result, args, [](CEmitter* e) { return e->y; }, 0.0);
}
AUDIO_BUILTIN(F_AudioGetEmitterPositionZ) {
  EmitterResult(result, args, [](CEmitter* e) { return e->z; }, 0.0);
}
AUDIO_BUILTIN(F_AudioGetEmitterVelocityX) {
  EmitterResult(result, args, [](CEmitter* e) { return e->vx; }, 0.0);
}
AUDIO_BUILTIN(F_AudioGetEmitterVelocityY) {
  EmitterResult(result, args, [](CEmitter* e) { return e->vy; }, 0.0);
}
AUDIO_BUILTIN(F_AudioGetEmitterVelocityZ) {
  EmitterResult(result, args, [](CEmitter* e) { return e->vz; }, 0.0);
}
// The mask is converted to double for the real result, and a missing emitter gives 1.
AUDIO_BUILTIN(F_AudioEmitterGetListenerMask) {
  EmitterResult(result, args, [](CEmitter* e) { return static_cast<double>(e->listenerMask); }, 1.0);
}
AUDIO_BUILTIN(F_AudioEmitterSetListenerMask) {
  if (!Audio_Active()) return;
  if (CEmitter* e = EmitterArg(args)) e->listenerMask = QZGetUint32(args, 1);
}

// Any index other than 0 gives -1 instead of a map.
AUDIO_BUILTIN(F_AudioGetListenerData) {
  if (!Audio_Active()) return;
  CListener* l = ListenerAt(QZGetInt32(args, 0));
  if (l == nullptr) {
    Result_Real(result, -1.0);
    return;
  }
  // Builds a map of twelve entries, each passed as a key, its real value and a null text; the
  // map's id becomes the result.
  int map = CreateDsMap(12, "x", double{l->x}, nullptr, "y", double{l->y}, nullptr, "z", double{l->z}, nullptr,
                        "vx", double{l->vx}, nullptr, "vy", double{l->vy}, nullptr, "vz", double{l->vz}, nullptr,
                        "lookat_x", double{l->lookX}, nullptr, "lookat_y", double{l->lookY}, nullptr, "lookat_z",
                        double{l->lookZ}, nullptr, "up_x", double{l->upX}, nullptr, "up_y", double{l->upY}, nullptr,
                        "up_z", double{l->upZ}, nullptr);
  Result_Real(result, map);
}
AUDIO_BUILTIN(F_AudioGetListenerInfo) {
  if (!Audio_Active()) return;
  // Only listener 0 exists, so its info is fixed: name "default", mask 1, index 0. Any other index
  // gives -1.
  if (QZGetInt32(args, 0) != 0) {
    Result_Real(result, -1.0);
    return;
  }
  Result_Real(result, CreateDsMap(3, "name", 0.0, "default", "mask", 1.0, nullptr, "index", 0.0, nullptr));
}
// Always one listener.
AUDIO_BUILTIN(F_AudioGetListenerCount) {
  if (Audio_Active()) Result_Real(result, 1.0);
}

AUDIO_BUILTIN(F_AudioSetMasterGain) {
  if (Audio_Active()) SetMasterGain(0, QZGetFloat(args, 0));
}
AUDIO_BUILTIN(F_AudioSetMasterGainN) {
  if (Audio_Active()) SetMasterGain(QZGetInt32(args, 0), QZGetFloat(args, 1));
}
// A missing listener answers 0 here, not -1.
AUDIO_BUILTIN(F_AudioGetMasterGainN) {
  if (!Audio_Active()) return;
  CListener* l = ListenerAt(QZGetInt32(args, 0));
  Result_Real(result, l != nullptr ? l->gain : 0.0);
}

AUDIO_BUILTIN(F_AudioGetListenerMask) {
  if (Audio_Active()) Result_Real(result, g_GlobalListenerMask);
}
AUDIO_BUILTIN(F_AudioSetListenerMask) {
  if (Audio_Active()) g_GlobalListenerMask = QZGetUint32(args, 0);
}
// Ids below BASE_SOUND_INDEX are never looked up as voices; they answer 1, as do ids that have no
// voice.
AUDIO_BUILTIN(F_AudioSoundGetListenerMask) {
  if (!Audio_Active()) return;
  int id = QZGetInt32(args, 0);
  CNoise* voice = id >= BASE_SOUND_INDEX ? Audio_GetNoiseFromID(id) : nullptr;
  Result_Real(result, voice != nullptr ? voice->m_listenerMask : 1.0);
}
AUDIO_BUILTIN(F_AudioSoundSetListenerMask) {
  if (!Audio_Active()) return;
  int id = QZGetInt32(args, 0);
  CNoise* voice = id >= BASE_SOUND_INDEX ? Audio_GetNoiseFromID(id) : nullptr;
  if (voice == nullptr) return;
  // The voice keeps its own mask, and alSourceSetListenerMask pushes the same value onto its
  // OpenAL source so the two stay equal.
  voice->m_listenerMask = QZGetUint32(args, 1);
  alSourceSetListenerMask(voice->Source(), voice->m_listenerMask);
}
