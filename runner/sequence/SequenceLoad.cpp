// Reading sequence records and binding their functions; see SequenceLoad.h.
#include "sequence/SequenceLoad.h"

#include <cstring>

#include "core/BuiltinResult.h"
#include "core/Console.h"
#include "core/Function.h"
#include "core/Function_Type.h"
#include "core/GarbageCollector.h"
#include "core/MemoryManager.h"
#include "data/DataFileBase.h"
#include "sequence/AnimCurve.h"
#include "sequence/KeyframeStore.h"
#include "sequence/SeqReader.h"
#include "sequence/SequenceManager.h"
#include "sequence/SequenceTrack.h"
#include "sequence/TrackKeys.h"

// ---- The reader's text and alignment ---------------------------------------------------------

const char* SeqReader::String() {
  // An offset of 0 means no text and yields null. An offset that WAD_String reports as outside the
  // file fails the reader.
  const uint32_t offset = U32();
  if (!ok || offset == 0) return nullptr;
  bool inFile = true;
  const char* text = WAD_String(offset, inFile);
  if (!inFile) Fail();
  return text;
}

// The padding is measured from the file's base, not from the record. For example, 13 bytes in
// gives a pad of 3, and 16 bytes in gives 0.
void SeqReader::AlignToFile() {
  if (!ok) return;
  const size_t at = static_cast<size_t>(p - g_pWADBaseAddress);
  const size_t pad = (4 - (at & 3)) & 3;
  if (!Has(pad)) {
    Fail();
    return;
  }
  p += pad;
}

// The chunk starts with one ignored int and then the count. count is set only when all n four-byte
// offsets fit in the chunk.
SeqRecordTable::SeqRecordTable(const uint8_t* at, uint32_t length) : chunk(at), size(length) {
  SeqReader table(chunk, chunk + size);
  table.I32();
  const int32_t n = table.I32();
  fits = table.ok && n >= 0 && table.Fits(n, 4);
  if (fits) count = n;
}

// Offsets start 8 bytes into the chunk, after the two ints.
uint32_t SeqRecordTable::Offset(int32_t i) const { return WAD_U32(chunk + 8 + 4 * static_cast<size_t>(i)); }

// The offset is file-relative and must fall inside this chunk, or the reader comes back empty. A
// valid reader may read up to the chunk's end.
SeqReader SeqRecordTable::Record(int32_t i) const {
  const uint64_t chunkAt = static_cast<uint64_t>(chunk - g_pWADBaseAddress);
  const uint32_t offset = Offset(i);
  if (offset < chunkAt || offset >= chunkAt + size) return SeqReader(nullptr, nullptr);
  return SeqReader(g_pWADBaseAddress + offset, chunk + size);
}

