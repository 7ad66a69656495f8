// The timeline table as the rest of the runner sees it: a timeline is a list of moments, each a
// step number with the event that runs at it, in ascending step order.
//
// No TMLN chunk reader exists yet, so the table is empty unless runner code (or a test) adds
// timelines with TimeLine_Add; the sequences unit replaces this with the real table. Main thread
// only.
#pragma once

#include <cstdint>

class CEvent;

class CTimeLine {
 public:
  CTimeLine() = default;
  ~CTimeLine();
  CTimeLine(const CTimeLine&) = delete;
  CTimeLine& operator=(const CTimeLine&) = delete;

  int GetCount() const { return m_count; }
  // The step of moment i (moments are in ascending step order).
  float GetStep(int i) const { return m_pSteps[i]; }
  // Moment i's entry: a CEvent*, or (script id x 2 + 1) when its low bit is set.
  uintptr_t GetEvent(int i) const { return m_pEvents[i]; }
  // The first moment whose step is >= x (the count when none).
  int FindLarger(float x) const;
  // The last moment whose step is <= x (-1 when none).
  int FindSmaller(float x) const;
  // Inserts a moment in step order (after moments of equal step); the timeline owns a CEvent.
  void AddMoment(float step, uintptr_t event);

  int32_t m_count = 0;
  int32_t m_capacity = 0;
  float* m_pSteps = nullptr;
  uintptr_t* m_pEvents = nullptr;
};

// The timeline, or null for a bad index or an empty slot.
CTimeLine* TimeLine_Data(int index);
// Appends a timeline (owned by the table) and returns its index.
int TimeLine_Add(CTimeLine* timeline);
// The number of timelines in the table.
int CountTimeLines();
// Deletes every timeline.
void TimeLine_Quit();
// The timeline's name; "<undefined>" for a bad index or an empty slot.
const char* TimeLine_Name(int timeline);
