// Sequence events; see SequenceEvents.h.
#include "sequence/SequenceEvents.h"

#include "core/Array.h"
#include "core/MemoryManager.h"
#include "core/ObjectProperties.h"
#include "core/ScriptCall.h"
#include "data/DS_Helpers.h"
#include "data/EventDataMap.h"
#include "room/Room.h"
#include "room/SequenceElements.h"
#include "run/StepInput.h"
#include "sequence/KeyframeStore.h"
#include "sequence/Sequence.h"
#include "sequence/SequenceManager.h"
#include "sequence/TrackKeys.h"

namespace {

// One fired keyframe together with what it fires for. The kind of target depends on which queue
// holds the record.
struct EventRecord {
  Keyframe* keyframe;
  void* target;  // the element id (messages) or the sequence instance (moments)
};

// A queue whose storage doubles from 1 and is kept when emptied.
struct EventQueue {
  // The records stay allocated after the count is reset, so later steps reuse the storage.
  EventRecord* records = nullptr;
  int count = 0;
  int capacity = 0;
  void Add(Keyframe* keyframe, void* target) {
    if (count == capacity) {
      // The capacity grows 0, 1, 2, 4, 8, and so on. ReAlloc keeps the records already queued.
      capacity = capacity > 0 ? capacity * 2 : 1;
      records = static_cast<EventRecord*>(
          MemoryManager::ReAlloc(records, sizeof(EventRecord) * static_cast<size_t>(capacity), __FILE__, __LINE__, false));
    }
    records[count++] = {keyframe, target};
  }
};

// There is one queue per kind of event. The Reset functions empty them, the Handle functions fill
// them and the Process functions fire them.
EventQueue g_messageEvents;
EventQueue g_momentEvents;
EventQueue g_spriteMessageEvents;

// An element id is carried in the pointer-sized target field. TargetId turns it back into the same
// int.
void* IdTarget(int id) { return reinterpret_cast<void*>(static_cast<intptr_t>(id)); }
int TargetId(void* target) { return static_cast<int>(reinterpret_cast<intptr_t>(target)); }

// Appends every keyframe of the store crossed between two head positions, range by range.
void QueueCrossed(EventQueue& queue, const CKeyFrameStore* store, const CSequence* sequence, float rate,
                  float direction, bool wrapped, float from, float to, void* target) {
  // A negative rate is folded into the direction, so the range search always sees a positive
  // seconds-per-frame value.
  if (rate < 0.0f) {
    rate = -rate;
    direction = -direction;
  }
  // Up to two index ranges come back; a first index of -1 marks a range as unused.
  int firsts[2], lasts[2];
  if (!store->GetKeyframeIndexRanges(sequence->m_playback, 1.0f / rate, sequence->m_length, from, to, direction,
                                     firsts, lasts, true, wrapped))
    return;
  for (int r = 0; r < 2; ++r) {
    if (firsts[r] == -1) continue;
    // A range may run backwards when lasts is below firsts. Both ends are included, and the loop
    // stops on reaching lasts.
    const int step = lasts[r] >= firsts[r] ? 1 : -1;
    for (int i = firsts[r];; i += step) {
      if (Keyframe* k = store->GetKeyframe(i)) queue.Add(k, target);
      if (i == lasts[r]) break;
    }
  }
}

// Type 0 speeds are in frames per second and are divided by the game's fps to get frames per game
// frame. For example, 30 at 60 fps gives 0.5, and QueueCrossed then passes 1/0.5 = 2.
float RateOf(const CSequence* sequence, double fps) {
  float rate = sequence->m_playbackSpeed;
  if (sequence->m_playbackSpeedType == 0) rate = static_cast<float>(static_cast<double>(rate) / fps);
  return rate;
}

// queue.count is read on every pass, so records added while game code runs also fire in this call.
// Only keyframes whose first channel is a message key fire.
void FireMessages(EventQueue& queue, const char* eventType) {
  for (int r = 0; r < queue.count; ++r) {
    const EventRecord record = queue.records[r];
    if (record.keyframe == nullptr) continue;
    const CTrackKeyBase* base = record.keyframe->FirstChannel();
    if (base == nullptr || base->m_keyKind != eTrackKey_Message) continue;
    const auto* payload = static_cast<const CMessageEventKey*>(base);
    for (int t = 0; t < payload->m_numMessages; ++t) {
      const char* text = payload->m_pMessages[t];
      // An empty entry reads as the real 0.
      const int map = CreateDsMap(3, "event_type", 0.0, eventType, "element_id",
                                  static_cast<double>(TargetId(record.target)), nullptr, "message", 0.0, text);
      // The map is published through the global event data. It is read back afterwards because
      // handlers may have replaced it. Only a non-negative id is destroyed, and the global is then
      // reset to -1.
      g_Generic_EventData = map;
      // The playing sequences' "event_broadcast_message" methods run before the broadcast to the
      // object instances.
      g_SequenceManager.PerformInstanceEvents(Run_Room, 7, 76);
      HandleBroadcastMessage();
      const int data = g_Generic_EventData;
      if (data >= 0) DestroyDsMap(data);
      g_Generic_EventData = -1;
    }
  }
}

// Only script-reference objects are called. Any other value, or null, does nothing.
void CallMethod(RValue* method, CSequenceInstance* instance) {
  if (method == nullptr || RValue_Kind(method) != VALUE_OBJECT || method->pObj == nullptr ||
      method->pObj->m_kind != OBJECT_KIND_SCRIPTREF)
    return;
  // The bound self is released so the call runs with the sequence instance passed below as self.
  FREE_RValue(&static_cast<CScriptRef*>(method->pObj)->m_boundSelf);
  RValue result;
  RValue_SetUndefined(&result);
  Call_RValue(reinterpret_cast<CInstance*>(instance), result, method, 0, nullptr);
  FREE_RValue(&result);
}

}  // namespace

