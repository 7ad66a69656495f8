// Sequences and sequence instances; see Sequence.h.
#include "sequence/Sequence.h"

#include "audio/AudioEmitter.h"
#include "audio/AudioNoise.h"
#include "core/GarbageCollector.h"
#include "core/MemoryManager.h"
#include "run/InstanceCommand.h"
#include "sequence/KeyframeStore.h"
#include "sequence/SequenceManager.h"
#include "sequence/SequenceScriptProperties.h"
#include "sequence/SequenceTrack.h"
#include "sequence/TrackEval.h"
#include "sequence/TrackKeys.h"

// The constructor passes each of these seven names, and the broadcast name, to Add with -1.0.
const char* const g_SequenceEventNames[7] = {"event_create",     "event_destroy",  "event_clean_up",
                                             "event_step",       "event_step_begin", "event_step_end",
                                             "event_async_system"};
const char* const g_SequenceBroadcastEventName = "event_broadcast_message";

namespace {

// One prototype is shared by all sequences and one by all sequence instances; both are handed to
// SequenceClass_Setup.
SharedPrototype g_sequencePrototype;
SharedPrototype g_instancePrototype;

// The sequence a keyframe payload of a sequence track names, unless it is already on the walk's
// path (a sequence nested in itself is cut there).
CSequence* NestedSequence(const CTrackKeyBase* payload) {
  // Non-sequence payloads, unknown ids and sequences already on the path give null. That ends the
  // recursion when a sequence contains itself, directly or further down.
  if (payload == nullptr || payload->m_keyKind != eTrackKey_Sequence) return nullptr;
  CSequence* s = g_SequenceManager.GetSequenceFromID(static_cast<const CSequenceTrackKey*>(payload)->m_sequence);
  return s != nullptr && !g_SeqStack.Contains(s) ? s : nullptr;
}

// Calls visit(payload) for every payload of every keyframe of a store, with the keyframe and the
// payload pushed on the path.
template <typename F>
void ForEachPayload(CKeyFrameStore* store, F&& visit) {
  // This reads the channel map's buckets directly, skipping empty ones (hash 0 or a null value),
  // so payloads come in bucket order, not channel order. The keyframe stays pushed across all its
  // payloads; visitors that need the payload on the path push it themselves.
  if (store == nullptr) return;
  for (int32_t k = 0; k < store->m_numKeyframes; ++k) {
    Keyframe* keyframe = store->m_pKeyframes[k];
    if (keyframe == nullptr || keyframe->m_pChannels == nullptr) continue;
    SeqStackScope keyScope(keyframe);
    const KeyChannelMap* map = keyframe->m_pChannels;
    for (int32_t b = 0; b < map->m_numBuckets; ++b) {
      if (map->m_pBuckets[b].hash == 0 || map->m_pBuckets[b].v == nullptr) continue;
      visit(map->m_pBuckets[b].v);
    }
  }
}

// The walk every set-up pass shares: for each track from first on (pushed), nested sequences of
// sequence tracks (their own store; links are not followed), a clip mask's mask and subject, the
// track itself through onTrack, then its sub-tracks.
template <typename F>
void WalkTracks(CSequenceBaseTrack* first, F& onTrack) {
  // A track already on the path is skipped, which cuts cycles. Nested sequences, the mask and the
  // subject are visited before onTrack of the track itself, and sub-tracks after it. For a nested
  // track the path runs track, keyframe, payload, nested sequence, and snapshots record exactly
  // this.
  for (CSequenceBaseTrack* t = first; t != nullptr; t = t->m_pNext) {
    if (g_SeqStack.Contains(t)) continue;
    SeqStackScope trackScope(t);
    if (t->m_type == eSTT_Sequence) {
      ForEachPayload(t->getKeyframeStore(), [&onTrack](CTrackKeyBase* payload) {
        SeqStackScope payloadScope(payload);
        if (CSequence* nested = NestedSequence(payload)) {
          SeqStackScope sequenceScope(nested);
          WalkTracks(nested->m_pTracks, onTrack);
        }
      });
    } else if (t->m_type == eSTT_ClipMask) {
      auto* clip = static_cast<CSequenceClipMaskTrack*>(t);
      WalkTracks(clip->m_pMaskTrack, onTrack);
      WalkTracks(clip->m_pSubjectTrack, onTrack);
    }
    onTrack(t);
    WalkTracks(t->m_pSubTracks, onTrack);
  }
}

}  // namespace

