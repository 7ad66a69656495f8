// The older sound interface's platform side: one music player for MP3 files, and sound records
// that play a WAV image on eight rotating voices. The player decodes its file with libmpg123 as it
// streams into the runner's mixer (a source of its own with queued buffers, refilled by the
// player's thread); the file is read into memory when it is loaded, so playing the same file
// again rewinds it without reading it again. The audio layer reaches the music operations through
// its platform hooks (audio/SoundHardware.h), which ShellHooks.cpp fills.
//
// Names are looked up in lower case, first in the executable's folder, then beside the data file.
// A missing or undecodable file logs "MP3 error - (null)" twice, plays nothing and forgets the name,
// so the next play tries again. Main thread only (the player's thread touches only its stream).
#pragma once

#include <cstdint>

void Mac_InitAudio();
void Mac_QuitAudio();
void Mac_Tick();

void Mac_PlayMP3(const char* name, bool loop);
void Mac_MP3_SetVolume(float volume);
void Mac_StopMP3();
void Mac_PauseMP3();
void Mac_ResumeMP3();
bool Mac_PlayingMP3();
// The master volume of this interface (1 at start); it applies from the next volume change or play.
extern float g_MasterVolume;
void Mac_SetMasterVolume(float volume);
// Refills the buffers the player's mixer source has finished, at once (the player's thread does
// this every 10 ms); for code that runs the mixer itself.
void Mac_PumpMP3();
// The path of the file loaded into the player ("" when none), and its volume before the master.
const char* Mac_MP3FileName();
float Mac_MP3Volume();
// The gain the player's mixer source has now (the music volume times the master volume).
float Mac_MP3Gain();

// A sound record: eight voices over one mixer buffer, of a WAV image, which the caller keeps alive
// while the record is used, or of the samples a MIDI image ("MThd" first) was rendered to once
// (MidiImage.h), which the buffer owns.
struct SMacSound {
  static constexpr uint32_t kMarker = 0x12345678;
  static constexpr int kVoices = 8;
  uint32_t marker = kMarker;
  int32_t id = 0;
  int32_t nextVoice = 0;
  float volume = 1.0f;
  uint32_t buffer = 0;
  uint32_t voices[kVoices] = {};
};

// A record of the WAV or MIDI image, or null when its voices cannot be made (a MIDI image that
// fails its check or its render says why on the debug console).
SMacSound* Mac_InitWAV(const void* bytes, int32_t length);
// Plays the next voice (0 to 7, then 0 again) from the start, at the record's volume times the
// master volume.
void Mac_Play(SMacSound* sound, bool loop);
// Stops all eight voices; the next play uses voice 0.
void Mac_Stop(SMacSound* sound);
// Volume capped at 1 (no lower bound); playing voices take it at once; the next play uses voice 0.
void Mac_WAV_SetVolume(SMacSound* sound, float volume);
// Whether the first voice is playing.
bool Mac_Playing(SMacSound* sound);