// Resetting only zeroes the count; the storage is kept.
void ResetMessageEvents() { g_messageEvents.count = 0; }
void ResetMomentEvents() { g_momentEvents.count = 0; }
void ResetSpriteMessageEvents() { g_spriteMessageEvents.count = 0; }
void AddMessageEvent(Keyframe* keyframe, int id) { g_messageEvents.Add(keyframe, IdTarget(id)); }
void AddMomentEvent(Keyframe* keyframe, CSequenceInstance* instance) { g_momentEvents.Add(keyframe, instance); }
void AddSpriteMessageEvent(Keyframe* keyframe, int id) { g_spriteMessageEvents.Add(keyframe, IdTarget(id)); }
int MessageEventCount() { return g_messageEvents.count; }
int MomentEventCount() { return g_momentEvents.count; }
int SpriteMessageEventCount() { return g_spriteMessageEvents.count; }

// A speed scale of 0 leaves the rate unscaled. Any other scale multiplies it, and a negative one
// reverses the direction inside QueueCrossed.
void HandleMessageEvents(CSequenceInstance* instance, CSequence* sequence, int elementId, double fps) {
  if (instance == nullptr || sequence == nullptr) return;
  const CKeyFrameStore* store = sequence->m_pMessageEventKeyframes;
  if (store == nullptr || store->getKeyframeCount() == 0) return;
  float rate = RateOf(sequence, fps);
  if (instance->m_speedScale != 0.0f) rate *= instance->m_speedScale;
  QueueCrossed(g_messageEvents, store, sequence, rate, instance->m_headDirection, instance->m_wrapped,
               instance->m_lastHeadPosition, instance->m_headPosition, IdTarget(elementId));
}

// The target is the instance itself, which ProcessMomentEvents later uses as self.
void HandleMomentEvents(CSequenceInstance* instance, CSequence* sequence, double fps) {
  if (instance == nullptr || sequence == nullptr) return;
  const CKeyFrameStore* store = sequence->m_pMomentEventKeyframes;
  if (store == nullptr || store->getKeyframeCount() == 0) return;
  float rate = RateOf(sequence, fps);
  if (instance->m_speedScale != 0.0f) rate *= instance->m_speedScale;
  QueueCrossed(g_momentEvents, store, sequence, rate, instance->m_headDirection, instance->m_wrapped,
               instance->m_lastHeadPosition, instance->m_headPosition, instance);
}

