// The timeline table and the moment lists; see TimeLine.h.
#include "assets/TimeLine.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/Error.h"
#include "core/MemoryManager.h"
#include "core/RValue.h"
#include "render/ChunkAccess.h"
#include "run/Event.h"

namespace {

// Two parallel vectors indexed by timeline id. A null item marks an empty or deleted slot.
std::vector<CTimeLine*> g_items;
std::vector<const char*> g_names;

// A script moment is stored as the odd number script * 2 + 1 (script 7 gives 15), so it can share
// m_events with CEvent pointers. Clear, Compile and ReleaseCode use the low bit to tell the two
// apart.
uintptr_t ScriptCode(int script) { return static_cast<uintptr_t>(static_cast<intptr_t>(script)) * 2 + 1; }

void ReleaseName(const char* name) {
  // Only names allocated by MemoryManager are freed; names pointing into the file data are left
  // alone.
  if (name != nullptr && MemoryManager::IsAllocated(name)) MemoryManager::Free(const_cast<char*>(name));
}

}  // namespace

// ---- CTimeLine ----

CTimeLine::~CTimeLine() { Clear(); }

void CTimeLine::ReleaseCode(uintptr_t code) {
  // Only nonzero even codes are owned events; script codes hold nothing to release.
  if (code != 0 && (code & 1) == 0) delete reinterpret_cast<CEvent*>(code);
}

void CTimeLine::Clear() {
  for (uintptr_t code : m_events) ReleaseCode(code);
  m_steps.clear();
  m_events.clear();
}

bool CTimeLine::LoadFromChunk(const uint8_t* record, uint8_t* base) {
  // Loading replaces any moments already present.
  Clear();
  ChunkAccess file(base);
  const uint8_t* header = record;
  if (!file.Contains(header, 8)) return false;
  const int32_t n = ChunkAccess::I32(header + 4);
  // Each moment is 8 bytes: an i32 step, then a u32 event-record offset.
  if (n < 0 || !file.Contains(header + 8, static_cast<size_t>(n) * 8)) return false;
  m_steps.reserve(static_cast<size_t>(n));
  m_events.reserve(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    const uint8_t* moment = header + 8 + static_cast<size_t>(i) * 8;
    const uint8_t* eventRecord = file.At(ChunkAccess::U32(moment + 4), 8);
    if (eventRecord == nullptr) {
      // On any failure the moments loaded so far are released, leaving the timeline empty rather
      // than partial.
      Clear();
      return false;
    }
    auto* event = new CEvent();
    if (!event->LoadFromChunk(eventRecord, base)) {
      delete event;
      Clear();
      return false;
    }
    // Steps keep file order, and Find and the other binary searches assume that order is
    // ascending.
    m_steps.push_back(ChunkAccess::I32(moment));
    m_events.push_back(reinterpret_cast<uintptr_t>(event));
  }
  return true;
}

bool CTimeLine::Compile() {
  // The event type and number are set for each moment while it compiles, then restored, so code
  // outside sees them unchanged.
  const int savedType = Current_Event_Type, savedNumber = Current_Event_Number;
  bool ok = true;
  Current_Event_Type = EVENT_TYPE_TIMELINE;
  // Compilation stops at the first moment that fails.
  for (size_t i = 0; i < m_steps.size() && ok; ++i) {
    Current_Event_Number = m_steps[i];
    if ((m_events[i] & 1) == 0 && m_events[i] != 0)
      ok = reinterpret_cast<CEvent*>(m_events[i])->Compile();
  }
  Current_Event_Type = savedType;
  Current_Event_Number = savedNumber;
  return ok;
}

int CTimeLine::Find(int step) const {
  auto it = std::lower_bound(m_steps.begin(), m_steps.end(), step);
  // Gives -1 when no moment has exactly this step.
  return it != m_steps.end() && *it == step ? static_cast<int>(it - m_steps.begin()) : -1;
}

int CTimeLine::FindLarger(double t) const {
  auto it = std::lower_bound(m_steps.begin(), m_steps.end(), t,
                             [](int32_t step, double value) { return static_cast<double>(step) < value; });
  // The index of the first step not below t, or the count. Steps {10, 20, 30} give 1 for 15 and 3
  // for 35.
  return static_cast<int>(it - m_steps.begin());
}

int CTimeLine::FindSmaller(double t) const {
  auto it = std::upper_bound(m_steps.begin(), m_steps.end(), t,
                             [](double value, int32_t step) { return value < static_cast<double>(step); });
  // The index of the last step not above t, or -1. Steps {10, 20, 30} give 0 for 15 and -1 for 5.
  return static_cast<int>(it - m_steps.begin()) - 1;
}

void CTimeLine::AddMomentScript(int step, int script) {
  auto it = std::lower_bound(m_steps.begin(), m_steps.end(), step);
  // A step that already exists is left as it is; MakeMomentScript is the way to replace one.
  if (it != m_steps.end() && *it == step) return;
  const auto at = it - m_steps.begin();
  m_steps.insert(it, step);
  // Inserting at the same position in m_events keeps the two vectors aligned.
  m_events.insert(m_events.begin() + at, ScriptCode(script));
}

