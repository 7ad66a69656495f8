// A sprite's sequence as sprite_get_info shows it; see SpriteSequenceInfo.h.
#include "sequence/SpriteSequenceInfo.h"

#include "core/Array.h"
#include "core/ArrayAccess.h"
#include "core/BuiltinResult.h"
#include "core/GarbageCollector.h"
#include "core/ObjectProperties.h"
#include "sequence/KeyframeStore.h"
#include "sequence/Sequence.h"
#include "sequence/SequenceTrack.h"
#include "sequence/TrackKeys.h"

namespace {

// A new struct in v (which held nothing to release).
QZObjectBase* NewStruct(RValue& v) {
  // Allocates a bare struct, stores it in v as an object result, then runs the generic object
  // constructor on v with no arguments.
  QZObjectBase* obj = QZObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
  Result_Object(v, obj);
  JS_GenericObjectConstructor(v, nullptr, nullptr, 0, nullptr);
  return obj;
}

// Appends a new struct to the array held by list and returns it.
QZObjectBase* AppendStruct(RValue& list) {
  // v starts undefined so NewStruct writes into an empty value. v is freed after the append;
  // callers fill the struct through the returned pointer.
  RValue v;
  RValue_SetUndefined(&v);
  QZObjectBase* obj = NewStruct(v);
  AddRValueToArray(&list, &v);
  FREE_RValue(&v);
  return obj;
}

// Depth-first search: each track is tested before its sub-tracks, then its siblings, and recursion
// stops 64 levels down. Unlike SpriteSequence_FramesTrack, this finds nested frames tracks and
// also accepts one with no keys.
CSequenceBaseTrack* FindFramesTrack(CSequenceBaseTrack* first, int depth) {
  for (CSequenceBaseTrack* t = first; t != nullptr && depth < 64; t = t->m_pNext) {
    if (t->m_type == eSTT_SpriteFrames) return t;
    if (CSequenceBaseTrack* found = FindFramesTrack(t->m_pSubTracks, depth + 1)) return found;
  }
  return nullptr;
}

}  // namespace

void SpriteSequence_AddInfo(CSequence* sequence, QZObjectBase* info) {
  if (sequence == nullptr || info == nullptr) return;
  GCContextScope holder(info);
  const CKeyFrameStore* messages = sequence->m_pMessageEventKeyframes;
  if (messages != nullptr && messages->m_numKeyframes > 0) {
    RValue list;
    CreateArray(&list, 0);
    for (int32_t k = 0; k < messages->m_numKeyframes; ++k) {
      const Keyframe* key = messages->m_pKeyframes[k];
      const KeyChannelMap* map = key->m_pChannels;
      // A key's channels sit in a hash map. Buckets whose hash is 0 are skipped as empty; every
      // other bucket's value is read as a message-event key.
      for (int32_t b = 0; map != nullptr && b < map->m_numBuckets; ++b) {
        if (map->m_pBuckets[b].hash == 0) continue;
        const auto* payload = static_cast<const CMessageEventKey*>(map->m_pBuckets[b].v);
        // There is one struct per message, each carrying its key's frame, so a key with three
        // messages yields three entries with the same frame.
        for (int32_t m = 0; m < payload->m_numMessages; ++m) {
          QZObjectBase* entry = AppendStruct(list);
          entry->Add("frame", static_cast<double>(key->m_key), 0);
          const char* text = payload->m_pMessages[m];
          // A null message string is reported as an empty string.
          entry->Add("message", text != nullptr ? text : "", 0);
        }
      }
    }
    info->Add("messages", list, 0);
    FREE_RValue(&list);
  }
  CSequenceBaseTrack* frames = FindFramesTrack(sequence->m_pTracks, 0);
  if (frames != nullptr) {
    RValue list;
    CreateArray(&list, 0);
    const CKeyFrameStore* store = frames->getKeyframes();
    // A frames track with a null store still gets an empty "frame_info" array.
    for (int32_t k = 0; store != nullptr && k < store->m_numKeyframes; ++k) {
      const Keyframe* key = store->m_pKeyframes[k];
      const auto* payload = static_cast<const CSpriteFramesTrackKey*>(key->FirstChannel());
      QZObjectBase* entry = AppendStruct(list);
      entry->Add("frame", static_cast<double>(key->m_key), 0);
      // A key without a first channel reports image index 0.
      entry->Add("image_index", payload != nullptr ? payload->m_imageIndex : 0, 0);
    }
    info->Add("frame_info", list, 0);
    FREE_RValue(&list);
  }
}
