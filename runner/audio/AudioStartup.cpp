// Start-up and shut-down of the sound engine (Audio.h): the switches, opening the mixing layer
// through the older interface, the mixer sources behind the voices, the channel count, suspension
// and the start-up status event.
#include "audio/Audio.h"

#include "audio/AudioDebug.h"
#include "audio/AudioEmitter.h"
#include "audio/AudioGroup.h"
#include "audio/AudioNoise.h"
#include "audio/AudioQueue.h"
#include "audio/AudioSound.h"
#include "audio/OggAudio.h"
#include "audio/SoundHardware.h"
#include "core/Console.h"
#include "core/OverlayPages.h"
#include "core/WorldConstants.h"
#include "data/AsyncRequest.h"
#include "data/DS_Helpers.h"

// When set, Audio_Init also turns the newer engine off.
bool g_fNoAudio = false;
bool g_UseNewAudio = false;
bool g_bAudioInterupt = false;

namespace {

// Each source's buffer is detached before the sources are deleted, so no source still holds a
// buffer that a sound owns.
void DeleteSources() {
  if (g_pAudioSources == nullptr) return;
  for (int i = 0; i < g_NumSources; ++i) alSourcei(g_pAudioSources[i], AL_BUFFER, 0);
  alDeleteSources(g_NumSources, g_pAudioSources);
  delete[] g_pAudioSources;
  g_pAudioSources = nullptr;
}

// Stops every voice in playingsounds at once; nothing happens when audio is off.
void StopEveryVoice() {
  if (g_fNoAudio) return;
  for (CNoise* voice : playingsounds) Audio_StopSoundNoise(voice, true);
}

}  // namespace

void Audio_CreateSources(int n) {
  g_NumSources = n;
  // The array is zeroed before the mixer fills it with source names.
  g_pAudioSources = new ALuint[static_cast<size_t>(n)]();
  alGenSources(n, g_pAudioSources);
  if (ALenum error = alGetError()) dbg_csol->Output("Error creating audio sources %d\n", error);
  COggAudio::Init(4, n);
  // The voice limit follows the number of sources created.
  g_MaxNumPlayingSounds = n;
  checkAL("Audio_CreateSources");
}

void Audio_Init() {
  GraphicsPerf::ms_AudioDebugDraw = QZAudioDrawDebug;
  GraphicsPerf::ms_AudioSyncDebugDraw = COggAudio::SyncDrawDebug;
  if (g_pSoundHardware == nullptr) g_pSoundHardware = new SoundHardware();
  g_pSoundHardware->Init();
  if (g_fNoAudio) {
    g_UseNewAudio = false;
    return;
  }
  if (!g_UseNewAudio) return;
  if (g_pAudioListener == nullptr) g_pAudioListener = new CListener();
  // One source more than the configured voice limit; Audio_CreateSources then raises the limit to
  // that number.
  Audio_CreateSources(g_MaxNumPlayingSounds + 1);
  alDistanceModel(AL_INVERSE_DISTANCE);
  CListener* listener = g_pAudioListener;
  // Places the listener at the origin, facing +z with +y up; changed lets the next update pass it
  // to the mixer.
  listener->x = listener->y = listener->z = 0.0f;
  listener->lookX = 0.0f;
  listener->lookY = 0.0f;
  listener->lookZ = 1.0f;
  listener->upX = 0.0f;
  listener->upY = 1.0f;
  listener->upZ = 0.0f;
  listener->changed = true;
  checkAL("Audio_Init");
}

void Audio_SetNumChannels(int n) {
  if (!g_UseNewAudio) return;
  // At least 2, rounded up to a multiple of 4: 1 becomes 4, 5 becomes 8, and 8 stays 8.
  int count = n < 2 ? 2 : n;
  count = (count + 3) / 4 * 4;
  if (count == g_NumSources) return;
  dbg_csol->Output("Audio setting channel count to %d\n", count);
  // Voices stop and the Ogg layer shuts before the sources go; emitters forget their voices
  // because Audio_FreeVoices frees them, and the sources are then made again at the new count.
  StopEveryVoice();
  COggAudio::Quit();
  for (CEmitter* emitter : g_Emitters) {
    if (emitter != nullptr) emitter->voices.clear();
  }
  DeleteSources();
  Audio_FreeVoices();
  Audio_CreateSources(count);
}

void Audio_Quit() {
  if (!g_UseNewAudio) return;
  // Voices and recorders stop first, and the sources are deleted before the sounds are freed.
  StopEveryVoice();
  Audio_StopAllRecorders();
  COggAudio::Quit();
  g_AudioGroups.Finalise();
  Audio_FreeEmitters();
  DeleteSources();
  Audio_FreeSounds();
  Audio_FreeVoices();
}

void Audio_Shutdown() {
  if (g_pSoundHardware != nullptr) {
    g_pSoundHardware->Quit();
    delete g_pSoundHardware;
    g_pSoundHardware = nullptr;
  }
  // Without the engine ("-noaudio") the sounds and groups the data file named were loaded but
  // never handed to it, so its shut-down has not freed them.
  g_AudioGroups.Finalise();
  Audio_FreeSounds();
}

void Audio_Suspend() {
  dbg_csol->Output("Suspending Audio...\n");
  // While this flag is set, Audio_TickAt returns without doing any work.
  g_bAudioInterupt = true;
  COggAudio::Suspend();
  dbg_csol->Output("Audio Suspended\n");
}

void Audio_Unsuspend() {
  // Unsuspending without a previous suspend does nothing.
  if (!g_bAudioInterupt) return;
  g_bAudioInterupt = false;
  COggAudio::Unsuspend();
}

void Sound_ReportSystemStatus() {
  // A two-entry map that reports the audio system as available.
  int map = CreateDsMap(2, "event_type", 0.0, "audio_system_status", "status", 0.0, "available");
  CreateAsynEventWithDSMap(map, ev_async_system);
}
