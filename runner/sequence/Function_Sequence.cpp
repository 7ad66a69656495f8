// The sequence and animation-curve built-ins: looking at and changing sequence assets, their
// tracks and keyframes, and curves, and making new sequences, tracks, keyframes, payloads, curves,
// channels and points as script objects. Registered in their order by InitSequenceFunctions.
//
// Each sets its default result first and keeps it on every failure; a wrong argument count (only
// possible through script_execute) is reported and, for the finders and makers, the call goes on
// with what it can read.
#include <cstring>

#include "core/Array.h"
#include "core/ArrayAccess.h"
#include "core/BuiltinResult.h"
#include "core/Error.h"
#include "core/Function.h"
#include "core/GarbageCollector.h"
#include "core/MemoryManager.h"
#include "core/ValueConversion.h"
#include "data/DS_Helpers.h"
#include "sequence/AnimCurve.h"
#include "sequence/KeyframeStore.h"
#include "sequence/SequenceLookup.h"
#include "sequence/SequenceManager.h"
#include "sequence/SequenceProperty.h"
#include "sequence/SequenceTrack.h"
#include "sequence/TrackKeys.h"

namespace {

// Only reports and answers; each caller decides whether to stop. SetSequenceField and the getters
// stop, while destroy, get and the makers do their own count checks and go on when at least one
// argument exists.
bool CountOk(int argc, int want, const char* name) {
  if (argc == want) return true;
  QZError("%s() - wrong number of arguments", name);
  return false;
}

// A null object pointer fails the test, so a destroyed-and-cleared reference counts as no object
// at all.
bool IsObjectOfKind(const RValue* v, int kind) {
  return RValue_Kind(v) == VALUE_OBJECT && v->pObj != nullptr && v->pObj->m_kind == kind;
}

// A sequence argument of the property built-ins: an object that is not a sequence names none.
CSequence* SequenceArg(const RValue* v) {
  // A number or other non-object goes on to GetSequenceFromRValue as an id; only objects of
  // another kind are refused here, so a track object is never mistaken for a sequence.
  if (RValue_Kind(v) == VALUE_OBJECT && !IsObjectOfKind(v, OBJECT_KIND_SEQUENCE)) return nullptr;
  return GetSequenceFromRValue(v);
}

CSequenceBaseTrack* TrackArg(const RValue* v) {
  if (RValue_Kind(v) == VALUE_OBJECT)
    return IsObjectOfKind(v, OBJECT_KIND_SEQUENCETRACK) ? static_cast<CSequenceBaseTrack*>(v->pObj) : nullptr;
  // A number is looked up in the manager's track map by id; an id that is not in the map gives
  // null rather than an error.
  CSequenceBaseTrack** found = g_SequenceManager.m_trackMap.Find(INT32_RValue(v));
  return found != nullptr ? *found : nullptr;
}

// A curve argument: a curve object, or an id; wrongObject tells an object of another kind apart.
CAnimCurve* CurveArg(const RValue* v, bool* wrongObject = nullptr) {
  // The flag is cleared first so the caller can read it on every return path; the id path gets
  // null from GetCurveFromID for a negative id or one past the table.
  if (wrongObject != nullptr) *wrongObject = false;
  if (RValue_Kind(v) == VALUE_OBJECT) {
    if (IsObjectOfKind(v, OBJECT_KIND_ANIMCURVE)) return static_cast<CAnimCurve*>(v->pObj);
    if (wrongObject != nullptr) *wrongObject = true;
    return nullptr;
  }
  return g_AnimCurveManager.GetCurveFromID(INT32_RValue(v));
}

// A new object for the script; held by the running context until the script stores it.
void ResultNewObject(RValue& r, QZObjectBase* obj) {
  // Curves and sequences made by the managers skip this step and use Result_Object only, as the
  // manager already holds them.
  Result_Object(r, obj);
  DeterminePotentialRoot(GetContextStackTop(), obj);
}

// ---- Sequence properties ----

template <typename Apply>
void SetSequenceField(RValue& r, int argc, RValue* args, const char* name, Apply apply) {
  // The result is -1 on success too: the field setters never write it again after this line.
  Result_Real(r, -1.0);
  if (!CountOk(argc, 2, name)) return;
  if (CSequence* s = SequenceArg(&args[0])) {
    apply(s);
    // SignalChange runs only when a sequence was found, after the field is written, so change
    // tracking sees the new value.
    s->SignalChange();
  }
}

void F_SequenceLength(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  SetSequenceField(r, argc, args, "sequence_length", [&](CSequence* s) {
    const int length = QZGetInt32(args, 1);
    // Negative lengths become 0: -5 gives 0.0, 30 gives 30.0.
    s->m_length = static_cast<float>(length < 0 ? 0 : length);
  });
}
void F_SequenceFps(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  SetSequenceField(r, argc, args, "sequence_fps", [&](CSequence* s) {
    const float speed = QZGetFloat(args, 1);
    // Anything not above zero becomes 0, NaN included, since NaN > 0 is false.
    s->m_playbackSpeed = speed > 0.0f ? speed : 0.0f;
  });
}
void F_SequenceLoopmode(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  // The loop mode is stored without any range check.
  SetSequenceField(r, argc, args, "sequence_loopmode", [&](CSequence* s) { s->m_playback = QZGetInt32(args, 1); });
}
void F_SequenceName(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  SetSequenceField(r, argc, args, "sequence_name", [&](CSequence* s) {
    // A non-string name argument gives the sequence an empty name.
    s->SetName(RValue_Kind(&args[1]) == VALUE_STRING ? RValue_GetText(&args[1]) : "");
  });
}

CSequence* GetterSequence(RValue& r, int argc, RValue* args, const char* name) {
  // The default is set before the count check, so a wrong count or a missing sequence both leave
  // -1.
  Result_Real(r, -1.0);
  return CountOk(argc, 1, name) ? SequenceArg(&args[0]) : nullptr;
}

void F_SequenceGetLength(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  if (CSequence* s = GetterSequence(r, argc, args, "sequence_get_length")) Result_Real(r, s->m_length);
}
void F_SequenceGetFps(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  if (CSequence* s = GetterSequence(r, argc, args, "sequence_get_fps")) Result_Real(r, s->m_playbackSpeed);
}
void F_SequenceGetLoopmode(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  if (CSequence* s = GetterSequence(r, argc, args, "sequence_get_loopmode")) Result_Real(r, s->m_playback);
}
void F_SequenceGetName(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  if (CSequence* s = GetterSequence(r, argc, args, "sequence_get_name"))
    QZCreateString(&r, s->m_pName != nullptr ? s->m_pName : "");
}

// The ids of a track list, head first.
void ResultTrackIds(RValue& r, CSequenceBaseTrack* first) {
  // The list is walked twice, once to count and once to fill; an empty list gives a null array
  // with count 0.
  int count = 0;
  for (CSequenceBaseTrack* t = first; t != nullptr; t = t->m_pNext) ++count;
  int* ids = count > 0 ? static_cast<int*>(MemoryManager::Alloc(sizeof(int) * static_cast<size_t>(count), __FILE__,
                                                                 __LINE__, false))
                       : nullptr;
  int i = 0;
  for (CSequenceBaseTrack* t = first; t != nullptr; t = t->m_pNext) ids[i++] = t->m_trackID;
  SeqProp_ResultReals(r, ids, count);
  MemoryManager::Free(ids);
}

void F_SequenceGetTracks(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  if (CSequence* s = GetterSequence(r, argc, args, "sequence_get_tracks")) ResultTrackIds(r, s->m_pTracks);
}
void F_SequenceGetObjects(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  CSequence* s = GetterSequence(r, argc, args, "sequence_get_objects");
  if (s == nullptr) return;
  int count = 0;
  // GetObjectIDs allocates the array and sets count; this caller owns the array and frees it after
  // copying.
  int* ids = s->GetObjectIDs(count);
  SeqProp_ResultReals(r, ids, count);
  MemoryManager::Free(ids);
}

// ---- Tracks and keyframes ----

CSequenceBaseTrack* GetterTrack(RValue& r, int argc, RValue* args, const char* name, double first) {
  // The default result differs per built-in: -1 for name, type and curves, 0 for the keyframe
  // count and the sub-track list.
  Result_Real(r, first);
  return CountOk(argc, 1, name) ? TrackArg(&args[0]) : nullptr;
}

void F_TrackGetName(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  if (CSequenceBaseTrack* t = GetterTrack(r, argc, args, "sequence_track_get_name", -1))
    QZCreateString(&r, t->m_pName != nullptr ? t->m_pName : "");
}
void F_TrackGetType(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  if (CSequenceBaseTrack* t = GetterTrack(r, argc, args, "sequence_track_get_type", -1)) Result_Real(r, t->m_type);
}
void F_TrackGetAnimcurves(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  CSequenceBaseTrack* t = GetterTrack(r, argc, args, "sequence_track_get_animcurves", -1);
  if (t == nullptr) return;
  int* ids = t->m_numCurves > 0 ? static_cast<int*>(MemoryManager::Alloc(sizeof(int) * static_cast<size_t>(t->m_numCurves),
                                                                          __FILE__, __LINE__, false))
                                : nullptr;
  // Empty curve slots show as -1, and so does a private curve, since its m_id is -1.
  for (int i = 0; i < t->m_numCurves; ++i) ids[i] = t->m_ppCurves[i] != nullptr ? t->m_ppCurves[i]->m_id : -1;
  SeqProp_ResultReals(r, ids, t->m_numCurves);
  MemoryManager::Free(ids);
}
void F_TrackGetNumkeyframes(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  if (CSequenceBaseTrack* t = GetterTrack(r, argc, args, "sequence_track_get_numkeyframes", 0))
    Result_Real(r, t->getKeyframeCount());
}
void F_TrackGetTracks(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  if (CSequenceBaseTrack* t = GetterTrack(r, argc, args, "sequence_track_get_tracks", 0)) ResultTrackIds(r, t->m_pSubTracks);
}

// The curve id a real payload's "curve_index" shows: its own curve or a registered one.
int CurveIndexOf(CSequenceBaseTrack* track, const CRealTrackKey* key) {
  // With m_hasEmbeddedCurve set, m_curveId indexes the track's own curves; otherwise it is a
  // manager id. Either way the answer is the curve's manager id, which is -1 for a curve that is
  // not registered.
  if (key->m_curveId == -1) return -1;
  const CAnimCurve* curve =
      key->m_hasEmbeddedCurve != 0 ? track->GetCurve(key->m_curveId) : g_AnimCurveManager.GetCurveFromID(key->m_curveId);
  return curve != nullptr ? curve->m_id : -1;
}

// The map describing a keyframe: the four common entries, then its first payload's.
int KeyframeMap(CSequenceBaseTrack* track, const Keyframe* k) {
  // Flags are turned into 0.0 or 1.0 so that every common entry is a real.
  const double key = k->m_key, length = k->m_length, stretch = k->m_stretch != 0, disabled = k->m_disabled != 0;
  const CTrackKeyBase* p = k->FirstChannel();
  // Entries are triples of name, real and text; a null text marks the entry as a real, and the
  // first argument counts entries (four common plus the payload's: audio gives 4 + 3 = 7).
  const char* none = nullptr;
  // A keyframe without a payload is described by the common entries only.
  if (p == nullptr) return CreateDsMap(4, "key", key, none, "length", length, none, "stretch", stretch, none, "disabled",
                                       disabled, none);
#define QZ_COMMON "key", key, none, "length", length, none, "stretch", stretch, none, "disabled", disabled, none
  switch (track->m_type) {
    case eSTT_Graphic:
      return CreateDsMap(5, QZ_COMMON, "sprite_index", static_cast<double>(static_cast<const CGraphicTrackKey*>(p)->m_spriteIndex), none);
    case eSTT_Audio: {
      const auto* a = static_cast<const CAudioTrackKey*>(p);
      return CreateDsMap(7, QZ_COMMON, "sound_index", static_cast<double>(a->m_soundIndex), none, "emitter_index",
                         static_cast<double>(a->m_emitterIndex), none, "mode", static_cast<double>(a->m_playbackMode), none);
    }
    case eSTT_Real: {
      const auto* v = static_cast<const CRealTrackKey*>(p);
      return CreateDsMap(6, QZ_COMMON, "value", static_cast<double>(v->m_value), none, "curve_index",
                         static_cast<double>(CurveIndexOf(track, v)), none);
    }
    case eSTT_Color:
      return CreateDsMap(5, QZ_COMMON, "value", static_cast<double>(static_cast<const CColorTrackKey*>(p)->m_colour), none);
    case eSTT_Bool:
      return CreateDsMap(5, QZ_COMMON, "value", static_cast<const CBoolTrackKey*>(p)->m_value != 0 ? 1.0 : 0.0, none);
    case eSTT_String:
      // A string payload goes in the text slot with 0.0 as the unused real.
      return CreateDsMap(5, QZ_COMMON, "value", 0.0, static_cast<const CStringTrackKey*>(p)->m_pValue);
    case eSTT_Sequence:
      return CreateDsMap(5, QZ_COMMON, "sequence_index", static_cast<double>(static_cast<const CSequenceTrackKey*>(p)->m_sequence), none);
    case eSTT_Instance:
      return CreateDsMap(5, QZ_COMMON, "object_index", static_cast<double>(static_cast<const CInstanceTrackKey*>(p)->m_objectIndex), none);
    case eSTT_Text: {
      const auto* t = static_cast<const CTextTrackKey*>(p);
      // Four common entries plus text, wrap, the two alignments and the font make 9.
      return CreateDsMap(9, QZ_COMMON, "text", 0.0, t->m_pText, "wrap", t->m_wrap != 0 ? 1.0 : 0.0, none, "alignmentV",
                         static_cast<double>(t->AlignmentV()), none, "alignmentH", static_cast<double>(t->AlignmentH()),
                         none, "font_index", static_cast<double>(t->m_fontIndex), none);
    }
    // Not reached through F_TrackGetKeyframe, which filters types with TrackTypeHasKeyMap first;
    // the two switches must list the same types.
    default:
      return -1;
  }
#undef QZ_COMMON
}

// The same nine types that KeyframeMap's switch handles, so a track type without a map is refused
// before the lookup.
bool TrackTypeHasKeyMap(int type) {
  switch (type) {
    case eSTT_Graphic: case eSTT_Audio: case eSTT_Real: case eSTT_Color: case eSTT_Bool: case eSTT_String:
    case eSTT_Sequence: case eSTT_Instance: case eSTT_Text:
      return true;
    default:
      return false;
  }
}

void F_TrackGetKeyframe(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  Result_Real(r, -1.0);
  if (!CountOk(argc, 2, "sequence_track_get_keyframe")) return;
  const int index = QZGetInt32(args, 1);
  CSequenceBaseTrack* t = TrackArg(&args[0]);
  // A negative index is refused before the store is asked; an index past the end gives null from
  // GetKeyframe and leaves -1.
  if (index < 0 || t == nullptr || !TrackTypeHasKeyMap(t->m_type)) return;
  const CKeyFrameStore* store = t->getKeyframes();
  const Keyframe* k = store != nullptr ? store->GetKeyframe(index) : nullptr;
  if (k == nullptr) return;
  // The result is the new map's id as a real.
  Result_Real(r, KeyframeMap(t, k));
}

// ---- Making and finding sequences ----

void F_SequenceCreate(RValue& r, CInstance*, CInstance*, int, RValue*) {
  Result_Real(r, -1.0);
  CSequence* s = g_SequenceManager.GetNewSequence();
  if (s == nullptr) {
    QZError("sequence_create() - could not create new sequence");
    return;
  }
  // No DeterminePotentialRoot here, unlike the makers below; the sequence comes from the manager.
  Result_Object(r, s);
}

void F_SequenceDestroy(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  Result_Real(r, -1.0);
  // With two or more arguments the count is reported but args[0] is still used; only a call with
  // none stops here.
  if (argc != 1) QZError("sequence_destroy() - requires a sequence ID or object");
  if (argc < 1) return;
  CSequence* s = SequenceArg(&args[0]);
  if (s == nullptr) {
    QZError("sequence_destroy() - specified sequence not valid");
    return;
  }
  // Sequences loaded from the data file cannot be destroyed from script.
  if (s->m_fromDataFile != 0) {
    QZError("sequence_destroy() - can't delete a sequence created in the IDE");
    return;
  }
  g_SequenceManager.FreeSequence(s);
}

void F_SequenceGet(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  Result_Real(r, -1.0);
  if (argc != 1) QZError("sequence_get() - requires a sequence ID");
  if (argc < 1) return;
  CSequence* s = SequenceArg(&args[0]);
  if (s == nullptr) {
    QZError("sequence_get() - specified sequence not valid");
    return;
  }
  Result_Object(r, s);
}

void F_SequenceExists(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  Result_Real(r, -1.0);
  if (argc != 1) {
    QZError("sequence_exists() - requires a sequence ID or struct");
    return;
  }
  // An object needs the liveness check because it may no longer be held by the manager; a number
  // is simply looked up by id. The answer is 1 or 0, and -1 only for a wrong count.
  if (RValue_Kind(&args[0]) == VALUE_OBJECT) {
    Result_Real(r, IsObjectOfKind(&args[0], OBJECT_KIND_SEQUENCE) &&
                           g_SequenceManager.IsLiveSequence(static_cast<CSequence*>(args[0].pObj))
                       ? 1.0
                       : 0.0);
    return;
  }
  Result_Real(r, g_SequenceManager.GetSequenceFromID(INT32_RValue(&args[0])) != nullptr ? 1.0 : 0.0);
}

// The type number of a maker; false (after the count message) when no argument can be read.
bool TypeArg(int argc, RValue* args, const char* countMessage, int& type) {
  // Reports any count but 1, yet only fails when there is no argument, so extra arguments are
  // ignored.
  if (argc != 1) QZError("%s", countMessage);
  if (argc < 1) return false;
  type = QZGetInt32(args, 0);
  return true;
}

// Only types 1 to 7 and 13 to 17 are accepted; 8 to 12 are refused, so type 10 gives the error
// below.
bool KeyTypeValid(int type) { return (type >= 1 && type <= 7) || (type >= 13 && type <= 17); }

void F_TrackNew(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  Result_Real(r, -1.0);
  int type;
  if (!TypeArg(argc, args, "sequencetrack_new() - requires a type parameter", type)) return;
  // Type 12 is refused here before CreateSequenceTrack is reached; any other type that
  // CreateSequenceTrack does not make gives null and the same error.
  CSequenceBaseTrack* t = type == 12 ? nullptr : CreateSequenceTrack(type);
  if (t == nullptr) {
    QZError("Unsupported track type");
    return;
  }
  ResultNewObject(r, t);
}

void F_KeyframeNew(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  Result_Real(r, -1.0);
  int type;
  if (!TypeArg(argc, args, "sequencekeyframe_new() - requires a type parameter", type)) return;
  if (!KeyTypeValid(type)) {
    QZError("Unsupported keyframe type");
    return;
  }
  // The keyframe belongs to no track yet; ResultNewObject keeps it alive until the script stores
  // it.
  ResultNewObject(r, new Keyframe(type));
}

void F_KeyframedataNew(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  Result_Real(r, -1.0);
  int type;
  if (!TypeArg(argc, args, "sequencekeyframedata_new() - requires a type parameter", type)) return;
  CTrackKeyBase* key = KeyTypeValid(type) ? NewTrackKey(type) : nullptr;
  if (key == nullptr) {
    QZError("Unsupported keyframe type");
    return;
  }
  ResultNewObject(r, key);
}

void F_InstanceOverrideObject(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  Result_Real(r, -1.0);
  if (!CountOk(argc, 3, "sequence_instance_override_object")) return;
  // The first argument must be a sequence instance object; an id is not accepted here.
  if (!IsObjectOfKind(&args[0], OBJECT_KIND_SEQUENCEINSTANCE)) {
    QZError("sequence_instance_override_object() - specified sequence instance is not valid");
    return;
  }
  auto* instance = static_cast<CSequenceInstance*>(args[0].pObj);
  // The instance's sequence is found by its index; when that sequence is gone, the call returns -1
  // with no message.
  CSequence* s = g_SequenceManager.GetSequenceFromID(instance->m_sequenceIndex);
  if (s == nullptr) return;
  const int object = QZGetInt32(args, 1);
  const int replacement = QZGetInt32(args, 2);
  // The scope object lives until the function returns, so the sequence stays set for the whole
  // SetupInstances call.
  SeqStackScope scope(s);
  instance->SetupInstances(s->m_pTracks, object, replacement, -1);
}

// ---- Animation curves ----

void F_AnimcurveGet(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  Result_Real(r, -1.0);
  if (argc != 1) QZError("animcurve_get() - requires a curve ID");
  if (argc < 1) return;
  CAnimCurve* c = CurveArg(&args[0]);
  if (c == nullptr) {
    QZError("animcurve_get() - specified curve not valid");
    return;
  }
  Result_Object(r, c);
}

void F_AnimcurveGetChannel(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  Result_Real(r, -1.0);
  if (!CountOk(argc, 2, "animcurve_get_channel")) return;
  bool wrongObject;
  // wrongObject tells a non-curve object (an error) apart from an unknown id, which just leaves
  // -1.
  CAnimCurve* c = CurveArg(&args[0], &wrongObject);
  if (wrongObject) {
    QZError("animcurve_get_channel() - invalid object specified as curve object (either null or wrong type)");
    return;
  }
  if (c == nullptr) return;
  // A string argument selects by name: the first channel in order whose name matches exactly; null
  // slots and unnamed channels are skipped, and no match leaves -1 with no message.
  if (RValue_Kind(&args[1]) == VALUE_STRING) {
    const char* name = RValue_GetText(&args[1]);
    for (int i = 0; i < c->m_numChannels; ++i) {
      CAnimCurveChannel* ch = c->m_pChannels[i];
      if (ch != nullptr && ch->m_pName != nullptr && name != nullptr && std::strcmp(ch->m_pName, name) == 0) {
        Result_Object(r, ch);
        return;
      }
    }
    return;
  }
  // Any non-string argument is read as an index and checked against the channel count, with
  // messages for a bad index or an empty slot.
  const int index = QZGetInt32(args, 1);
  if (index < 0 || index >= c->m_numChannels) {
    QZError("animcurve_get_channel() - specified channel index out of range");
    return;
  }
  if (c->m_pChannels[index] == nullptr) {
    QZError("animcurve_get_channel() - specified channel is invalid");
    return;
  }
  Result_Object(r, c->m_pChannels[index]);
}

void F_AnimcurveGetChannelIndex(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  Result_Real(r, -1.0);
  if (!CountOk(argc, 2, "animcurve_get_channel_index")) return;
  CAnimCurve* c = CurveArg(&args[0]);
  if (c == nullptr) {
    QZError("animcurve_get() - specified curve not valid");
    return;
  }
  if (RValue_Kind(&args[1]) != VALUE_STRING) {
    QZError("animcurve_get_channel() - second parameter must be channel name");
    return;
  }
  const char* name = RValue_GetText(&args[1]);
  // The answer is the index of the first channel with that name, or -1.
  for (int i = 0; i < c->m_numChannels; ++i) {
    const CAnimCurveChannel* ch = c->m_pChannels[i];
    if (ch != nullptr && ch->m_pName != nullptr && name != nullptr && std::strcmp(ch->m_pName, name) == 0) {
      Result_Real(r, i);
      return;
    }
  }
}

void F_AnimcurveChannelEvaluate(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  // The default is 0.0 rather than -1, because the result here is a curve value.
  Result_Real(r, 0.0);
  if (argc != 2) {
    QZError("animcurvechannel_evaluate() - wrong number of arguments");
    return;
  }
  if (!IsObjectOfKind(&args[0], OBJECT_KIND_ANIMCURVECHANNEL)) {
    QZError("animcurvechannel_evaluate() - first parameter is not valid animation curve channel");
    return;
  }
  // Evaluate clamps x to [0, 1], so x = 1.5 evaluates at 1; the cache is refreshed first when
  // points changed.
  Result_Real(r, static_cast<CAnimCurveChannel*>(args[0].pObj)->Evaluate(QZGetFloat(args, 1)));
}

void F_AnimcurveCreate(RValue& r, CInstance*, CInstance*, int, RValue*) {
  Result_Real(r, -1.0);
  // The new curve takes the first empty slot, so its id may be one that a destroyed curve used
  // before.
  CAnimCurve* c = g_AnimCurveManager.GetNewCurve();
  if (c == nullptr) {
    QZError("animcurve_create() - could not create new curve");
    return;
  }
  Result_Object(r, c);
}

void F_AnimcurveDestroy(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  Result_Real(r, -1.0);
  if (argc != 1) QZError("animcurve_destroy() - requires a curve ID or object");
  if (argc < 1) return;
  CAnimCurve* c = CurveArg(&args[0]);
  if (c == nullptr) {
    QZError("animcurve_destroy() - specified curve not valid");
    return;
  }
  // Curves loaded from the data file cannot be destroyed from script.
  if (c->m_fromDataFile != 0) {
    QZError("animcurve_destroy() - can't delete a curve created in the IDE");
    return;
  }
  // FreeCurve only empties the slot; the collector reclaims the curve once nothing else holds it.
  g_AnimCurveManager.FreeCurve(c);
}

void F_AnimcurveExists(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  Result_Real(r, -1.0);
  if (argc != 1) {
    QZError("animcurve_exists() - requires an animcurve ID or struct");
    return;
  }
  if (RValue_Kind(&args[0]) == VALUE_OBJECT) {
    Result_Real(r, IsObjectOfKind(&args[0], OBJECT_KIND_ANIMCURVE) &&
                           g_AnimCurveManager.IsLiveCurve(static_cast<CAnimCurve*>(args[0].pObj))
                       ? 1.0
                       : 0.0);
    return;
  }
  // A number counts as existing only while the manager holds a curve in that slot.
  Result_Real(r, g_AnimCurveManager.GetCurveFromID(INT32_RValue(&args[0])) != nullptr ? 1.0 : 0.0);
}

// Channels and points belong to no manager; the running context holds them until the script stores
// them, for example in a curve's channels or a channel's points.
void F_AnimcurveChannelNew(RValue& r, CInstance*, CInstance*, int, RValue*) { ResultNewObject(r, new CAnimCurveChannel()); }
void F_AnimcurvePointNew(RValue& r, CInstance*, CInstance*, int, RValue*) { ResultNewObject(r, new CCurvePoint()); }

// One registration per row: the name, its routine and the argument count given to Function_Add.
struct Row {
  const char* name;
  TRoutine routine;
  int argc;
};

// The rows are registered in this order, so inserting or moving a row changes the order that
// Function_Add sees.
const Row kSequenceRows[] = {
    {"sequence_length", F_SequenceLength, 2},
    {"sequence_fps", F_SequenceFps, 2},
    {"sequence_loopmode", F_SequenceLoopmode, 2},
    {"sequence_name", F_SequenceName, 2},
    {"sequence_get_length", F_SequenceGetLength, 1},
    {"sequence_get_fps", F_SequenceGetFps, 1},
    {"sequence_get_loopmode", F_SequenceGetLoopmode, 1},
    {"sequence_get_name", F_SequenceGetName, 1},
    {"sequence_get_tracks", F_SequenceGetTracks, 1},
    {"sequence_track_get_name", F_TrackGetName, 1},
    {"sequence_track_get_type", F_TrackGetType, 1},
    {"sequence_track_get_animcurves", F_TrackGetAnimcurves, 1},
    {"sequence_track_get_numkeyframes", F_TrackGetNumkeyframes, 1},
    {"sequence_track_get_keyframe", F_TrackGetKeyframe, 2},
    {"sequence_track_get_tracks", F_TrackGetTracks, 1},
    {"animcurve_get", F_AnimcurveGet, 1},
    {"animcurve_get_channel", F_AnimcurveGetChannel, 2},
    {"animcurve_get_channel_index", F_AnimcurveGetChannelIndex, 2},
    {"animcurve_channel_evaluate", F_AnimcurveChannelEvaluate, 2},
    {"sequence_create", F_SequenceCreate, 0},
    {"sequence_destroy", F_SequenceDestroy, 1},
    {"sequence_get", F_SequenceGet, 1},
    {"sequence_exists", F_SequenceExists, 1},
    {"animcurve_create", F_AnimcurveCreate, 0},
    {"animcurve_destroy", F_AnimcurveDestroy, 1},
    {"animcurve_exists", F_AnimcurveExists, 1},
    {"animcurve_channel_new", F_AnimcurveChannelNew, 0},
    {"animcurve_point_new", F_AnimcurvePointNew, 0},
    {"sequence_keyframe_new", F_KeyframeNew, 1},
    {"sequence_keyframedata_new", F_KeyframedataNew, 1},
    {"sequence_track_new", F_TrackNew, 1},
    {"sequence_get_objects", F_SequenceGetObjects, 1},
    {"sequence_instance_override_object", F_InstanceOverrideObject, 3},
};

}  // namespace

void InitSequenceFunctions() {
  // Every built-in is added with false as the last Function_Add argument.
  for (const Row& row : kSequenceRows) Function_Add(row.name, row.routine, row.argc, false);
}
