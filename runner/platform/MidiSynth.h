// The platform's General MIDI synthesiser: turns a MIDI file on disk into PCM once, for the sound
// records of the older sound interface (MacSound.h). On Linux it is FluidSynth with a General MIDI
// sound font, both opened on the first render (nothing at start-up).
#pragma once

#include <cstdint>

#include "platform/MidiFile.h"

// Interleaved 16-bit stereo samples from MemoryManager, which the receiver frees.
struct MidiPcm {
  int16_t* samples = nullptr;
  int64_t frames = 0;
  int rate = 0;
};

// The sound font rendered with: $QZ_SOUNDFONT when set and not empty, else Debian's TimGM6mb.
const char* MidiSynth_SoundFont();

// Renders the file, which has passed MidiFile_Check with `file` learnt of it, until it has played and
// the notes still sounding have faded (two and a half seconds more at most). False, with one line on
// the debug console that says why, when the sound font or the synthesiser cannot be had, nothing
// was rendered, or the render is silent though the file has notes (the synthesiser read less of the
// file than the check did: a record of silence is no sound). Main thread (or one thread at a time).
bool MidiSynth_RenderFile(const char* path, const MidiFileInfo& file, MidiPcm* out);