// ---- CSequence -----------------------------------------------------------------------------

CSequence::CSequence()
    : m_pMessageEventKeyframes(new CKeyFrameStore(eTrackKey_Message)),
      m_pMomentEventKeyframes(new CKeyFrameStore(eTrackKey_Moment)) {
  m_kind = OBJECT_KIND_SEQUENCE;
  SequenceClass_Setup(this, &g_sequencePrototype, "Sequence", "SequencePrototype", eSeqClass_Sequence);
  DeterminePotentialRoot(this, m_pMessageEventKeyframes);
  DeterminePotentialRoot(this, m_pMomentEventKeyframes);
  for (const char* name : g_SequenceEventNames) Add(name, -1.0, 0);
  Add(g_SequenceBroadcastEventName, -1.0, 0);
}

CSequence::~CSequence() { SequenceStrFree(m_pName); }

// Only when the base marking reports true are the two event stores and each top-level track
// reported, so a sequence marked once is not walked again.
bool CSequence::Mark4GC(unsigned* bitmap, int bits) {
  const bool marked = QZObjectBase::Mark4GC(bitmap, bits);
  if (marked) {
    AddGCRefObj(m_pMessageEventKeyframes, false);
    AddGCRefObj(m_pMomentEventKeyframes, false);
    for (CSequenceBaseTrack* t = m_pTracks; t != nullptr; t = t->m_pNext) AddGCRefObj(t, false);
  }
  return marked;
}

// Tracks are prepended to a doubly linked list. m_pLastTrack is set only while the list is empty,
// so it keeps the tail, the first track ever added.
void CSequence::AddTrack(CSequenceBaseTrack* track) {
  if (track == nullptr) return;
  track->m_pNext = m_pTracks;
  if (m_pTracks != nullptr) {
    m_pTracks->m_pPrev = track;
    DeterminePotentialRoot(m_pTracks, track);
  }
  track->m_pPrev = nullptr;
  m_pTracks = track;
  if (m_pLastTrack == nullptr) m_pLastTrack = track;
  DeterminePotentialRoot(this, track);
  DeterminePotentialRoot(track, track->m_pNext);
}

void CSequence::SetName(const char* name) {
  SequenceStrFree(m_pName);
  m_pName = SequenceStrDup(name);
}

// The result holds the distinct object indices of instance-track payloads reachable from this
// sequence, nested sequences included, in first-met order, with -1 skipped. It is null when count
// is 0. The caller frees it through MemoryManager. Pushing the sequence itself cuts tracks that
// nest it.
int* CSequence::GetObjectIDs(int& count) {
  count = 0;
  int* ids = nullptr;
  auto onTrack = [&](CSequenceBaseTrack* t) {
    if (t->m_type != eSTT_Instance) return;
    ForEachPayload(t->getKeyframeStore(), [&](CTrackKeyBase* payload) {
      const int object = static_cast<CInstanceTrackKey*>(payload)->m_objectIndex;
      if (object == -1) return;
      for (int i = 0; i < count; ++i)
        if (ids[i] == object) return;
      ids = static_cast<int*>(
          MemoryManager::ReAlloc(ids, sizeof(int) * static_cast<size_t>(count + 1), __FILE__, __LINE__, false));
      ids[count++] = object;
    });
  };
  SeqStackScope scope(this);
  WalkTracks(m_pTracks, onTrack);
  return ids;
}

// ---- CSequenceInstance ---------------------------------------------------------------------

