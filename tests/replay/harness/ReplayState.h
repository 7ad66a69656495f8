// The running game's state as the replay harness compares it: the room index, the generator's
// word index and sixteen words, then every instance of the room (active, then deactivated, each
// list in its order) with its id, object, position, motion, image, sprite, alarms, visibility and
// depth and its variables by name, then the globals by name.
//
// Reals count by bit pattern, with -0.0 as 0.0 and every NaN as one; strings by their bytes;
// arrays and structs by content (an instance held in a value by its id; a method by its script's
// name); pointers only by their kind. Nothing depends on where anything sits in memory, on timers
// or on the frame rate, so two runs, two builds or two machines that reach the same state agree.
// Main thread, between frames.
#pragma once

#include <cstdint>
#include <string>

namespace replay {

struct StateHash {
  uint64_t hash;  // 64-bit FNV-1a over the state
  int instances;  // instances in the room, deactivated ones included
};

StateHash HashState();

// The same state as text, one "<where> <what> = <value>" line per item ("instance 100012 oTolvic
// x = 544", "global room_from = 5", "game random word 3 = 2869712233"), for naming what differs
// (replay/StateDiff.h).
std::string DumpState();

}  // namespace replay
