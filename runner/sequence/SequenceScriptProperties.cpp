// The script properties of sequences, sequence instances, tracks and keyframe stores: accessor
// pairs on one shared prototype per class (the store's "keyframes" is its own property). A track
// lives in one list only: assigning it to another list takes it out of the one it was in, and an
// assignment that would make a track its own ancestor is refused whole. Setters of what feeds an
// evaluation cache (track lists, keyframes, "enabled") signal the change.
#include <cmath>
#include <strings.h>

#include "core/Array.h"
#include "core/ArrayAccess.h"
#include "core/BuiltinResult.h"
#include "core/Console.h"
#include "core/Error.h"
#include "core/GarbageCollector.h"
#include "core/MemoryManager.h"
#include "core/ValueConversion.h"
#include "data/AsyncRequest.h"
#include "data/EventDataMap.h"
#include "room/SequenceElements.h"
#include "sequence/KeyframeStore.h"
#include "sequence/SequenceManager.h"
#include "sequence/SequenceProperty.h"
#include "sequence/SequenceScriptProperties.h"
#include "sequence/SequenceTrack.h"
#include "sequence/TrackEval.h"

namespace {

// Narrows the script's double to the float the sequence fields hold.
float ReadFloat(const RValue* v) { return static_cast<float>(REAL_RValue(v)); }
// The comparison is false for NaN and for -0, so both give 0.
float NotNegative(float v) { return v > 0.0f ? v : 0.0f; }  // NaN too

// -1 is the script value for "no object".
void ResultObjectOr(RValue& r, QZObjectBase* obj) {
  if (obj != nullptr)
    Result_Object(r, obj);
  else
    Result_Real(r, -1.0);
}

// ---- Lists of tracks ----

// The objects of a linked list as an array (or one of them by index).
template <typename T>
void GetList(RValue& r, const RValue* indexArg, T* first) {
  // The list is walked once to count it; the index path then walks again from first. For example,
  // with three tracks index 2 gives the third, and index 3 reports the error and leaves r as it
  // was.
  int count = 0;
  for (T* t = first; t != nullptr; t = t->m_pNext) ++count;
  const int index = SeqProp_Index(indexArg);
  if (index != ARRAY_INDEX_NO_INDEX) {
    if (index < 0 || index >= count) {
      QZError("trying to access index %d from an array with %d elements", index, count);
      return;
    }
    T* t = first;
    for (int i = 0; i < index; ++i) t = t->m_pNext;
    Result_Object(r, t);
    return;
  }
  // A contiguous copy of the list's pointers is made because SeqProp_GetObjectArray takes an
  // array. With an empty list it stays null and the result is an empty array.
  auto** objects = count > 0 ? static_cast<QZObjectBase**>(MemoryManager::Alloc(
                                   sizeof(QZObjectBase*) * static_cast<size_t>(count), __FILE__, __LINE__, false))
                             : nullptr;
  int i = 0;
  for (T* t = first; t != nullptr; t = t->m_pNext) objects[i++] = t;
  SeqProp_GetObjectArray(r, nullptr, objects, count);
  MemoryManager::Free(objects);
}

// Takes a track out of whichever list holds it: its parent's, or a registered sequence's.
void Detach(CSequenceBaseTrack* t) {
  // For a top-level track, the owning sequence is found by scanning every slot of the manager's
  // table and each sequence's track list. The outer loop stops at the first match.
  CSequenceBaseTrack** head = nullptr;
  CSequenceBaseTrack** tail = nullptr;
  if (t->m_pParent != nullptr) {
    head = &t->m_pParent->m_pSubTracks;
    tail = &t->m_pParent->m_pLastSubTrack;
  } else {
    for (int32_t i = 0; i < g_SequenceManager.m_sequenceTableLength && head == nullptr; ++i) {
      CSequence* s = g_SequenceManager.m_pSequences[i];
      if (s == nullptr) continue;
      for (CSequenceBaseTrack* x = s->m_pTracks; x != nullptr; x = x->m_pNext)
        if (x == t) {
          head = &s->m_pTracks;
          tail = &s->m_pLastTrack;
          break;
        }
    }
  }
  // Neighbours are relinked. When the track has no predecessor, the list head is moved only if it
  // really points at the track, and the tail is handled the same way.
  if (head != nullptr) {
    if (t->m_pPrev != nullptr) t->m_pPrev->m_pNext = t->m_pNext;
    else if (*head == t) *head = t->m_pNext;
    if (t->m_pNext != nullptr) t->m_pNext->m_pPrev = t->m_pPrev;
    else if (*tail == t) *tail = t->m_pPrev;
  }
  // This runs even when no holding list was found, so the track always leaves with no links and no
  // parent, ready for AddTrack.
  t->m_pNext = t->m_pPrev = nullptr;
  t->m_pParent = nullptr;
}

// Checks an assigned array of tracks for a list owned by parent (null: a sequence's top level):
// every entry a track, none twice, none an ancestor of parent. The tracks in out (caller frees).
bool TakeTracks(const RValue* value, const RValue* indexArg, CSequenceBaseTrack* parent, QZObjectBase**& out,
                int& count) {
  // After the kind check, each entry is compared with every earlier entry and with parent and each
  // of its ancestors. This also refuses putting a track into its own sub-track list. For example,
  // [A, B, A] fails at entry 2.
  const SeqArrayTexts texts{"Can't currently set an individual element of the tracks property",
                            "Invalid array passed to tracks property",
                            "Entry %d in array passed to tracks property is not a track"};
  if (!SeqProp_TakeObjectArray(value, indexArg, OBJECT_KIND_SEQUENCETRACK, texts, out, count)) return false;
  for (int i = 0; i < count; ++i) {
    bool bad = false;
    for (int j = 0; j < i && !bad; ++j) bad = out[j] == out[i];
    for (CSequenceBaseTrack* a = parent; a != nullptr && !bad; a = a->m_pParent) bad = a == out[i];
    if (!bad) continue;
    QZError(texts.wrongEntry, i);
    // On refusal the taken copy is freed here, so the caller frees out only after success.
    SeqProp_FreeObjectArray(out);
    out = nullptr;
    return false;
  }
  return true;
}

// Empties a list, leaving its tracks unattached.
void EmptyList(CSequenceBaseTrack*& head, CSequenceBaseTrack*& tail) {
  // The next pointer is saved before the links are cleared. The tracks themselves are not freed,
  // only unlinked.
  for (CSequenceBaseTrack* t = head; t != nullptr;) {
    CSequenceBaseTrack* next = t->m_pNext;
    t->m_pNext = t->m_pPrev = nullptr;
    t->m_pParent = nullptr;
    t = next;
  }
  head = tail = nullptr;
}

// ---- Keyframe arrays ----

void GetKeyframes(RValue& r, const RValue* indexArg, const CKeyFrameStore* store) {
  // With no store the result is -1. An index is bounds-checked here with this message, so
  // SeqProp_GetObjectArray's own entry error is not reached on this path.
  if (store == nullptr) {
    Result_Real(r, -1.0);
    return;
  }
  const int index = SeqProp_Index(indexArg);
  if (index != ARRAY_INDEX_NO_INDEX && (index < 0 || index >= store->m_numKeyframes)) {
    QZError("trying to access index %d from an array with %d elements", index, store->m_numKeyframes);
    return;
  }
  // The store's keyframe pointers are passed as object pointers without conversion.
  SeqProp_GetObjectArray(r, indexArg, reinterpret_cast<QZObjectBase* const*>(store->m_pKeyframes), store->m_numKeyframes);
}

// An element write is refused, and a non-array value is ignored silently. A missing store is
// reported with the caller's message.
void SetKeyframes(const RValue* value, const RValue* indexArg, CKeyFrameStore* store, const char* missingStore) {
  if (SeqProp_Index(indexArg) != ARRAY_INDEX_NO_INDEX) {
    QZError("Can't currently set an individual element of the keyframes property");
    return;
  }
  if (RValue_Kind(value) != VALUE_ARRAY || value->pRefArray == nullptr) return;
  if (store == nullptr) {
    QZError("%s", missingStore);
    return;
  }
  const RefDynamicArrayOfRValue* array = value->pRefArray;
  // An array with no storage counts as empty here, so it empties the store instead of being
  // reported.
  const int n = array->m_pArray != nullptr ? array->m_length : 0;
  // All entries are validated before the store is touched, so one bad entry leaves the keyframes
  // unchanged.
  for (int i = 0; i < n; ++i) {
    const RValue& cell = array->m_pArray[i];
    if (RValue_Kind(&cell) != VALUE_OBJECT || cell.pObj == nullptr || cell.pObj->m_kind != OBJECT_KIND_KEYFRAME) {
      QZError("Invalid value found in keyframe array passed to keyframes property");
      return;
    }
  }
  auto** keys = n > 0 ? static_cast<Keyframe**>(MemoryManager::Alloc(sizeof(Keyframe*) * static_cast<size_t>(n), __FILE__,
                                                                      __LINE__, false))
                      : nullptr;
  for (int i = 0; i < n; ++i) keys[i] = static_cast<Keyframe*>(array->m_pArray[i].pObj);
  store->SetKeyframes(keys, n);
  MemoryManager::Free(keys);
  // The change is signalled only when the keyframes were actually replaced.
  store->SignalChange();
}

// ---- Sequence ----

CSequence* Seq(QZObjectBase* self) { return static_cast<CSequence*>(self); }

RValue& Sequence_GetName(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  // A sequence with no name reads as the empty string.
  if (SeqProp_ScalarIndexOk(args[0])) QZCreateString(&r, Seq(self)->m_pName != nullptr ? Seq(self)->m_pName : "");
  return r;
}
RValue& Sequence_SetName(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  // A value that is not a string reaches SetName as null.
  if (SeqProp_ScalarIndexOk(args[1])) Seq(self)->SetName(SeqProp_Text(args[0]));
  return r;
}

// One getter per numeric field, chosen by member pointer and returned as a real.
template <typename T, T CSequence::*Field>
RValue& Sequence_Get(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  if (SeqProp_ScalarIndexOk(args[0])) Result_Real(r, static_cast<double>(Seq(self)->*Field));
  return r;
}

RValue& Sequence_SetLoopmode(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  if (!SeqProp_ScalarIndexOk(args[1])) return r;
  const double v = REAL_RValue(args[0]);
  const int mode = INT32_RValue(args[0]);
  // The double is compared with its int32 conversion so that fractions fail. For example, 1.5
  // converts to 1, but 1.5 != 1, so it is rejected. Refusal only prints to the console; no script
  // error is raised.
  if (mode < 0 || mode > 2 || v != mode) {
    dbg_csol->Output("Trying to set loopmode property of sequence to out-of-bounds value %f\n", v);
    return r;
  }
  Seq(self)->m_playback = mode;
  return r;
}
RValue& Sequence_SetPlaybackSpeed(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  if (SeqProp_ScalarIndexOk(args[1])) Seq(self)->m_playbackSpeed = ReadFloat(args[0]);
  return r;
}
RValue& Sequence_SetPlaybackSpeedType(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  if (!SeqProp_ScalarIndexOk(args[1])) return r;
  const double v = REAL_RValue(args[0]);
  const int type = INT32_RValue(args[0]);
  // The same integral check as loopmode, with only 0 and 1 allowed.
  if (type < 0 || type > 1 || v != type) {
    dbg_csol->Output("Trying to set playbackSpeedType property of sequence to out-of-bounds value %f\n", v);
    return r;
  }
  Seq(self)->m_playbackSpeedType = type;
  return r;
}
RValue& Sequence_SetLength(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  // Negative and NaN lengths become 0.
  if (SeqProp_ScalarIndexOk(args[1])) Seq(self)->m_length = NotNegative(ReadFloat(args[0]));
  return r;
}
RValue& Sequence_SetXOrigin(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  if (SeqProp_ScalarIndexOk(args[1])) Seq(self)->m_xorigin = ReadFloat(args[0]);
  return r;
}
RValue& Sequence_SetYOrigin(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  if (SeqProp_ScalarIndexOk(args[1])) Seq(self)->m_yorigin = ReadFloat(args[0]);
  return r;
}
RValue& Sequence_SetVolume(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  if (SeqProp_ScalarIndexOk(args[1])) Seq(self)->m_volume = NotNegative(ReadFloat(args[0]));
  return r;
}

// The index is checked first, so an indexed read errors and never reaches GetKeyframes' own index
// path.
template <CKeyFrameStore* CSequence::*Store>
RValue& Sequence_GetEventKeyframes(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  if (SeqProp_ScalarIndexOk(args[0])) GetKeyframes(r, nullptr, Seq(self)->*Store);
  return r;
}
template <CKeyFrameStore* CSequence::*Store>
RValue& Sequence_SetEventKeyframes(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  // The index goes to SetKeyframes, which refuses element writes.
  SetKeyframes(args[0], args[1], Seq(self)->*Store, "Sequence data is corrupted");
  return r;
}

RValue& Sequence_GetTracks(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  GetList(r, args[0], Seq(self)->m_pTracks);
  return r;
}
// Validation runs first, so a refused array changes nothing. Then the current list is emptied, and
// each new track, in array order, is detached from wherever it was and appended.
RValue& Sequence_SetTracks(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  CSequence* s = Seq(self);
  QZObjectBase** tracks = nullptr;
  int count = 0;
  if (!TakeTracks(args[0], args[1], nullptr, tracks, count)) return r;
  // Emptying before detaching means tracks already in this list have no links left. Detach then
  // does not find them in this sequence and leaves the fresh list alone.
  EmptyList(s->m_pTracks, s->m_pLastTrack);
  for (int i = 0; i < count; ++i) {
    auto* t = static_cast<CSequenceBaseTrack*>(tracks[i]);
    Detach(t);
    s->AddTrack(t);
  }
  SeqProp_FreeObjectArray(tracks);
  s->SignalChange();
  return r;
}

PropListEntry g_sequenceProps[] = {
    {"name", Sequence_GetName, Sequence_SetName},
    {"loopmode", Sequence_Get<int32_t, &CSequence::m_playback>, Sequence_SetLoopmode},
    {"playbackSpeed", Sequence_Get<float, &CSequence::m_playbackSpeed>, Sequence_SetPlaybackSpeed},
    {"playbackSpeedType", Sequence_Get<int32_t, &CSequence::m_playbackSpeedType>, Sequence_SetPlaybackSpeedType},
    {"length", Sequence_Get<float, &CSequence::m_length>, Sequence_SetLength},
    {"xorigin", Sequence_Get<float, &CSequence::m_xorigin>, Sequence_SetXOrigin},
    {"yorigin", Sequence_Get<float, &CSequence::m_yorigin>, Sequence_SetYOrigin},
    {"volume", Sequence_Get<float, &CSequence::m_volume>, Sequence_SetVolume},
    {"messageEventKeyframes", Sequence_GetEventKeyframes<&CSequence::m_pMessageEventKeyframes>,
     Sequence_SetEventKeyframes<&CSequence::m_pMessageEventKeyframes>},
    {"momentKeyframes", Sequence_GetEventKeyframes<&CSequence::m_pMomentEventKeyframes>,
     Sequence_SetEventKeyframes<&CSequence::m_pMomentEventKeyframes>},
    {"tracks", Sequence_GetTracks, Sequence_SetTracks},
};

// ---- Sequence instance ----

CSequenceInstance* Inst(QZObjectBase* self) { return static_cast<CSequenceInstance*>(self); }

RValue& Instance_GetSequence(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  if (!SeqProp_ScalarIndexOk(args[0])) return r;
  // When the stored ID no longer resolves, the raw ID is returned as a real instead of an object.
  if (CSequence* s = g_SequenceManager.GetSequenceFromID(Inst(self)->m_sequenceIndex))
    Result_Object(r, s);
  else
    Result_Real(r, Inst(self)->m_sequenceIndex);
  return r;
}
// Accepts a sequence object or a numeric ID. A null object, an object of another kind, or an
// unknown ID each print a console message and leave the instance unchanged.
RValue& Instance_SetSequence(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  if (!SeqProp_ScalarIndexOk(args[1])) return r;
  const RValue* v = args[0];
  CSequence* s = nullptr;
  if (RValue_Kind(v) == VALUE_OBJECT) {
    if (v->pObj == nullptr) {
      dbg_csol->Output("sequence property - invalid sequence specified\n");
      return r;
    }
    if (v->pObj->m_kind != OBJECT_KIND_SEQUENCE) {
      dbg_csol->Output("sequence property - specified object is not a sequence\n");
      return r;
    }
    s = static_cast<CSequence*>(v->pObj);
  } else {
    s = g_SequenceManager.GetSequenceFromID(INT32_RValue(v));
    if (s == nullptr) {
      dbg_csol->Output("sequence property - specified sequence does not exist\n");
      return r;
    }
  }
  // The instance keeps the sequence's ID, not the pointer. DeterminePotentialRoot is still called
  // with the instance as holder.
  Inst(self)->m_sequenceIndex = s->m_id;
  DeterminePotentialRoot(self, s);
  dbg_csol->Output("setting sequence ID %d!!!\n", INT32_RValue(v));
  return r;
}

template <typename T, T CSequenceInstance::*Field>
RValue& Instance_Get(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  if (SeqProp_ScalarIndexOk(args[0])) Result_Real(r, static_cast<double>(Inst(self)->*Field));
  return r;
}

RValue& Instance_SetHeadPosition(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  if (!SeqProp_ScalarIndexOk(args[1])) return r;
  CSequenceInstance* i = Inst(self);
  // The head is clamped to [0, length]. When the sequence ID does not resolve, only the lower
  // bound applies. For example, 12 on a sequence of length 10 gives 10.
  float head = NotNegative(ReadFloat(args[0]));
  if (const CSequence* s = g_SequenceManager.GetSequenceFromID(i->m_sequenceIndex))
    if (head > s->m_length) head = s->m_length;
  // Both positions get the same value, so the next step starts with no gap between the last and
  // current head.
  i->m_headPosition = i->m_lastHeadPosition = head;
  return r;
}
RValue& Instance_SetHeadDirection(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  if (!SeqProp_ScalarIndexOk(args[1])) return r;
  // Only the sign is kept, so -0.3 becomes -1. Zero and NaN leave the direction unchanged.
  const float d = ReadFloat(args[0]);
  if (d > 0.0f) Inst(self)->m_headDirection = 1.0f;
  if (d < 0.0f) Inst(self)->m_headDirection = -1.0f;
  return r;
}
RValue& Instance_SetSpeedScale(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  if (SeqProp_ScalarIndexOk(args[1])) Inst(self)->m_speedScale = ReadFloat(args[0]);
  return r;
}
RValue& Instance_SetVolume(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  if (SeqProp_ScalarIndexOk(args[1])) Inst(self)->m_volume = NotNegative(ReadFloat(args[0]));
  return r;
}
RValue& Instance_GetActiveTracks(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  // Active tracks are the evaluation nodes under the instance's evaluation root, not the
  // sequence's tracks.
  GetList(r, args[0], Inst(self)->m_pEvalRoot);
  return r;
}
RValue& Instance_GetElementID(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  if (!SeqProp_ScalarIndexOk(args[0])) return r;
  CSequenceInstance* i = Inst(self);
  // The element is looked up again on every read, with the cached ID passed in, and the answer is
  // cached back.
  i->m_cachedElementID = SequenceElements_Playing(i->m_id, i->m_cachedElementID);
  Result_Real(r, i->m_cachedElementID);
  return r;
}
RValue& Instance_GetAsyncLoad(QZObjectBase*, QZObjectBase*, RValue& r, int, RValue** args) {
  if (SeqProp_ScalarIndexOk(args[0])) Result_Real(r, g_HTTP_AsyncLoad);
  return r;
}
RValue& Instance_GetEventData(QZObjectBase*, QZObjectBase*, RValue& r, int, RValue** args) {
  if (SeqProp_ScalarIndexOk(args[0])) Result_Real(r, g_Generic_EventData);
  return r;
}
// Used as the setter of read-only properties: assignments are ignored without a message.
RValue& ReadOnly(QZObjectBase*, QZObjectBase*, RValue& r, int, RValue**) { return r; }

PropListEntry g_instanceProps[] = {
    {"sequence", Instance_GetSequence, Instance_SetSequence},
    {"headPosition", Instance_Get<float, &CSequenceInstance::m_headPosition>, Instance_SetHeadPosition},
    {"headDirection", Instance_Get<float, &CSequenceInstance::m_headDirection>, Instance_SetHeadDirection},
    {"speedScale", Instance_Get<float, &CSequenceInstance::m_speedScale>, Instance_SetSpeedScale},
    {"volume", Instance_Get<float, &CSequenceInstance::m_volume>, Instance_SetVolume},
    {"paused", Instance_Get<bool, &CSequenceInstance::m_paused>, ReadOnly},
    {"finished", Instance_Get<bool, &CSequenceInstance::m_finished>, ReadOnly},
    {"activeTracks", Instance_GetActiveTracks, ReadOnly},
    {"elementID", Instance_GetElementID, ReadOnly},
    {"async_load", Instance_GetAsyncLoad, ReadOnly},
    {"event_data", Instance_GetEventData, ReadOnly},
};

// ---- Tracks ----

CSequenceBaseTrack* Track(QZObjectBase* self) { return static_cast<CSequenceBaseTrack*>(self); }

RValue& Track_GetType(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  if (SeqProp_ScalarIndexOk(args[0])) Result_Real(r, Track(self)->m_type);
  return r;
}
RValue& Track_GetName(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  if (SeqProp_ScalarIndexOk(args[0])) QZCreateString(&r, Track(self)->m_pName != nullptr ? Track(self)->m_pName : "");
  return r;
}
RValue& Track_SetName(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  if (!SeqProp_ScalarIndexOk(args[1])) return r;
  Track(self)->SetName(SeqProp_Text(args[0]));
  // The built-in name is recomputed from the new name. A rename can therefore turn the track into
  // a built-in one or stop it being one.
  Track(self)->AssignBuiltinTrackName();
  return r;
}
RValue& Track_GetBuiltInName(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  if (SeqProp_ScalarIndexOk(args[0])) Result_Real(r, Track(self)->m_builtinName);
  return r;
}
RValue& Track_GetTraits(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  if (!SeqProp_ScalarIndexOk(args[0])) return r;
  // Traits come back as an int32 value rather than a real, so the result fields are written by
  // hand after releasing the old value.
  FREE_RValue__Pre(&r);
  r.v32 = Track(self)->m_traits;
  r.flags = 0;
  r.kind = VALUE_INT32;
  return r;
}
RValue& Track_SetTraits(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  if (SeqProp_ScalarIndexOk(args[1])) Track(self)->m_traits = INT32_RValue(args[0]);
  return r;
}
RValue& Track_GetTracks(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  GetList(r, args[0], Track(self)->m_pSubTracks);
  return r;
}
RValue& Track_SetTracks(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  CSequenceBaseTrack* parent = Track(self);
  QZObjectBase** tracks = nullptr;
  int count = 0;
  // Passing the track as parent makes TakeTracks refuse the track itself and its ancestors, so no
  // cycle can form.
  if (!TakeTracks(args[0], args[1], parent, tracks, count)) return r;
  EmptyList(parent->m_pSubTracks, parent->m_pLastSubTrack);
  // The array is walked from last to first, unlike the sequence's tracks setter.
  for (int i = count - 1; i >= 0; --i) {
    auto* t = static_cast<CSequenceBaseTrack*>(tracks[i]);
    Detach(t);
    parent->AddTrack(t);
  }
  SeqProp_FreeObjectArray(tracks);
  parent->SignalChange();
  return r;
}
RValue& Track_GetVisible(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  if (SeqProp_ScalarIndexOk(args[0])) Result_Real(r, Track(self)->visible() ? 1.0 : 0.0);
  return r;
}
RValue& Track_SetVisible(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  // Visibility changes do not signal the evaluation cache; enabled and keyframe changes do.
  if (SeqProp_ScalarIndexOk(args[1])) Track(self)->setVisible(BOOL_RValue(args[0]));
  return r;
}
RValue& Track_GetEnabled(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  if (SeqProp_ScalarIndexOk(args[0])) Result_Real(r, Track(self)->enabled() ? 1.0 : 0.0);
  return r;
}
RValue& Track_SetEnabled(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  if (!SeqProp_ScalarIndexOk(args[1])) return r;
  Track(self)->setEnabled(BOOL_RValue(args[0]));
  Track(self)->SignalChange();
  return r;
}
RValue& Track_IsLinked(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  if (SeqProp_ScalarIndexOk(args[0])) Result_Real(r, Track(self)->getLinkedTrack() != nullptr ? 1.0 : 0.0);
  return r;
}
RValue& Track_GetLinkedTrack(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  if (SeqProp_ScalarIndexOk(args[0])) ResultObjectOr(r, Track(self)->getLinkedTrack());
  return r;
}
RValue& Track_GetKeyframes(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  GetKeyframes(r, args[0], Track(self)->getKeyframes());
  return r;
}
RValue& Track_SetKeyframes(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  SetKeyframes(args[0], args[1], Track(self)->getKeyframes(), "Track data is corrupted");
  // The change is signalled even when SetKeyframes refused or ignored the value.
  Track(self)->SignalChange();
  return r;
}

// A keyframe store's own "keyframes" property.
RValue& SequenceKeyframeStore_prop_GetKeyframes(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  GetKeyframes(r, args[0], static_cast<CKeyFrameStore*>(self));
  return r;
}
RValue& SequenceKeyframeStore_prop_SetKeyframes(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  SetKeyframes(args[0], args[1], static_cast<CKeyFrameStore*>(self), "Keyframe store is corrupted");
  return r;
}

// Shared prefix of the three track tables; the parameter and clip-mask tables append their own
// entries after it.
#define QZ_TRACK_PROPS                                            \
  {"type", Track_GetType, ReadOnly}, {"name", Track_GetName, Track_SetName}, \
      {"subType", Track_GetBuiltInName, ReadOnly}, {"traits", Track_GetTraits, Track_SetTraits}, \
      {"tracks", Track_GetTracks, Track_SetTracks}, {"visible", Track_GetVisible, Track_SetVisible}, \
      {"enabled", Track_GetEnabled, Track_SetEnabled}, {"linked", Track_IsLinked, ReadOnly}, \
      {"linkedTrack", Track_GetLinkedTrack, ReadOnly}, {"keyframes", Track_GetKeyframes, Track_SetKeyframes}

RValue& Param_GetInterpolation(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  if (SeqProp_ScalarIndexOk(args[0])) Result_Real(r, static_cast<CSequenceParameterTrack*>(self)->m_interpolation);
  return r;
}
RValue& Param_SetInterpolation(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  if (!SeqProp_ScalarIndexOk(args[1])) return r;
  const double v = REAL_RValue(args[0]);
  // Only exactly 0 or 1 is accepted, so 0.5 or 2 is refused with a console message.
  if (v != 0.0 && v != 1.0) {
    dbg_csol->Output("Trying to set interpolation property of track to out-of-bounds value %f\n", v);
    return r;
  }
  static_cast<CSequenceParameterTrack*>(self)->m_interpolation = static_cast<int32_t>(v);
  return r;
}

// One getter and setter pair per clip-mask part, chosen by member pointer and by the track type
// the part must have.
template <CSequenceBaseTrack* CSequenceClipMaskTrack::*Part, int32_t Type>
RValue& Clip_GetPart(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  if (SeqProp_ScalarIndexOk(args[0])) ResultObjectOr(r, static_cast<CSequenceClipMaskTrack*>(self)->*Part);
  return r;
}
template <CSequenceBaseTrack* CSequenceClipMaskTrack::*Part, int32_t Type>
RValue& Clip_SetPart(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  if (!SeqProp_ScalarIndexOk(args[1])) return r;
  const RValue* v = args[0];
  // The value must be a track whose m_type equals the part's type. Unlike the tracks setters,
  // nothing here detaches the track or checks ancestry.
  if (RValue_Kind(v) != VALUE_OBJECT || v->pObj == nullptr || v->pObj->m_kind != OBJECT_KIND_SEQUENCETRACK ||
      static_cast<CSequenceBaseTrack*>(v->pObj)->m_type != Type) {
    QZError(Type == eSTT_ClipMask_Mask ? "Attempting to set mask track to an invalid value"
                                       : "Attempting to set subject track to an invalid value");
    return r;
  }
  static_cast<CSequenceClipMaskTrack*>(self)->*Part = static_cast<CSequenceBaseTrack*>(v->pObj);
  DeterminePotentialRoot(self, v->pObj);
  return r;
}

PropListEntry g_trackProps[] = {QZ_TRACK_PROPS};
PropListEntry g_parameterTrackProps[] = {QZ_TRACK_PROPS, {"interpolation", Param_GetInterpolation, Param_SetInterpolation}};
PropListEntry g_clipMaskTrackProps[] = {
    QZ_TRACK_PROPS,
    {"mask", Clip_GetPart<&CSequenceClipMaskTrack::m_pMaskTrack, eSTT_ClipMask_Mask>,
     Clip_SetPart<&CSequenceClipMaskTrack::m_pMaskTrack, eSTT_ClipMask_Mask>},
    {"subject", Clip_GetPart<&CSequenceClipMaskTrack::m_pSubjectTrack, eSTT_ClipMask_Subject>,
     Clip_SetPart<&CSequenceClipMaskTrack::m_pSubjectTrack, eSTT_ClipMask_Subject>},
};
#undef QZ_TRACK_PROPS

// The entry count is taken from the array's size at compile time, so tables can grow without a
// separate count.
template <size_t N>
constexpr int Count(const PropListEntry (&)[N]) {
  return static_cast<int>(N);
}

}  // namespace