namespace {

// Tracks nest no deeper than this: a deeper record is refused rather than recursed into.
constexpr int kMaxTrackDepth = 64;

// Event-function pairs wait here between loading and preparation (the scripts' chunk may come
// later in the file): sequence, event index, function name.
struct PendingEvent {
  // The sequence is null once the sequence has been refused. The name is a copy, freed by
  // ClearPendingEvents.
  CSequence* sequence;
  int32_t index;
  char* name;
};
PendingEvent* g_pendingEvents = nullptr;
int32_t g_numPendingEvents = 0;
int32_t g_pendingCapacity = 0;

// The list starts at 16 entries and doubles when full. The name is duplicated before it is stored.
void AddPendingEvent(CSequence* sequence, int32_t index, const char* name) {
  if (g_numPendingEvents == g_pendingCapacity) {
    g_pendingCapacity = g_pendingCapacity > 0 ? g_pendingCapacity * 2 : 16;
    g_pendingEvents = static_cast<PendingEvent*>(MemoryManager::ReAlloc(
        g_pendingEvents, sizeof(PendingEvent) * static_cast<size_t>(g_pendingCapacity), __FILE__, __LINE__, false));
  }
  g_pendingEvents[g_numPendingEvents++] = PendingEvent{sequence, index, SequenceStrDup(name)};
}

// A refused sequence binds nothing.
void ForgetPendingEvents(const CSequence* sequence) {
  // Entries are nulled rather than removed, so their names are still freed by ClearPendingEvents.
  for (int32_t e = 0; e < g_numPendingEvents; ++e)
    if (g_pendingEvents[e].sequence == sequence) g_pendingEvents[e].sequence = nullptr;
}

void ClearPendingEvents() {
  for (int32_t i = 0; i < g_numPendingEvents; ++i) SequenceStrFree(g_pendingEvents[i].name);
  MemoryManager::Free(g_pendingEvents);
  g_pendingEvents = nullptr;
  g_numPendingEvents = g_pendingCapacity = 0;
}

// Reads one channel record of a keyframe block into a new payload of the kind.
CTrackKeyBase* ReadPayload(SeqReader& r, int32_t kind) {
  // The channel number comes first, then the fields of the kind. Kinds with no case here read only
  // the channel.
  CTrackKeyBase* payload = NewTrackKey(kind);
  payload->m_channel = r.I32();
  switch (kind) {
    case eTrackKey_Graphic: static_cast<CGraphicTrackKey*>(payload)->m_spriteIndex = r.I32(); break;
    case eTrackKey_Instance: static_cast<CInstanceTrackKey*>(payload)->m_objectIndex = r.I32(); break;
    case eTrackKey_Sequence: static_cast<CSequenceTrackKey*>(payload)->m_sequence = r.I32(); break;
    case eTrackKey_SpriteFrames: static_cast<CSpriteFramesTrackKey*>(payload)->m_imageIndex = r.I32(); break;
    // Only the low byte of the stored word is kept as the flag.
    case eTrackKey_Bool: static_cast<CBoolTrackKey*>(payload)->m_value = static_cast<uint8_t>(r.U32() & 0xFF); break;
    case eTrackKey_String: static_cast<CStringTrackKey*>(payload)->m_pValue = SequenceStrDup(r.String()); break;
    case eTrackKey_Audio: {
      auto* a = static_cast<CAudioTrackKey*>(payload);
      a->m_soundIndex = r.I32();
      a->m_emitterIndex = r.I32();
      a->m_playbackMode = r.I32();
      break;
    }
    case eTrackKey_Text: {
      auto* t = static_cast<CTextTrackKey*>(payload);
      t->m_pText = SequenceStrDup(r.String());
      // Any wrap value other than 1 becomes 0, and the alignment keeps the low 16 bits.
      t->m_wrap = r.I32() == 1 ? 1 : 0;
      t->m_alignment = static_cast<int32_t>(r.U32() & 0xFFFF);
      t->m_fontIndex = r.I32();
      break;
    }
    case eTrackKey_Real:
    case eTrackKey_Colour: {
      auto* c = static_cast<CCurveTrackKey*>(payload);
      if (kind == eTrackKey_Real)
        static_cast<CRealTrackKey*>(payload)->m_value = r.F32();
      else
        static_cast<CColorTrackKey*>(payload)->m_colour = r.U32();
      // The embedded flag comes before the curve id. A curve record follows only when the flag is
      // non-zero.
      const int32_t embedded = r.I32();
      c->m_curveId = r.I32();
      if (embedded != 0 && r.ok) {
        CAnimCurve* curve = SequenceRealCurve_Load(r, false);
        if (curve == nullptr) r.Fail();
        c->SetEmbeddedCurve(curve);
      }
      break;
    }
    case eTrackKey_Message: {
      auto* m = static_cast<CMessageEventKey*>(payload);
      const int32_t count = r.I32();
      if (count > 0) {
        // Each message is a four-byte text offset, so all of them must fit before storage is made
        // for count entries.
        if (!r.Fits(count, 4)) {
          r.Fail();
          break;
        }
        m->SetMessageCount(count);
        for (int32_t i = 0; i < count; ++i) m->m_pMessages[i] = SequenceStrDup(r.String());
      }
      break;
    }
    case eTrackKey_Moment: {
      auto* m = static_cast<CMomentEventKey*>(payload);
      // However many functions the count says, one name follows.
      if (r.I32() > 0) m->m_pEvent = SequenceStrDup(r.String());
      break;
    }
    default:
      break;
  }
  return payload;
}

// Reads count keyframes of the kind into store. Event keyframes (messages and moments) just
// short of the sequence's end are moved onto it, and have no length.
bool ReadKeyframes(SeqReader& r, CKeyFrameStore* store, int32_t kind, int32_t count, float sequenceLength) {
  // A count of zero or less reads nothing and passes on the reader's state.
  if (count <= 0) return r.ok;
  // Each keyframe has at least five four-byte fields: frame, length, stretch, disabled and the
  // channel count.
  if (!r.Fits(count, 20)) {
    r.Fail();
    return false;
  }
  const bool eventKeys = kind == eTrackKey_Message || kind == eTrackKey_Moment;
  if (store != nullptr) store->Reserve(store->getKeyframeCount() + count);
  for (int32_t k = 0; k < count && r.ok; ++k) {
    float frame = r.F32();
    float length = r.F32();
    const bool stretch = r.I32() != 0;
    const bool disabled = r.I32() != 0;
    const int32_t channels = r.I32();
    if (eventKeys) {
      // For example, with a length of 60, a frame of 59.9999 becomes 60, while 59.9 and 60 stay as
      // they are. Track keyframes pass a length of 0, so this applies only to tiny negative frames
      // there.
      if (frame > sequenceLength - 0.0002f && frame < sequenceLength) frame = sequenceLength;
      length = 0.0f;
    }
    // Each channel needs at least its number and one four-byte field.
    if (channels > 0 && !r.Fits(channels, 8)) {
      r.Fail();
      return false;
    }
    KeyChannelMap* map = NewKeyChannelMap();
    for (int32_t c = 0; c < channels && r.ok; ++c) {
      CTrackKeyBase* payload = ReadPayload(r, kind);
      map->Insert(payload->m_channel, payload);
    }
    // A map from a half-read keyframe is freed rather than stored.
    if (!r.ok) {
      FreeKeyChannelMap(map);
      return false;
    }
    // When there is no store, or the store refuses the keyframe, the map is freed here.
    if (store == nullptr || !store->AddKeyframe(frame, length, stretch, disabled, map)) FreeKeyChannelMap(map);
  }
  return r.ok;
}

// The classes by type name, compared from the name's third character on, first match winning.
struct TrackTypeName {
  // One entry in the name-to-class table; the matching class is given by type.
  const char* name;
  int32_t type;
};
const TrackTypeName kTrackTypes[] = {
    {"RealTrack", eSTT_Real},         {"GraphicTrack", eSTT_Graphic},
    {"InstanceTrack", eSTT_Instance}, {"ColourTrack", eSTT_Color},
    {"SpriteFramesTrack", eSTT_SpriteFrames}, {"SequenceTrack", eSTT_Sequence},
    {"AudioTrack", eSTT_Audio},       {"TextTrack", eSTT_Text},
    {"GroupTrack", eSTT_Group},       {"ClipMaskTrack", eSTT_ClipMask},
    {"ClipMask_Mask", eSTT_ClipMask_Mask}, {"ClipMask_Subject", eSTT_ClipMask_Subject},
    {"StringTrack", eSTT_String},     {"BoolTrack", eSTT_Bool},
};

// Names shorter than two characters have no class. The first two characters are ignored, so any
// two-character prefix followed by "GroupTrack" gives eSTT_Group.
int32_t TrackTypeFromName(const char* name) {
  if (name == nullptr || name[0] == '\0' || name[1] == '\0') return eSTT_None;
  for (const TrackTypeName& t : kTrackTypes)
    if (std::strcmp(name + 2, t.name) == 0) return t.type;
  return eSTT_None;
}

}  // namespace

