// The check a Standard MIDI File image passes before the synthesiser reads it. The synthesiser's
// own reader is not ours to trust with arbitrary bytes, so every chunk and event it will walk is
// walked here first, inside the image; the walk also yields how long the file plays, which bounds
// the rendering.
#pragma once

#include <cstddef>
#include <cstdint>

// What the check learnt of a file: how long it plays (the time the last track ends at, following
// every tempo event of every track) and whether it has a note to sound (a note-on of velocity
// above 0).
struct MidiFileInfo {
  double seconds = 0;
  bool notes = false;
};

// The most tracks a file may have: the synthesiser's player loads no file with more.
constexpr unsigned kMidiFileMaxTracks = 127;

// True when the image is a header chunk ("MThd", length 6, format 0 with one track or format 1,
// 1 to kMidiFileMaxTracks tracks, a division in ticks per quarter note above 0) followed by as many
// "MTrk" chunks as the header counts (chunks of other ids between them are skipped), every chunk
// inside the image, and every track a run of whole events inside its chunk up to its end-of-track
// event or its end: delta times of at most four bytes, channel messages with data bytes below 0x80
// (or running status after one; a system exclusive or meta event ends running status), system
// exclusive and meta events with their lengths, no other system message, tempo (three bytes, a
// tempo above 0), time signature (four) and key signature (two) events of their fixed lengths. Then
// *info (when not null) holds what the walk learnt. Reads nothing outside [image, image + size).
bool MidiFile_Check(const uint8_t* image, size_t size, MidiFileInfo* info);