// SequenceClass_Setup indexes this table by which. The order of the entries is therefore the order
// the class values select.
const SequenceClassProps g_SequenceClassProps[] = {
    {g_sequenceProps, Count(g_sequenceProps)},
    {g_instanceProps, Count(g_instanceProps)},
    {g_trackProps, Count(g_trackProps)},
    {g_parameterTrackProps, Count(g_parameterTrackProps)},
    {g_clipMaskTrackProps, Count(g_clipMaskTrackProps)},
};

void SequenceClass_Setup(QZObjectBase* obj, SharedPrototype* prototype, const char* className,
                         const char* prototypeName, ESequenceClass which) {
  JS_SharedPrototypeObjectConstructor(obj, prototype, className, prototypeName, g_SequenceClassProps[which].props,
                                      g_SequenceClassProps[which].count);
}

void CSequenceBaseTrack::AssignBuiltinTrackName() {
  struct Name {
    const char* name;
    int32_t number;
  };
  // Matching is case-insensitive, and the first match wins. image_angle shares rotation's 8, and
  // image_blend shares blend_multiply's 10. For example, "Scale" gives 15.
  static constexpr Name kNames[] = {
      {"position", 14},     {"scale", 15},        {"gain", 5},           {"pitch", 6},
      {"falloff", 7},       {"rotation", 8},      {"blend_add", 9},      {"blend_multiply", 10},
      {"mask", 12},         {"subject", 13},      {"origin", 16},        {"image_speed", 17},
      {"image_index", 18},  {"image_angle", 8},   {"image_blend", 10},   {"frameSize", 20},
      {"characterSpacing", 21}, {"lineSpacing", 22}, {"paragraphSpacing", 23},
  };
  // The number is reset first, so a null or unknown name leaves 0.
  m_builtinName = 0;
  if (m_pName == nullptr) return;
  for (const Name& n : kNames)
    if (strcasecmp(m_pName, n.name) == 0) {
      m_builtinName = n.number;
      return;
    }
}

void CSequenceBaseTrack::setVisible(bool visible) {
  // A tag is added only when absent, so repeated hiding does not stack tags. Showing removes the
  // tag.
  if (visible) RemoveTag(eTrackTag_Invisible);
  else if (!HasTag(eTrackTag_Invisible)) AddTag(new TrackTag(eTrackTag_Invisible));
}

void CSequenceBaseTrack::setEnabled(bool enabled) {
  // Disabling follows the same tag rule with the disable tag.
  if (enabled) RemoveTag(eTrackTag_Disable);
  else if (!HasTag(eTrackTag_Disable)) AddTag(new TrackTag(eTrackTag_Disable));
}

void KeyframeStore_SetupProperty(QZObjectBase* store) {
  // The store's keyframes are a property of the store object itself, not of a shared prototype.
  store->SetProperty("keyframes", false, SequenceKeyframeStore_prop_GetKeyframes, SequenceKeyframeStore_prop_SetKeyframes, 0);
}