CSequenceBaseTrack* SequenceBaseTrack_Load(SeqReader& r, int depth) {
  // A track record has at least eight four-byte fields. Fewer bytes left, or a depth of 64 or
  // more, fails the reader.
  if (depth >= kMaxTrackDepth || !r.Has(32)) {
    r.Fail();
    return nullptr;
  }
  CSequenceBaseTrack* track = CreateSequenceTrack(TrackTypeFromName(r.String()));
  if (track == nullptr) {
    r.Fail();
    return nullptr;
  }
  track->SetName(r.String());
  track->m_builtinName = r.I32();
  track->m_traits = r.I32();
  track->m_isCreationTrack = r.I32() != 0 ? 1 : 0;
  const int32_t tags = r.I32();
  const int32_t resources = r.I32();
  const int32_t subTracks = r.I32();
  // A link tag carries one extra int. Other tag kinds read nothing more, and unknown kinds are
  // dropped.
  for (int32_t i = 0; i < tags && r.ok; ++i) {
    const int32_t kind = r.I32();
    if (kind == eTrackTag_Link)
      track->AddTag(new TagLink(r.I32()));
    else if (kind == eTrackTag_Invisible || kind == eTrackTag_Disable)
      track->AddTag(new TrackTag(kind));
  }
  for (int32_t i = 0; i < resources && r.ok; ++i) {
    const char* type = r.String();
    // Only resources named "KQAnimCurve" read a curve record; any other resource consumes only its
    // type name.
    if (type == nullptr || std::strcmp(type, "KQAnimCurve") != 0) continue;
    CAnimCurve* curve = SequenceRealCurve_Load(r, true);
    if (curve == nullptr) r.Fail();
    track->AddCurve(curve);
  }
  // Sub-tracks are read depth-first, one level deeper each time, and stop as soon as the reader
  // fails.
  for (int32_t i = 0; i < subTracks && r.ok; ++i) track->AddTrack(SequenceBaseTrack_Load(r, depth + 1));
  // Unkeyed tracks such as groups end after their sub-tracks. Any failure returns null instead of
  // the track.
  if (!r.ok || !SequenceTrackTypeIsKeyed(track->m_type)) return r.ok ? track : nullptr;

  // The keyframes of a linked track go to the store of the track its chain ends at.
  r.AlignToFile();
  // Only real and colour tracks store an interpolation mode before their keyframe count.
  if (track->m_type == eSTT_Real || track->m_type == eSTT_Color)
    static_cast<CSequenceParameterTrack*>(track)->m_interpolation = r.I32();
  const int32_t count = r.I32();
  // A length of 0 is passed, so event snapping does not apply to track keyframes.
  if (!ReadKeyframes(r, track->getKeyframes(), track->m_type, count, 0.0f)) return nullptr;
  return track;
}

