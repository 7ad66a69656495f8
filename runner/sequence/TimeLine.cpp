// The timeline table; see TimeLine.h.
#include "sequence/TimeLine.h"

#include <cstdlib>
#include <vector>

#include "run/Event.h"

namespace {

// Indexed by timeline id. Slots may hold null, which TimeLine_Data and CountTimeLines allow for.
// The table owns the pointers until TimeLine_Quit.
std::vector<CTimeLine*> g_timelines;

}  // namespace

CTimeLine::~CTimeLine() {
  for (int i = 0; i < m_count; ++i)
    if ((m_pEvents[i] & 1) == 0) delete reinterpret_cast<CEvent*>(m_pEvents[i]);
  std::free(m_pSteps);
  std::free(m_pEvents);
}

int CTimeLine::FindLarger(float x) const {
  // Both finders scan linearly and rely on m_pSteps staying ascending, as AddMoment keeps it.
  for (int i = 0; i < m_count; ++i)
    if (m_pSteps[i] >= x) return i;
  return m_count;
}

int CTimeLine::FindSmaller(float x) const {
  for (int i = m_count - 1; i >= 0; --i)
    if (m_pSteps[i] <= x) return i;
  return -1;
}

void CTimeLine::AddMoment(float step, uintptr_t event) {
  if (m_count == m_capacity) {
    // Capacity grows 0, 4, 8, 16 and so on. Both arrays are resized together, so they always have
    // the same capacity.
    m_capacity = m_capacity == 0 ? 4 : m_capacity * 2;
    m_pSteps = static_cast<float*>(std::realloc(m_pSteps, sizeof(float) * m_capacity));
    m_pEvents = static_cast<uintptr_t*>(std::realloc(m_pEvents, sizeof(uintptr_t) * m_capacity));
  }
  int at = m_count;
  // Later moments shift right only while their step is strictly greater, so equal steps keep
  // insertion order. For example, adding 3 to steps [1, 3, 3] lands at index 3.
  while (at > 0 && m_pSteps[at - 1] > step) {
    m_pSteps[at] = m_pSteps[at - 1];
    m_pEvents[at] = m_pEvents[at - 1];
    --at;
  }
  m_pSteps[at] = step;
  m_pEvents[at] = event;
  ++m_count;
}

CTimeLine* TimeLine_Data(int index) {
  return index >= 0 && static_cast<size_t>(index) < g_timelines.size() ? g_timelines[index] : nullptr;
}

int TimeLine_Add(CTimeLine* timeline) {
  g_timelines.push_back(timeline);
  return static_cast<int>(g_timelines.size()) - 1;
}

int CountTimeLines() {
  int n = 0;
  for (CTimeLine* t : g_timelines)
    if (t != nullptr) ++n;
  return n;
}

void TimeLine_Quit() {
  for (CTimeLine* t : g_timelines) delete t;
  g_timelines.clear();
}

// Every index gets the same placeholder name.
const char* TimeLine_Name(int /*timeline*/) { return "<undefined>"; }
