// The Ogg Vorbis layer as the voices see it: decoding a whole sound into a mixer buffer, and playing
// compressed or streamed sounds on a voice's source. Streaming is not part of this runner yet:
// streamed sounds refuse to start (Play_Sound returns -1) and the controls do nothing.
#pragma once

struct CNoise;
struct cAudio_Sound;

namespace COggAudio {

// Decodes the sound's whole Ogg data into a new mixer buffer of 16-bit samples at the stream's
// rate (the buffer owns its samples); the buffer id, or 0 when the data does not decode.
int DecompressOgg(cAudio_Sound* sound);
// Starts the sound's stream on the voice's source; -1 when it cannot.
int Play_Sound(cAudio_Sound* sound, CNoise* voice, int syncGroup);
void Stop_Sound(int source);
void Pause_Sound(int source);
void Resume_Sound(int source, CNoise* voice);
void Seek_Sound(int source, float seconds);
void Tick(const void* voices);
void Init(int workers, int sources);
void Quit();
// Fills the sound's rate, channels and length from its stream.
void CalcSoundInfo(cAudio_Sound* sound);
// True when streams are polled from the main thread (no worker threads).
bool Polling();

}  // namespace COggAudio
