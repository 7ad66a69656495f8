// Positional sound: emitters (points voices play on), the one listener, the falloff model and the
// listener masks that choose which listener hears a voice. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

struct CNoise;

struct CEmitter {
  void Reset();
  void AddNoiseToEmitter(CNoise* voice);
  void RemoveNoiseFromEmitter(CNoise* voice);

  float x = 0, y = 0, z = 0;
  float vx = 0, vy = 0, vz = 0;
  bool active = false;
  float falloffReference = 100.0f;
  float falloffMaximum = 100000.0f;
  float falloffFactor = 1.0f;
  float gain = 1.0f;
  float pitch = 1.0f;
  uint32_t listenerMask = 1;
  std::vector<CNoise*> voices;  // not owned; a slot may be null
};

struct CListener {
  // Sends position, velocity and orientation to the mixer (every tick).
  void Update();
  // Stores the master gain and sends it to the mixer at once.
  void SetGain(float value);

  float x = 0, y = 0, z = 0;
  float vx = 0, vy = 0, vz = 0;
  float lookX = 0, lookY = 0, lookZ = -1;
  float upX = 0, upY = 0, upZ = 1;
  float gain = 1.0f;
  bool changed = true;
};

extern std::vector<CEmitter*> g_Emitters;
extern CListener* g_pAudioListener;
extern uint32_t g_GlobalListenerMask;
extern int g_falloffmodel;

int Audio_CreateEmitter();
void Audio_ReleaseEmitter(int index);
bool Audio_EmitterExists(int index);
int CountAudioEmitters();
// The emitter in a slot (active or not), or null.
CEmitter* Audio_GetEmitter(int index);
void Audio_SetEmitterPitch(int index, float pitch);
void Audio_SetEmitterFalloff(int index, float reference, float maximum, float factor);
// The mixer distance model of the falloff model; -1 (after a message) for an unknown one.
int Audio_GetFallOffModel();
void Audio_FalloffSet(int model);
// Frees every emitter (their voice lists are cleared first).
void Audio_FreeEmitters();
