// Reading sequences from the data file (the SEQN chunk, and the sequence record a sprite may
// carry) and binding their event functions once every chunk is loaded.
//
// Records are read through a bounded reader (SeqReader.h): a record that runs out of its chunk
// (or, for a sprite's own sequence, of the file), or holds a track of an absent or unknown type,
// is refused with one line on the debug console naming the sequence; the next record still
// loads. Main thread only, during start-up.
#pragma once

#include <cstdint>

class CSequence;
class CSequenceBaseTrack;
struct SeqReader;

// Reads the SEQN chunk into the (empty) manager: sequence i takes slot i; a refused record leaves
// its slot empty. Returns true.
bool Sequence_Load(const uint8_t* chunk, uint32_t size, uint8_t* base);
// Fills a constructed sequence from the record at the reader; false when the record is refused
// (the sequence then holds what was read before the fault).
bool LoadSequence(CSequence* sequence, SeqReader& reader);
// Reads one track record (sub-tracks and keyframes included); null, with the reader failed, when
// it cannot be read. depth counts the enclosing tracks.
CSequenceBaseTrack* SequenceBaseTrack_Load(SeqReader& reader, int depth);
// Binds every sequence's event functions and moment functions to method objects. Returns true.
bool Sequence_Prepare();
// The sequence of a sprite record, read from the record (bounded by the end of the data file) and
// held as a collector root until the sprite lets it go; null, after a line on the debug console,
// when the record is refused.
CSequence* Sequence_LoadForSprite(const uint8_t* record);
// Empties the registry and the curve manager before a data file is read.
void Sequence_Init();