CSequenceInstance::CSequenceInstance() {
  m_kind = OBJECT_KIND_SEQUENCEINSTANCE;
  SequenceClass_Setup(this, &g_instancePrototype, "SequenceInstance", "SequenceInstancePrototype", eSeqClass_Instance);
}

// Marking reaches the sequence named by m_sequenceIndex, the evaluation root, and each spawned
// instance that still exists.
bool CSequenceInstance::Mark4GC(unsigned* bitmap, int bits) {
  const bool marked = QZObjectBase::Mark4GC(bitmap, bits);
  if (marked) {
    if (CSequence* s = g_SequenceManager.GetSequenceFromID(m_sequenceIndex)) AddGCRefObj(s, false);
    if (m_pEvalRoot != nullptr) AddGCRefObj(m_pEvalRoot, false);
    for (int32_t i = 0; i < m_instanceMap.Count(); ++i)
      if (QZObjectBase* inst = SeqInstance_Find(m_instanceMap.At(i).value.m_instanceID))
        AddGCRefObj(inst, false);
  }
  return marked;
}

// Sounds are stopped, emitters released and the audio map cleared before the base PreFree runs.
void CSequenceInstance::PreFree() {
  StopAllSounds();
  QZObjectBase::PreFree();
}

// Nothing happens unless the instance is paused; only sounds that are paused are resumed. Pause
// mirrors this and also detaches the spawned instances from the sequence.
void CSequenceInstance::Play() {
  if (!m_paused) return;
  m_paused = false;
  for (int32_t i = 0; i < m_audioMap.Count(); ++i) {
    const int sound = m_audioMap.At(i).value.m_soundInstance;
    if (sound != -1 && Audio_SoundIsPaused(sound)) Audio_ResumeSound(sound);
  }
}

void CSequenceInstance::Pause() {
  if (m_paused) return;
  m_paused = true;
  for (int32_t i = 0; i < m_audioMap.Count(); ++i) {
    const int sound = m_audioMap.At(i).value.m_soundInstance;
    if (sound != -1 && !Audio_SoundIsPaused(sound)) Audio_PauseSound(sound);
  }
  SetInstanceInSequenceStatus(false);
}

void CSequenceInstance::SetInstanceInSequenceStatus(bool inSequence) {
  for (int32_t i = 0; i < m_instanceMap.Count(); ++i) {
    const int id = m_instanceMap.At(i).value.m_instanceID;
    if (SeqInstance_Find(id) != nullptr) SeqInstance_SetInSequence(id, inSequence ? this : nullptr);
  }
}

int CSequenceInstance::CreateInstance(int object, int layerId) {
  return SeqInstance_Create(object, layerId, this);
}

// A replacement below 10000 is taken as an object index, otherwise as an instance id, and
// objectFilter -3 matches every key. A match drops the path's old entry, destroying an owned
// instance. An object replacement is then recorded unspawned and owned, while an instance
// replacement is recorded as the entry's instance and not owned. Unmatched paths spawn their
// override object once, or the key's object when new. Find must come before Insert, since Insert
// empties snapshot, and Remove before Insert keeps keys distinct.
void CSequenceInstance::SetupInstances(CSequenceBaseTrack* first, int objectFilter, int replacement, int layerId) {
  const bool replacementIsObject = replacement < 10000;
  auto onTrack = [&](CSequenceBaseTrack* t) {
    if (t->m_type != eSTT_Instance) return;
    ForEachPayload(t->getKeyframeStore(), [&](CTrackKeyBase* payload) {
      auto* key = static_cast<CInstanceTrackKey*>(payload);
      if (key->m_objectIndex == -1) return;
      SeqStackScope payloadScope(key);
      CSeqStackSnapshot snapshot;
      g_SeqStack.Snapshot(snapshot);
      CSeqTrackInstanceInfo* entry = m_instanceMap.Find(snapshot);
      if (objectFilter == -3 || objectFilter == key->m_objectIndex) {
        if (entry != nullptr) {
          if (entry->m_owned && entry->m_instanceID >= 0) SeqInstance_Destroy(entry->m_instanceID);
          m_instanceMap.Remove(snapshot);
        }
        const CSeqTrackInstanceInfo info{key, replacementIsObject ? replacement : -1,
                                         replacementIsObject ? -1 : replacement,
                                         static_cast<uint8_t>(replacementIsObject ? 1 : 0)};
        m_instanceMap.Insert(snapshot, info);
      } else if (entry != nullptr) {
        if (entry->m_overrideObject != -1 && entry->m_instanceID == -1)
          entry->m_instanceID = CreateInstance(entry->m_overrideObject, layerId);
      } else {
        const int id = CreateInstance(key->m_objectIndex, layerId);
        if (id >= 0) m_instanceMap.Insert(snapshot, CSeqTrackInstanceInfo{key, -1, id, 1});
      }
    });
  };
  WalkTracks(first, onTrack);
}

