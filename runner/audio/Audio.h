// The sound engine as the rest of the runner sees it: the two switches, the data-file loaders of
// the sound chunks, start-up and shut-down, the per-frame tick and the built-in registration.
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

// "-noaudio": every audio operation does nothing and returns its default (set by the command line).
extern bool g_fNoAudio;
// The newer audio engine (voices, emitters, audio groups) is in use; from the options chunk.
extern bool g_UseNewAudio;
// Audio is suspended (the tick does nothing).
extern bool g_bAudioInterupt;

// The chunk loaders, called in file order with the chunk body, its length and the containing
// file's bytes (base, baseSize); every offset is checked against the file. False for a broken chunk.
bool Audio_Load(const uint8_t* chunk, uint32_t size, const uint8_t* base, size_t baseSize);
bool Audio_WAVs(const uint8_t* chunk, uint32_t size, const uint8_t* base, size_t baseSize, int group);
bool AudioGroup_Load(const uint8_t* chunk, uint32_t size, const uint8_t* base, size_t baseSize);

// Start-up: Audio_Init before any other asset kind is prepared, Audio_Prepare after all of them,
// Sound_ReportSystemStatus once the game starts (event 75). Shut-down: Audio_Shutdown stops the
// engine and closes the device (the older interface's Quit), before the data file goes.
void Audio_Init();
void Audio_Prepare();
void Sound_ReportSystemStatus();
void Audio_Shutdown();

// The engine's own shut-down (called by Audio_Shutdown through the older interface).
void Audio_Quit();
// Rebuilds the mixer sources and voices for n channels (at least 2, rounded up to a multiple of 4).
void Audio_SetNumChannels(int n);
void Audio_CreateSources(int n);
void Audio_Suspend();
void Audio_Unsuspend();

// Once per frame before the step; the step's active-list update after each stage.
void Audio_Tick();
void Audio_SubTick();
// Stops every voice: at once (game end) or with the two-tick fade (audio_stop_all).
void Audio_StopAll(bool immediate);

// Registers the sound built-in family.
void InitSoundFunctions();