void CTimeLine::MakeMomentScript(int step, int script) {
  const int i = Find(step);
  if (i < 0) return;
  // The old code is released first when it is an event.
  ReleaseCode(m_events[static_cast<size_t>(i)]);
  m_events[static_cast<size_t>(i)] = ScriptCode(script);
}

void CTimeLine::DeleteMoment(int step) {
  if (m_steps.empty()) return;
  int i = FindLarger(step);
  // A step beyond the last moment clamps to the last index, which then fails the equality check.
  if (i == GetCount()) i = GetCount() - 1;
  if (m_steps[static_cast<size_t>(i)] != step) return;
  ReleaseCode(m_events[static_cast<size_t>(i)]);
  m_steps.erase(m_steps.begin() + i);
  m_events.erase(m_events.begin() + i);
}

// ---- The table ----

void TimeLine_Init() { TimeLine_Quit(); }

bool TimeLine_Load(uint8_t* chunk, uint32_t size, uint8_t* base) {
  if (size < 4) return false;
  const int32_t count = ChunkAccess::I32(chunk);
  // The offset table of count u32 entries must fit after the 4-byte count.
  if (count < 0 || static_cast<uint32_t>(count) > (size - 4) / 4) return false;
  TimeLine_Quit();
  // Loading replaces the whole table, and ids are the positions in the chunk.
  g_items.assign(static_cast<size_t>(count), nullptr);
  g_names.assign(static_cast<size_t>(count), nullptr);
  ChunkAccess file(base);
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t offset = ChunkAccess::U32(chunk + 4 + static_cast<size_t>(i) * 4);
    // A zero offset leaves an empty slot, so later ids keep their positions.
    if (offset == 0) continue;
    const uint8_t* record = file.At(offset, 8);
    const char* name = record != nullptr ? file.String(ChunkAccess::U32(record)) : nullptr;
    auto* timeline = new CTimeLine();
    if (record == nullptr || !timeline->LoadFromChunk(record, base)) {
      delete timeline;
      return false;
    }
    ReleaseName(g_names[static_cast<size_t>(i)]);
    g_items[static_cast<size_t>(i)] = timeline;
    // name is null when the record is unreadable; TimeLine_Name then reports "<undefined>".
    g_names[static_cast<size_t>(i)] = name;
  }
  return true;
}

bool TimeLine_Prepare() {
  const int savedObject = Current_Object;
  bool ok = true;
  for (size_t i = 0; i < g_items.size() && ok; ++i) {
    if (g_items[i] == nullptr) continue;
    // The timeline id serves as the current object during its compilation and is restored
    // afterwards.
    Current_Object = static_cast<int>(i);
    ok = g_items[i]->Compile();
  }
  Current_Object = savedObject;
  return ok;
}

int TimeLine_Number() { return static_cast<int>(g_items.size()); }

CTimeLine* TimeLine_Data(int id) {
  return id >= 0 && static_cast<size_t>(id) < g_items.size() ? g_items[static_cast<size_t>(id)] : nullptr;
}

bool TimeLine_Exists(int id) { return TimeLine_Data(id) != nullptr; }

const char* TimeLine_Name(int id) {
  const char* name = TimeLine_Data(id) != nullptr ? g_names[static_cast<size_t>(id)] : nullptr;
  // Gives "<undefined>" for a missing timeline or one without a name, never null.
  return name != nullptr ? name : "<undefined>";
}

int TimeLine_Find(const char* name) {
  if (name == nullptr) return -1;
  for (size_t i = 0; i < g_items.size(); ++i)
    if (g_items[i] != nullptr && g_names[i] != nullptr && std::strcmp(g_names[i], name) == 0) return static_cast<int>(i);
  return -1;
}

int CountTimeLines() {
  // Counts live timelines only, unlike TimeLine_Number, which includes empty slots.
  return static_cast<int>(std::count_if(g_items.begin(), g_items.end(), [](CTimeLine* t) { return t != nullptr; }));
}

int TimeLine_Add() {
  const int id = TimeLine_Number();
  char name[32];
  // New timelines are named after their id, for example "__newtimeline3" for id 3.
  std::snprintf(name, sizeof name, "__newtimeline%d", id);
  g_items.push_back(new CTimeLine());
  g_names.push_back(QZStrDup(name));
  return id;
}

bool TimeLine_Delete(int id) {
  CTimeLine* timeline = TimeLine_Data(id);
  if (timeline == nullptr) return false;
  delete timeline;
  // The slot stays in place as null, so other ids do not shift.
  g_items[static_cast<size_t>(id)] = nullptr;
  ReleaseName(g_names[static_cast<size_t>(id)]);
  g_names[static_cast<size_t>(id)] = nullptr;
  return true;
}

void TimeLine_Quit() {
  for (CTimeLine* t : g_items) delete t;
  for (const char* n : g_names) ReleaseName(n);
  g_items.clear();
  g_names.clear();
  // shrink_to_fit also gives back the storage, returning both vectors to their start-up state.
  g_items.shrink_to_fit();
  g_names.shrink_to_fit();
}

void FINALIZE_Timeline_Main() { TimeLine_Quit(); }