// The wrapped flag is always false for sprite sequences. The caller supplies both head positions
// and the direction.
void HandleSpriteMessageEvents(CSequence* sequence, int id, double fps, float speedFactor, float direction,
                               float previousPosition, float position) {
  if (sequence == nullptr) return;
  const CKeyFrameStore* store = sequence->m_pMessageEventKeyframes;
  if (store == nullptr || store->getKeyframeCount() == 0) return;
  float rate = RateOf(sequence, fps);
  if (speedFactor != 0.0f) rate *= speedFactor;
  QueueCrossed(g_spriteMessageEvents, store, sequence, rate, direction, false, previousPosition, position,
               IdTarget(id));
}

void ProcessMessageEvents() { FireMessages(g_messageEvents, "sequence event"); }
void ProcessSpriteMessageEvents() { FireMessages(g_spriteMessageEvents, "sprite event"); }

// Records with no instance are skipped. The "event" value is the method that Sequence_Prepare
// bound on the moment payload.
void ProcessMomentEvents() {
  for (int r = 0; r < g_momentEvents.count; ++r) {
    const EventRecord record = g_momentEvents.records[r];
    if (record.keyframe == nullptr || record.target == nullptr) continue;
    CTrackKeyBase* payload = record.keyframe->FirstChannel();
    if (payload == nullptr) continue;
    CallMethod(payload->FindValue("event"), static_cast<CSequenceInstance*>(record.target));
  }
}

// Only these type and number pairs have a method name; every other pair gets null, and callers
// then do nothing.
const char* SequenceEventMethodName(int eventType, int eventNumber) {
  switch (eventType) {
    case 0: return eventNumber == 0 ? "event_create" : nullptr;
    case 1: return eventNumber == 0 ? "event_destroy" : nullptr;
    case 12: return eventNumber == 0 ? "event_clean_up" : nullptr;
    case 3:
      if (eventNumber == 0) return "event_step";
      if (eventNumber == 1) return "event_step_begin";
      if (eventNumber == 2) return "event_step_end";
      return nullptr;
    case 7:
      if (eventNumber == 75) return "event_async_system";
      if (eventNumber == 76) return "event_broadcast_message";
      return nullptr;
    default: return nullptr;
  }
}

void CallSequenceMethod(CSequence* sequence, CSequenceInstance* instance, const char* name) {
  if (sequence == nullptr || instance == nullptr || name == nullptr) return;
  CallMethod(sequence->FindValue(name), instance);
}

// Type 7 events are never dispatched here. Broadcast messages reach sequences through
// PerformInstanceEvents.
void CSequenceManager::HandleInstanceEvent(CSequenceInstance* instance, int eventType, int eventNumber) {
  if (instance == nullptr || eventType == 7) return;
  CallSequenceMethod(GetSequenceFromID(instance->m_sequenceIndex), instance,
                     SequenceEventMethodName(eventType, eventNumber));
}

// Paused and finished instances are skipped, and so are elements whose view cannot be read.
void CSequenceManager::PerformInstanceEvents(CRoom* room, int eventType, int eventNumber) {
  const char* name = SequenceEventMethodName(eventType, eventNumber);
  if (room == nullptr || name == nullptr) return;
  int count = 0;
  const int32_t* ids = SequenceElements_Ids(room, &count);
  for (int i = 0; i < count; ++i) {
    SequenceElementView view;
    if (!SequenceElements_View(room, ids[i], &view)) continue;
    CSequenceInstance* instance = GetInstanceFromID(view.instanceIndex);
    if (instance == nullptr || instance->m_paused || instance->m_finished) continue;
    CallSequenceMethod(GetSequenceFromID(instance->m_sequenceIndex), instance, name);
    // A method may have destroyed elements: re-read the list.
    ids = SequenceElements_Ids(room, &count);
  }
}
