// A MIDI file held in memory, rendered to PCM for a sound record (MacSound.h). The synthesiser
// reads files, so the bytes go to a temporary file first: "zuvaTempDeleteMe_%06d.mid" in the
// system's temporary folder ($TMPDIR, else /tmp), the process's counter raised until the name is
// free (the file is created only where none exists), and the file deleted after the render.
#pragma once

#include <cstdint>

#include "platform/MidiSynth.h"

// Longest play a sound record renders (ten minutes: 106 MB of samples).
constexpr double kMidiImageMaxSeconds = 600;

// Renders the image when it passes MidiFile_Check and plays for at most maxSeconds; false, with one
// line on the debug console that says why, otherwise (and when the temporary file cannot be
// written or the synthesiser fails, MidiSynth.h). Main thread.
bool MidiImage_Render(const void* bytes, int64_t length, double maxSeconds, MidiPcm* out);
