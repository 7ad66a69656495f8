// Replay scripts: a whole-game run written as text, one directive a line, and the raw input
// records (one per step, the layout of the runner's -record / -playback file) it stands for.
//
//   # a comment; blank lines are skipped
//   seed 1234                  the generator's seed the replay harness gives randomize
//   length 3600                the number of steps (records) the script covers
//   step 40 press X            X goes down in step 40 and up in step 41
//   steps 300 to 420 hold W D  W and D are down from step 300 to step 420, both included
//
// Steps count from 1, the first step the game runs. A key is down in a step when any directive
// holds it there; its pressed flag is set in the first step of a run of down steps and its
// released flag in the step after the run, so the flags of every record agree with its
// neighbours. Keys are the letters A to Z, the digits 0 to 9 and ENTER, ESCAPE, SPACE, LEFT,
// RIGHT, UP, DOWN, SHIFT, CONTROL, TAB and BACKSPACE.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace replay {

constexpr int kRecordBytes = 5146;

struct KeyHold {
  int first;  // first step down, from 1
  int last;   // last step down, first <= last <= the script's length
  int key;    // virtual key code, 1 to 255
  int line;   // the directive's line, for messages
};

struct Script {
  uint32_t seed = 0;
  int length = 0;
  std::vector<KeyHold> holds;
};

// The virtual key code of a key's name (upper or lower case), or -1.
int KeyCode(std::string_view name);

// Reads a script. On a fault returns false with "line N: what" in *error: an unknown directive or
// key, a number that is not a whole number in range (a length up to an hour at 60 steps a second), a range that ends before it starts, starts
// before step 1 or ends after the length, a missing seed or length, or one given twice.
bool ParseScript(std::string_view text, Script* out, std::string* error);

// Hands the script's records to emit in step order, one kRecordBytes record at a time.
void ForEachRecord(const Script& script, const std::function<void(const uint8_t* record)>& emit);
// The script's records, length x kRecordBytes bytes.
std::vector<uint8_t> ScriptRecords(const Script& script);

}  // namespace replay
