// Timelines: assets that list moments, each a whole step number with the code that runs when an
// instance's timeline position passes that step. They come from the TMLN chunk or are made by the
// timeline built-ins. Running a timeline for an instance is the instance step's (run/Step.cpp);
// this unit keeps the moment lists with the lookups the step uses, the timeline table, the chunk
// reader and the timeline built-ins.
//
// TMLN chunk (offsets from the start of the file, 0 = none): i32 slot count, then one u32 record
// offset per slot. A record: u32 name offset, i32 moment count n, then n x {i32 step, u32 offset
// of the moment's event record}, in ascending step order. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/WorldConstants.h"

class CEvent;

class CTimeLine {
 public:
  CTimeLine() = default;
  virtual ~CTimeLine();
  CTimeLine(const CTimeLine&) = delete;
  CTimeLine& operator=(const CTimeLine&) = delete;

  // Fills the timeline from its record; false when the record or one of its events lies outside
  // the file.
  bool LoadFromChunk(const uint8_t* record, uint8_t* base);
  // Drops script references, releases every event, empties both lists.
  void Clear();
  // Compiles each moment's event in order (as timeline events of this timeline); false at the first
  // failure.
  bool Compile();

  int GetCount() const { return static_cast<int>(m_steps.size()); }
  // The step of moment i; 0 out of range.
  int GetStep(int i) const { return i >= 0 && i < GetCount() ? m_steps[static_cast<size_t>(i)] : 0; }
  // Moment i's code slot: a CEvent* (low bit 0, owned), or script index x 2 + 1; 0 out of range.
  uintptr_t GetEvent(int i) const { return i >= 0 && i < GetCount() ? m_events[static_cast<size_t>(i)] : 0; }
  // The moment with exactly that step, or -1.
  int Find(int step) const;
  // The first moment whose step is >= t (the count when none).
  int FindLarger(double t) const;
  // The last moment whose step is <= t (-1 when none).
  int FindSmaller(double t) const;
  // Inserts a moment running the script at its sorted place, unless a moment has that step.
  void AddMomentScript(int step, int script);
  // The moment with that step runs the script in place of its previous code.
  void MakeMomentScript(int step, int script);
  // Removes the moment with exactly that step, when there is one.
  void DeleteMoment(int step);

 private:
  static void ReleaseCode(uintptr_t code);

  std::vector<int32_t> m_steps;     // ascending, no two equal
  std::vector<uintptr_t> m_events;  // one code slot per step
};

// The table: ids are slots; a deleted timeline leaves its slot empty.
void TimeLine_Init();
// Reads the TMLN chunk; false when the chunk is too short for its slot count or a record lies
// outside the file (the table then keeps what was read before the fault).
bool TimeLine_Load(uint8_t* chunk, uint32_t size, uint8_t* base);
// Compiles every timeline in id order; false at the first failure.
bool TimeLine_Prepare();
int TimeLine_Number();
bool TimeLine_Exists(int id);
// The name; "<undefined>" out of range or for an empty slot.
const char* TimeLine_Name(int id);
// The lowest id of a timeline with exactly that name, or -1.
int TimeLine_Find(const char* name);
CTimeLine* TimeLine_Data(int id);
// The number of slots holding a timeline.
int CountTimeLines();
// A new empty timeline named "__newtimeline<id>"; its id.
int TimeLine_Add();
// Releases the timeline and its name, leaving the slot empty; false for an id naming none.
bool TimeLine_Delete(int id);
// Releases every timeline, owned name and the table.
void TimeLine_Quit();
void FINALIZE_Timeline_Main();

// Registers the timeline built-ins (timeline_exists .. timeline_max_moment), in their order.
void InitTimeLineFunctions();
