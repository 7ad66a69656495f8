// The script properties of keyframes and keyframe payloads: one shared prototype per class. Every
// payload table starts with "channel". Setters of what feeds an evaluation cache (a keyframe's
// frame, length, stretch and channels; a payload's value, colour and curve) signal the change.
#include <cstring>

#include "core/Array.h"
#include "core/ArrayAccess.h"
#include "core/BuiltinResult.h"
#include "core/Error.h"
#include "core/GarbageCollector.h"
#include "core/MemoryManager.h"
#include "core/ValueConversion.h"
#include "sequence/AnimCurve.h"
#include "sequence/KeyframeStore.h"
#include "sequence/SequenceManager.h"
#include "sequence/SequenceProperty.h"
#include "sequence/TrackKeyProperties.h"
#include "sequence/TrackKeys.h"

namespace {

// Script numbers arrive as doubles, while keyframe frame, length and real payload values are
// stored as float, so the value is narrowed here.
float ReadFloat(const RValue* v) { return static_cast<float>(REAL_RValue(v)); }

// Unlike Result_Real, this leaves an int32 result. Whatever r held is released first, so
// overwriting its payload does not leak it.
void ResultInt32(RValue& r, int32_t v) {
  FREE_RValue__Pre(&r);
  r.v32 = v;
  r.flags = 0;
  r.kind = VALUE_INT32;
}

// ---- Keyframe ----

Keyframe* Key(QZObjectBase* self) { return static_cast<Keyframe*>(self); }

// Getters take the index argument in args[0]. Setters take the value in args[0] and the index in
// args[1]. When SeqProp_ScalarIndexOk rejects the index, r is returned exactly as the caller
// passed it.
RValue& Keyframe_GetKey(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  if (SeqProp_ScalarIndexOk(args[0])) Result_Real(r, Key(self)->m_key);
  return r;
}
RValue& Keyframe_SetKey(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  if (!SeqProp_ScalarIndexOk(args[1])) return r;
  Key(self)->SetKey(ReadFloat(args[0]));
  Key(self)->SignalChange();
  return r;
}
RValue& Keyframe_GetLength(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  if (SeqProp_ScalarIndexOk(args[0])) Result_Real(r, Key(self)->m_length);
  return r;
}
RValue& Keyframe_SetLength(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  if (!SeqProp_ScalarIndexOk(args[1])) return r;
  Key(self)->SetLength(ReadFloat(args[0]));
  Key(self)->SignalChange();
  return r;
}
RValue& Keyframe_GetStretch(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  // Stored as a byte, but read back as the real 1.0 or 0.0 rather than as a boolean value.
  if (SeqProp_ScalarIndexOk(args[0])) Result_Real(r, Key(self)->m_stretch != 0 ? 1.0 : 0.0);
  return r;
}
RValue& Keyframe_SetStretch(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  if (!SeqProp_ScalarIndexOk(args[1])) return r;
  Key(self)->SetStretch(BOOL_RValue(args[0]));
  Key(self)->SignalChange();
  return r;
}
RValue& Keyframe_GetDisabled(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  if (SeqProp_ScalarIndexOk(args[0])) Result_Real(r, Key(self)->m_disabled != 0 ? 1.0 : 0.0);
  return r;
}
RValue& Keyframe_SetDisabled(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  // The only keyframe setter without SignalChange. Any truthy value is stored as 1.
  if (SeqProp_ScalarIndexOk(args[1])) Key(self)->m_disabled = BOOL_RValue(args[0]) ? 1 : 0;
  return r;
}

// With an index, returns one payload. Without one, returns an array of all payloads sorted by
// channel.
RValue& Keyframe_GetChannels(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  const KeyChannelMap* map = Key(self)->m_pChannels;
  const int count = map != nullptr ? map->m_numUsed : 0;
  const int index = SeqProp_Index(args[0]);
  if (index != ARRAY_INDEX_NO_INDEX) {
    // A keyframe with no channel map has count 0, so every index ends here and map is never
    // dereferenced.
    if (index < 0 || index >= count) {
      QZError("trying to access index %d from an array with %d elements", index, count);
      return r;
    }
    // The index counts occupied buckets (non-zero hash) in bucket order. For example, index 1 over
    // buckets [empty, A, empty, B] returns B.
    int seen = 0;
    for (int32_t b = 0; b < map->m_numBuckets; ++b) {
      if (map->m_pBuckets[b].hash == 0) continue;
      if (seen++ == index) {
        Result_Object(r, map->m_pBuckets[b].v);
        return r;
      }
    }
    return r;
  }
  // Scratch list of payload pointers. There is none when the map is absent or empty; then the loop
  // below writes nothing and an empty array results.
  auto** payloads = count > 0 ? static_cast<QZObjectBase**>(MemoryManager::Alloc(
                                    sizeof(QZObjectBase*) * static_cast<size_t>(count), __FILE__, __LINE__, false))
                              : nullptr;
  int n = 0;
  for (int32_t b = 0; map != nullptr && b < map->m_numBuckets; ++b)
    if (map->m_pBuckets[b].hash != 0) payloads[n++] = map->m_pBuckets[b].v;
  // Ascending channel; equal channels keep their bucket order.
  for (int i = 1; i < n; ++i)
    for (int j = i; j > 0 && static_cast<CTrackKeyBase*>(payloads[j])->m_channel <
                                  static_cast<CTrackKeyBase*>(payloads[j - 1])->m_channel;
         --j) {
      // Adjacent entries are swapped only while strictly smaller, which keeps the sort stable:
      // channels 2(A), 0, 2(B) end as 0, 2(A), 2(B).
      QZObjectBase* t = payloads[j];
      payloads[j] = payloads[j - 1];
      payloads[j - 1] = t;
    }
  SeqProp_GetObjectArray(r, nullptr, payloads, n);
  // The scratch list is released only after the result array has been built from it.
  MemoryManager::Free(payloads);
  return r;
}
// Replaces the whole channel map. SeqProp_TakeObjectArray reports element assignment, a non-array
// and entries that are not payloads, using the texts below; in each of these cases the keyframe is
// left unchanged.
RValue& Keyframe_SetChannels(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  QZObjectBase** payloads = nullptr;
  int count = 0;
  const SeqArrayTexts texts{"Can't currently set an individual element of the channels property",
                            "Invalid array passed to channels property",
                            "Entry %d in array passed to channels property is not an keyframe channel"};
  // OBJECT_KIND_TRACKKEY is the kind the CTrackKeyBase constructor stamps on every payload, so a
  // payload of any class is accepted.
  if (!SeqProp_TakeObjectArray(args[0], args[1], OBJECT_KIND_TRACKKEY, texts, payloads, count)) return r;
  KeyChannelMap* map = NewKeyChannelMap();
  // On a duplicate channel the later entry wins: [A on channel 0, B on channel 0] yields a map
  // holding only B.
  for (int i = 0; i < count; ++i) {
    auto* p = static_cast<CTrackKeyBase*>(payloads[i]);
    if (CTrackKeyBase** existing = map->Find(p->m_channel)) *existing = p;
    else map->Insert(p->m_channel, p);
  }
  // The keyframe receives the freshly built map, not the passed array. The taken list is released
  // before the map is handed over.
  SeqProp_FreeObjectArray(payloads);
  Key(self)->SetChannels(map);
  Key(self)->SignalChange();
  return r;
}

// Property names as scripts see them, each paired with its getter and setter.
PropListEntry g_keyframeProps[] = {
    {"frame", Keyframe_GetKey, Keyframe_SetKey},
    {"length", Keyframe_GetLength, Keyframe_SetLength},
    {"stretch", Keyframe_GetStretch, Keyframe_SetStretch},
    {"disabled", Keyframe_GetDisabled, Keyframe_SetDisabled},
    {"channels", Keyframe_GetChannels, Keyframe_SetChannels},
};

// ---- Payloads ----

template <typename K, int32_t K::*Field>
RValue& GetInt(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  // Integers are returned as reals, matching the other getters here.
  if (SeqProp_ScalarIndexOk(args[0])) Result_Real(r, static_cast<K*>(self)->*Field);
  return r;
}
template <typename K, int32_t K::*Field>
RValue& SetInt(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  // Plain int fields get no SignalChange. Edits to channel, sprite, object, sound, emitter,
  // playback mode, image and font therefore do not notify.
  if (SeqProp_ScalarIndexOk(args[1])) static_cast<K*>(self)->*Field = INT32_RValue(args[0]);
  return r;
}
template <typename K, uint8_t K::*Field>
RValue& GetFlag(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  // Flags are normalised: any truthy value is stored as 1 and read back as 1.0 or 0.0.
  if (SeqProp_ScalarIndexOk(args[0])) Result_Real(r, static_cast<K*>(self)->*Field != 0 ? 1.0 : 0.0);
  return r;
}
template <typename K, uint8_t K::*Field>
RValue& SetFlag(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  if (!SeqProp_ScalarIndexOk(args[1])) return r;
  static_cast<K*>(self)->*Field = BOOL_RValue(args[0]) ? 1 : 0;
  // Flag setters signal a change, so both the bool payload's value and the text wrap notify.
  static_cast<K*>(self)->SignalChange();
  return r;
}
template <typename K, char* K::*Field>
RValue& GetText(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  if (SeqProp_ScalarIndexOk(args[0])) QZCreateString(&r, static_cast<K*>(self)->*Field);
  return r;
}
template <typename K, char* K::*Field>
RValue& SetText(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  if (!SeqProp_ScalarIndexOk(args[1])) return r;
  // The payload owns a private copy. The old text is freed before the new one is duplicated, and
  // the destructors free whichever copy is last.
  char*& text = static_cast<K*>(self)->*Field;
  SequenceStrFree(text);
  text = SequenceStrDup(SeqProp_Text(args[0]));
  return r;
}

// Only the id is stored, and the object is looked up on each read. While that id names no
// registered sequence, the getter returns -1.
RValue& Sequence_GetSequence(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  if (!SeqProp_ScalarIndexOk(args[0])) return r;
  if (CSequence* s = g_SequenceManager.GetSequenceFromID(static_cast<CSequenceTrackKey*>(self)->m_sequence))
    Result_Object(r, s);
  else
    Result_Real(r, -1.0);
  return r;
}
RValue& Sequence_SetSequence(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  if (!SeqProp_ScalarIndexOk(args[1])) return r;
  const RValue* v = args[0];
  CSequence* s = nullptr;
  // Accepts a sequence object, or any non-object value read as a sequence id. An object of another
  // kind, a null object or an unknown id all end in the error below, with the payload unchanged.
  if (RValue_Kind(v) == VALUE_OBJECT && v->pObj != nullptr && v->pObj->m_kind == OBJECT_KIND_SEQUENCE)
    s = static_cast<CSequence*>(v->pObj);
  else if (RValue_Kind(v) != VALUE_OBJECT)
    s = g_SequenceManager.GetSequenceFromID(INT32_RValue(v));
  if (s == nullptr) {
    QZError("Invalid sequence passed to sequence property of keyframe channel");
    return r;
  }
  static_cast<CSequenceTrackKey*>(self)->m_sequence = s->m_id;
  // The same DeterminePotentialRoot call SetEmbeddedCurve makes when it stores a pointer, here for
  // the sequence the stored id now names.
  DeterminePotentialRoot(self, s);
  static_cast<CSequenceTrackKey*>(self)->SignalChange();
  return r;
}

RValue& Text_GetAlignmentH(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  if (SeqProp_ScalarIndexOk(args[0])) ResultInt32(r, static_cast<CTextTrackKey*>(self)->AlignmentH());
  return r;
}
RValue& Text_SetAlignmentH(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  if (!SeqProp_ScalarIndexOk(args[1])) return r;
  int32_t& a = static_cast<CTextTrackKey*>(self)->m_alignment;
  // Keeps every other bit and takes only the low byte of the argument. Alignment 0x0201 set to 3
  // becomes 0x0203, and an argument of 0x104 is stored as 4.
  a = (a & ~0xFF) | (INT32_RValue(args[0]) & 0xFF);
  return r;
}
RValue& Text_GetAlignmentV(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  if (SeqProp_ScalarIndexOk(args[0])) ResultInt32(r, static_cast<CTextTrackKey*>(self)->m_alignment >> 8);
  return r;
}
RValue& Text_SetAlignmentV(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  if (!SeqProp_ScalarIndexOk(args[1])) return r;
  int32_t& a = static_cast<CTextTrackKey*>(self)->m_alignment;
  // Keeps only the horizontal byte and clears everything above bit 15: 0x0203 with vertical 5
  // becomes 0x0503.
  a = (a & 0xFF) | ((INT32_RValue(args[0]) & 0xFF) << 8);
  return r;
}

// Real and colour payloads: their curve, and the value that detaches it.
void DetachCurve(CCurveTrackKey* k) {
  // Clears all three together, so Curve_Get then finds neither an embedded nor a registered curve
  // and returns -1. The value and colour setters call this so that a fixed value replaces any
  // curve.
  k->m_hasEmbeddedCurve = 0;
  k->m_curveId = -1;
  k->m_pEmbeddedCurve = nullptr;
}
RValue& Curve_Get(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  if (!SeqProp_ScalarIndexOk(args[0])) return r;
  auto* k = static_cast<CCurveTrackKey*>(self);
  // The embedded curve is used only when both its flag and its pointer are set. Otherwise the id
  // is looked up, which fails for -1.
  CAnimCurve* curve = k->m_hasEmbeddedCurve != 0 && k->m_pEmbeddedCurve != nullptr
                          ? k->m_pEmbeddedCurve
                          : g_AnimCurveManager.GetCurveFromID(k->m_curveId);
  if (curve != nullptr)
    Result_Object(r, curve);
  else
    Result_Real(r, -1.0);
  return r;
}
RValue& Curve_Set(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  if (!SeqProp_ScalarIndexOk(args[1])) return r;
  auto* k = static_cast<CCurveTrackKey*>(self);
  const RValue* v = args[0];
  // A curve object with id -1 is unregistered and becomes the embedded curve. A registered curve
  // clears the embedded pointer and is kept by id: curve id 5 gives flag 0, pointer null, id 5.
  if (RValue_Kind(v) == VALUE_OBJECT && v->pObj != nullptr && v->pObj->m_kind == OBJECT_KIND_ANIMCURVE) {
    auto* curve = static_cast<CAnimCurve*>(v->pObj);
    k->SetEmbeddedCurve(curve->m_id == -1 ? curve : nullptr);
    k->m_curveId = curve->m_id;
    DeterminePotentialRoot(self, curve);
  } else {
    // A non-object is read as a curve id. An object of any other kind yields null and the error
    // below.
    CAnimCurve* curve = RValue_Kind(v) == VALUE_OBJECT ? nullptr : g_AnimCurveManager.GetCurveFromID(INT32_RValue(v));
    if (curve == nullptr) {
      QZError("Invalid curve passed to curve property of keyframe channel");
      return r;
    }
    // The embedded curve is dropped before the id is stored, so Curve_Get then reads the
    // registered curve.
    DetachCurve(k);
    k->m_curveId = curve->m_id;
    DeterminePotentialRoot(self, curve);
  }
  k->SignalChange();
  return r;
}
RValue& Real_GetValue(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  if (SeqProp_ScalarIndexOk(args[0])) Result_Real(r, static_cast<CRealTrackKey*>(self)->m_value);
  return r;
}
RValue& Real_SetValue(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  if (!SeqProp_ScalarIndexOk(args[1])) return r;
  auto* k = static_cast<CRealTrackKey*>(self);
  // Also detaches the curve, so writing a value ends curve-driven evaluation for this payload.
  k->m_value = ReadFloat(args[0]);
  DetachCurve(k);
  k->SignalChange();
  return r;
}

// Colour as [a, r, g, b] in 0..1; red in the word's low byte.
RValue& Colour_Get(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  const uint32_t c = static_cast<CColorTrackKey*>(self)->m_colour;
  // Alpha comes from bits 24 to 31, red from 0 to 7, green from 8 to 15 and blue from 16 to 23.
  // For example, 0xFF0000FF gives [1, 1, 0, 0].
  const double argb[4] = {((c >> 24) & 0xFF) / 255.0, (c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0,
                          ((c >> 16) & 0xFF) / 255.0};
  const int index = SeqProp_Index(args[0]);
  // An index reads one component. This path does not use SeqProp_ScalarIndexOk, and an index
  // outside 0..3 raises an error and leaves r unchanged.
  if (index != ARRAY_INDEX_NO_INDEX) {
    if (index < 0 || index > 3)
      QZError("trying to access index %d from an array with 4 elements", index);
    else
      Result_Real(r, argb[index]);
    return r;
  }
  // Each read builds a fresh four-element array of reals, and r's previous contents are freed
  // before r takes it.
  RefDynamicArrayOfRValue* array = ARRAY_RefAlloc();
  array->Resize(4);
  for (int i = 0; i < 4; ++i) {
    array->m_pArray[i].val = argb[i];
    array->m_pArray[i].flags = 0;
    array->m_pArray[i].kind = VALUE_REAL;
  }
  FREE_RValue__Pre(&r);
  r.pRefArray = array;
  r.flags = 0;
  r.kind = VALUE_ARRAY;
  // The new array goes through DeterminePotentialRoot with the current context stack top, the call
  // other code here makes for objects it stores.
  DeterminePotentialRoot(GetContextStackTop(), array);
  return r;
}
RValue& Colour_Set(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  if (!SeqProp_ScalarIndexOk(args[1])) return r;
  auto* k = static_cast<CColorTrackKey*>(self);
  const RValue* v = args[0];
  if (RValue_Kind(v) == VALUE_ARRAY) {
    const RefDynamicArrayOfRValue* a = v->pRefArray;
    // An array must have exactly four entries, in the same [a, r, g, b] order that Colour_Get
    // returns.
    if (a == nullptr || a->m_length != 4 || a->m_pArray == nullptr) {
      QZError("Invalid array passed to color property");
      return r;
    }
    // Each component is scaled by 255, truncated and cut to its low byte. 0.5 gives 127 and 1.0
    // gives 255, while 1.2 gives 306 & 0xFF = 50, so out-of-range values wrap rather than clamp.
    auto byte = [&](int i) { return static_cast<uint32_t>(static_cast<int64_t>(REAL_RValue(&a->m_pArray[i]) * 255.0)) & 0xFF; };
    k->m_colour = byte(1) | byte(2) << 8 | byte(3) << 16 | byte(0) << 24;
  } else {
    // A non-array is taken as the packed word itself, with red in the low byte.
    k->m_colour = static_cast<uint32_t>(INT32_RValue(v));
  }
  DetachCurve(k);
  k->SignalChange();
  return r;
}

RValue& Message_GetEvents(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  auto* k = static_cast<CMessageEventKey*>(self);
  const int index = SeqProp_Index(args[0]);
  // Indexed reads skip SeqProp_ScalarIndexOk and check the index against the message count
  // instead. Null entries read as empty strings.
  if (index != ARRAY_INDEX_NO_INDEX) {
    if (index < 0 || index >= k->m_numMessages)
      QZError("Trying to access entry %d in an array with %d elements", index, k->m_numMessages);
    else
      QZCreateString(&r, k->m_pMessages[index] != nullptr ? k->m_pMessages[index] : "");
    return r;
  }
  // Every read rebuilds the whole list as a new script array. Each temporary string is freed once
  // it has been appended.
  FREE_RValue(&r);
  CreateArray(&r, 0);
  for (int i = 0; i < k->m_numMessages; ++i) {
    RValue s{};
    s.kind = VALUE_UNDEFINED;
    QZCreateString(&s, k->m_pMessages[i] != nullptr ? k->m_pMessages[i] : "");
    AddRValueToArray(&r, &s);
    FREE_RValue(&s);
  }
  return r;
}
RValue& Message_SetEvents(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  // Only whole-list assignment is supported. A value that is not an array is ignored without an
  // error.
  if (SeqProp_Index(args[1]) != ARRAY_INDEX_NO_INDEX) {
    QZError("Can't currently set an individual element of the events property");
    return r;
  }
  const RValue* v = args[0];
  if (RValue_Kind(v) != VALUE_ARRAY || v->pRefArray == nullptr) return r;
  const RefDynamicArrayOfRValue* a = v->pRefArray;
  if (a->m_length > 0 && a->m_pArray == nullptr) {
    QZError("Invalid array passed to events property");
    return r;
  }
  // Every entry is checked before anything changes, so one non-string leaves the old list intact:
  // ["a", 3] fails at entry 1.
  for (int i = 0; i < a->m_length; ++i)
    if (SeqProp_Text(&a->m_pArray[i]) == nullptr) {
      QZError("Entry %d in array passed to events property is not a string", i);
      return r;
    }
  auto* k = static_cast<CMessageEventKey*>(self);
  // Shrinking to zero first frees every old text. Resizing straight to the new length would keep
  // old texts in the first slots, and the loop below would overwrite them without freeing.
  k->SetMessageCount(0);
  k->SetMessageCount(a->m_length);
  for (int i = 0; i < a->m_length; ++i) k->m_pMessages[i] = SequenceStrDup(SeqProp_Text(&a->m_pArray[i]));
  return r;
}

// Every payload table begins with this entry, so the channel can be read and written on every
// kind.
#define QZ_CHANNEL {"channel", GetInt<CTrackKeyBase, &CTrackKeyBase::m_channel>, SetInt<CTrackKeyBase, &CTrackKeyBase::m_channel>}

PropListEntry g_baseProps[] = {QZ_CHANNEL};
PropListEntry g_graphicProps[] = {
    QZ_CHANNEL, {"spriteIndex", GetInt<CGraphicTrackKey, &CGraphicTrackKey::m_spriteIndex>,
                 SetInt<CGraphicTrackKey, &CGraphicTrackKey::m_spriteIndex>}};
PropListEntry g_instanceProps[] = {
    QZ_CHANNEL, {"objectIndex", GetInt<CInstanceTrackKey, &CInstanceTrackKey::m_objectIndex>,
                 SetInt<CInstanceTrackKey, &CInstanceTrackKey::m_objectIndex>}};
PropListEntry g_sequenceProps[] = {QZ_CHANNEL, {"sequence", Sequence_GetSequence, Sequence_SetSequence}};
PropListEntry g_audioProps[] = {
    QZ_CHANNEL,
    {"soundIndex", GetInt<CAudioTrackKey, &CAudioTrackKey::m_soundIndex>, SetInt<CAudioTrackKey, &CAudioTrackKey::m_soundIndex>},
    {"emitterIndex", GetInt<CAudioTrackKey, &CAudioTrackKey::m_emitterIndex>,
     SetInt<CAudioTrackKey, &CAudioTrackKey::m_emitterIndex>},
    {"playbackMode", GetInt<CAudioTrackKey, &CAudioTrackKey::m_playbackMode>,
     SetInt<CAudioTrackKey, &CAudioTrackKey::m_playbackMode>}};
PropListEntry g_textProps[] = {
    QZ_CHANNEL,
    {"text", GetText<CTextTrackKey, &CTextTrackKey::m_pText>, SetText<CTextTrackKey, &CTextTrackKey::m_pText>},
    {"wrap", GetFlag<CTextTrackKey, &CTextTrackKey::m_wrap>, SetFlag<CTextTrackKey, &CTextTrackKey::m_wrap>},
    {"alignmentV", Text_GetAlignmentV, Text_SetAlignmentV},
    {"alignmentH", Text_GetAlignmentH, Text_SetAlignmentH},
    {"fontIndex", GetInt<CTextTrackKey, &CTextTrackKey::m_fontIndex>, SetInt<CTextTrackKey, &CTextTrackKey::m_fontIndex>}};
PropListEntry g_spriteFramesProps[] = {
    QZ_CHANNEL, {"imageIndex", GetInt<CSpriteFramesTrackKey, &CSpriteFramesTrackKey::m_imageIndex>,
                 SetInt<CSpriteFramesTrackKey, &CSpriteFramesTrackKey::m_imageIndex>}};
PropListEntry g_boolProps[] = {
    QZ_CHANNEL, {"value", GetFlag<CBoolTrackKey, &CBoolTrackKey::m_value>, SetFlag<CBoolTrackKey, &CBoolTrackKey::m_value>}};
PropListEntry g_stringProps[] = {
    QZ_CHANNEL,
    {"value", GetText<CStringTrackKey, &CStringTrackKey::m_pValue>, SetText<CStringTrackKey, &CStringTrackKey::m_pValue>}};
// "color" and "colour" map to the same accessors.
PropListEntry g_colourProps[] = {QZ_CHANNEL,
                                 {"color", Colour_Get, Colour_Set},
                                 {"colour", Colour_Get, Colour_Set},
                                 {"curve", Curve_Get, Curve_Set}};
PropListEntry g_realProps[] = {QZ_CHANNEL, {"value", Real_GetValue, Real_SetValue}, {"curve", Curve_Get, Curve_Set}};
PropListEntry g_messageProps[] = {QZ_CHANNEL, {"events", Message_GetEvents, Message_SetEvents}};
#undef QZ_CHANNEL

template <size_t N>
SequenceClassProps Table(PropListEntry (&props)[N]) {
  return {props, static_cast<int>(N)};
}

}  // namespace

SequenceClassProps Keyframe_Props() { return Table(g_keyframeProps); }

// The moment kind and any unlisted number get the channel-only table.
SequenceClassProps TrackKey_Props(int32_t keyKind) {
  switch (keyKind) {
    case eTrackKey_Graphic: return Table(g_graphicProps);
    case eTrackKey_Instance: return Table(g_instanceProps);
    case eTrackKey_Sequence: return Table(g_sequenceProps);
    case eTrackKey_Audio: return Table(g_audioProps);
    case eTrackKey_Text: return Table(g_textProps);
    case eTrackKey_SpriteFrames: return Table(g_spriteFramesProps);
    case eTrackKey_Bool: return Table(g_boolProps);
    case eTrackKey_String: return Table(g_stringProps);
    case eTrackKey_Colour: return Table(g_colourProps);
    case eTrackKey_Real: return Table(g_realProps);
    case eTrackKey_Message: return Table(g_messageProps);
    default: return Table(g_baseProps);
  }
}