// Fields are read in the fixed record order. The origins are stored as ints and converted to
// floats.
bool LoadSequence(CSequence* sequence, SeqReader& r) {
  if (sequence == nullptr) return false;
  sequence->SetName(r.String());
  sequence->m_playback = r.I32();
  sequence->m_playbackSpeed = r.F32();
  sequence->m_playbackSpeedType = r.I32();
  sequence->m_length = r.F32();
  sequence->m_xorigin = static_cast<float>(r.I32());
  sequence->m_yorigin = static_cast<float>(r.I32());
  sequence->m_volume = r.F32();
  if (!r.ok) return false;
  // Message keyframes come before the tracks, and moment keyframes come last, after the event
  // pairs.
  if (!ReadKeyframes(r, sequence->m_pMessageEventKeyframes, eTrackKey_Message, r.I32(), sequence->m_length))
    return false;
  const int32_t tracks = r.I32();
  for (int32_t i = 0; i < tracks && r.ok; ++i) {
    CSequenceBaseTrack* track = SequenceBaseTrack_Load(r, 0);
    if (track == nullptr) return false;
    sequence->AddTrack(track);
  }
  const int32_t pairs = r.I32();
  // Each pair is an index and a text offset, four bytes each.
  if (pairs > 0 && !r.Fits(pairs, 8)) return false;
  for (int32_t i = 0; i < pairs && r.ok; ++i) {
    const int32_t index = r.I32();
    const char* name = r.String();
    // Seven event numbers have a variable; another number binds nothing.
    if (index < 0 || index > 6 || name == nullptr || name[0] == '\0') continue;
    AddPendingEvent(sequence, index, name);
  }
  if (!r.ok) return false;
  return ReadKeyframes(r, sequence->m_pMomentEventKeyframes, eTrackKey_Moment, r.I32(), sequence->m_length);
}

bool Sequence_Load(const uint8_t* chunk, uint32_t size, uint8_t*) {
  const SeqRecordTable table(chunk, size);
  if (!table.fits) return false;
  bool anyRefused = false;
  // Every table index takes a sequence slot, even with offset 0, so a sequence's m_id equals its
  // index.
  for (int32_t i = 0; i < table.count; ++i) {
    CSequence* sequence = g_SequenceManager.GetNewSequence();
    if (sequence == nullptr) continue;
    sequence->m_id = i;
    sequence->m_fromDataFile = 1;
    // An offset of 0 leaves an empty sequence in the slot.
    if (table.Offset(i) == 0) continue;
    SeqReader r = table.Record(i);
    if (LoadSequence(sequence, r) && r.ok) continue;
    dbg_csol->Output("Sequence %d (\"%s\") could not be read: its record is damaged\n", static_cast<int>(i),
                     sequence->m_pName != nullptr ? sequence->m_pName : "");
    sequence->m_fromDataFile = 0;  // marks it for release below
    anyRefused = true;
  }
  // Refused sequences leave their slots only now, so that every later sequence kept its slot.
  if (anyRefused) {
    // Refused sequences are found by their cleared m_fromDataFile. Their pending events are
    // forgotten before the sequence is freed.
    for (int32_t i = 0; i < table.count; ++i) {
      CSequence* sequence = g_SequenceManager.GetSequenceFromID(i);
      if (sequence == nullptr || sequence->m_fromDataFile) continue;
      ForgetPendingEvents(sequence);
      g_SequenceManager.FreeSequence(sequence);
    }
  }
  return true;
}