// Live instances are detached and the owned ones destroyed. Entries stay, with instance -1, so
// SetupInstances can spawn an override object for them again.
void CSequenceInstance::CleanUpInstances() {
  for (int32_t i = 0; i < m_instanceMap.Count(); ++i) {
    CSeqTrackInstanceInfo& info = m_instanceMap.At(i).value;
    if (SeqInstance_Find(info.m_instanceID) != nullptr) {
      SeqInstance_SetInSequence(info.m_instanceID, nullptr);
      if (info.m_owned) SeqInstance_Destroy(info.m_instanceID);
    }
    info.m_instanceID = -1;
  }
}

// Each path to an audio payload with a sound gets one emitter. Paths already mapped are kept, so
// calling this again only adds new paths. A failed emitter (-1) adds no entry.
void CSequenceInstance::SetupAudioEmitters(CSequenceBaseTrack* first) {
  auto onTrack = [&](CSequenceBaseTrack* t) {
    if (t->m_type != eSTT_Audio) return;
    ForEachPayload(t->getKeyframeStore(), [&](CTrackKeyBase* payload) {
      if (static_cast<CAudioTrackKey*>(payload)->m_soundIndex == -1) return;
      SeqStackScope payloadScope(payload);
      CSeqStackSnapshot snapshot;
      g_SeqStack.Snapshot(snapshot);
      if (m_audioMap.Find(snapshot) != nullptr) return;
      const int emitter = Audio_CreateEmitter();
      if (emitter != -1) m_audioMap.Insert(snapshot, CSeqTrackAudioInfo{-1, 1, emitter});
    });
  };
  WalkTracks(first, onTrack);
}

// Sounds are stopped and emitters released, but the entries stay, marked -1. Entries without an
// emitter are skipped.
void CSequenceInstance::CleanupAudioEmitters() {
  for (int32_t i = 0; i < m_audioMap.Count(); ++i) {
    CSeqTrackAudioInfo& info = m_audioMap.At(i).value;
    if (info.m_emitterIndex < 0) continue;
    Audio_StopSound(info.m_soundInstance);
    Audio_ReleaseEmitter(info.m_emitterIndex);
    info.m_soundInstance = -1;
    info.m_emitterIndex = -1;
  }
}

// Unlike CleanupAudioEmitters, every entry keeps its emitter, so sounds can start again on the
// same paths.
void CSequenceInstance::StopAllSoundsAndKeepEmitters() {
  for (int32_t i = 0; i < m_audioMap.Count(); ++i) {
    CSeqTrackAudioInfo& info = m_audioMap.At(i).value;
    Audio_StopSound(info.m_soundInstance);
    info.m_soundInstance = -1;
  }
}

// The map is cleared, so SetupAudioEmitters has to run again before these paths can play.
void CSequenceInstance::StopAllSounds() {
  for (int32_t i = 0; i < m_audioMap.Count(); ++i) {
    CSeqTrackAudioInfo& info = m_audioMap.At(i).value;
    Audio_StopSound(info.m_soundInstance);
    if (info.m_emitterIndex >= 0) Audio_ReleaseEmitter(info.m_emitterIndex);
  }
  m_audioMap.Clear();
}