namespace {

// A method object for a callable id (no bound self), or false when the id names nothing callable.
bool MakeMethod(int id, RValue& method) {
  // The first argument is an object value with a null pointer and the second is the function id.
  // Success means F_Method returned a non-null object.
  RValue args[2];
  args[0].pObj = nullptr;
  args[0].flags = 0;
  args[0].kind = VALUE_OBJECT;
  RValue_SetReal(&args[1], id);
  RValue_SetUndefined(&method);
  F_Method(method, nullptr, nullptr, 2, args);
  return RValue_Kind(&method) == VALUE_OBJECT && method.pObj != nullptr;
}

// The first channel of each keyframe is taken as the moment key. A found function first sets
// "event" to -1, which a successful method then replaces. The name is freed whether or not it was
// bound.
void BindMoments(CKeyFrameStore* store) {
  for (int32_t k = 0; k < store->m_numKeyframes; ++k) {
    auto* payload = static_cast<CMomentEventKey*>(store->m_pKeyframes[k]->FirstChannel());
    if (payload == nullptr || payload->m_pEvent == nullptr) continue;
    int id = -1;
    if (Code_Function_Find(payload->m_pEvent, &id)) {
      payload->Add("event", -1.0, 0);
      RValue method;
      if (MakeMethod(id, method)) {
        payload->Add("event", method, 0);
        DeterminePotentialRoot(payload, method.pObj);
      }
      FREE_RValue(&method);
    }
    SequenceStrFree(payload->m_pEvent);
    payload->m_pEvent = nullptr;
  }
}

}  // namespace

// Function names are looked up here, so this must run after the scripts are loaded. Entries of
// refused sequences are skipped, and the pending list is emptied afterwards.
bool Sequence_Prepare() {
  for (int32_t e = 0; e < g_numPendingEvents; ++e) {
    const PendingEvent& pending = g_pendingEvents[e];
    int id = -1;
    if (pending.sequence != nullptr && Code_Function_Find(pending.name, &id))
      pending.sequence->m_eventToFunction.Insert(pending.index, id);
  }
  ClearPendingEvents();
  for (int32_t i = 0; i < g_SequenceManager.m_sequenceTableLength; ++i) {
    CSequence* sequence = g_SequenceManager.m_pSequences[i];
    if (sequence == nullptr) continue;
    const auto& map = sequence->m_eventToFunction;
    for (int32_t b = 0; b < map.m_numBuckets; ++b) {
      // A hash of 0 marks an empty bucket. Keys are the event indices 0 to 6 kept at load time, so
      // they index g_SequenceEventNames.
      if (map.m_pBuckets[b].hash == 0) continue;
      RValue method;
      if (MakeMethod(map.m_pBuckets[b].v, method)) sequence->Add(g_SequenceEventNames[map.m_pBuckets[b].k], method, 0);
      FREE_RValue(&method);
    }
    BindMoments(sequence->m_pMomentEventKeyframes);
  }
  return true;
}

// Pending events from an earlier load are dropped before the finalization step runs.
void Sequence_Init() {
  ClearPendingEvents();
  FINALIZE_Sequence_Main();
}

// ---- A sprite's own sequence -----------------------------------------------------------------

CSequence* Sequence_LoadForSprite(const uint8_t* record) {
  // The reader is bounded only by the file's end, not by a record length.
  auto* sequence = new CSequence();
  SeqReader r(record, g_pWADEndAddress);
  if (!LoadSequence(sequence, r) || !r.ok) {
    dbg_csol->Output("The sequence of a sprite could not be read: its record is damaged\n");
    ForgetPendingEvents(sequence);
    return nullptr;  // unreferenced: the collector takes it
  }
  // A sprite sequence is kept alive as a global object and gets no manager slot.
  AddGlobalObject(sequence);
  return sequence;
}

