// The script properties of evaluation nodes ("SequenceEvalNode"): the values the last evaluation
// wrote, which scripts may change before the room draws them; setters of the transform rebuild the
// node's matrix. Accessors get the element index in their last argument (ARRAY_INDEX_NO_INDEX for
// the whole property).
#include "core/Array.h"
#include "core/ArrayAccess.h"
#include "core/BuiltinResult.h"
#include "core/Error.h"
#include "core/GarbageCollector.h"
#include "core/ValueConversion.h"
#include "sequence/Sequence.h"
#include "sequence/SequenceProperty.h"
#include "sequence/SequenceTrack.h"
#include "sequence/TrackEval.h"

namespace {

// Every accessor assumes self is a TrackEvalNode; the cast is unchecked.
TrackEval& Eval(QZObjectBase* self) { return static_cast<TrackEvalNode*>(self)->m_eval; }
int TrackType(QZObjectBase* self) {
  const CSequenceBaseTrack* t = static_cast<TrackEvalNode*>(self)->m_pTrack;
  // A node without a track gives -1, so the type-specific getters return their "none" value.
  return t != nullptr ? t->m_type : -1;
}
float ReadFloat(const RValue* v) { return static_cast<float>(REAL_RValue(v)); }

// The values of an assigned array of exactly count entries; false otherwise.
bool ReadReals(const RValue* value, float* out, int count) {
  // Only an array of exactly count entries is accepted; a 15-entry matrix array, for example,
  // fails. Entries are converted with REAL_RValue.
  if (RValue_Kind(value) != VALUE_ARRAY || value->pRefArray == nullptr) return false;
  const RefDynamicArrayOfRValue* array = value->pRefArray;
  if (array->m_length != count || array->m_pArray == nullptr) return false;
  for (int i = 0; i < count; ++i) out[i] = ReadFloat(&array->m_pArray[i]);
  return true;
}

// ---- Scalars ----

template <float TrackEval::*Field>
RValue& GetField(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  // Getters receive the index in args[0]. Setters receive it in args[1], with the value in
  // args[0]. When the index check fails, r is returned unchanged.
  if (SeqProp_ScalarIndexOk(args[0])) Result_Real(r, Eval(self).*Field);
  return r;
}

// Transform fields: the matrix is rebuilt from the node's values; origins also mark themselves as
// set by a script.
template <float TrackEval::*Field, uint8_t Presence>
RValue& SetTransform(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  // Unlike the colour, matrix and text setters, this leaves setMask alone. Because it then
  // rebuilds the matrix from x, y, scale, rotation and origin, it replaces any matrix written
  // directly through "matrix".
  if (!SeqProp_ScalarIndexOk(args[1])) return r;
  TrackEval& e = Eval(self);
  e.*Field = ReadFloat(args[0]);
  // Presence is kNone for most fields; only the origins record a flag here.
  e.presence |= Presence;
  RebuildNodeMatrix(e);
  return r;
}

template <float TrackEval::*Field, uint8_t Presence>
RValue& SetPlain(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  if (!SeqProp_ScalarIndexOk(args[1])) return r;
  // Plain fields only store the value, with no matrix rebuild. Only image index and image speed
  // record a presence flag.
  Eval(self).*Field = ReadFloat(args[0]);
  Eval(self).presence |= Presence;
  return r;
}

// Text parameters exist only on a text track's node.
template <float TrackEval::*Field, int Bit>
RValue& GetText(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  // A node that is not on a text track reads -1, whatever value is stored.
  if (SeqProp_ScalarIndexOk(args[0])) Result_Real(r, TrackType(self) == eSTT_Text ? Eval(self).*Field : -1.0f);
  return r;
}
template <float TrackEval::*Field, int Bit>
RValue& SetText(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  // Writes on a node that is not on a text track are ignored without an error.
  if (!SeqProp_ScalarIndexOk(args[1]) || TrackType(self) != eSTT_Text) return r;
  Eval(self).*Field = ReadFloat(args[0]);
  // Bit is the parameter number, so this is the same bit as ParamBit(Bit). frameSizeX and
  // frameSizeY share the eBT_FrameSize bit.
  Eval(self).setMask |= 1u << Bit;
  return r;
}

// Read-only properties accept an assignment and do nothing.
RValue& ReadOnly(QZObjectBase*, QZObjectBase*, RValue& r, int, RValue**) { return r; }

// ---- Matrix ----

RValue& GetMatrix(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  // Reading the whole property returns all 16 reals in storage order. An index in 0..15 returns
  // one element. Any other index raises an error and leaves r unset.
  const int index = SeqProp_Index(args[0]);
  const float* m = Eval(self).matrix.m;
  if (index == ARRAY_INDEX_NO_INDEX) {
    SeqProp_ResultReals(r, m, 16);
  } else if (index >= 0 && index < 16) {
    Result_Real(r, m[index]);
  } else {
    QZError("trying to access index %d from an array with 16 elements", index);
  }
  return r;
}
RValue& SetMatrix(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  TrackEval& e = Eval(self);
  const int index = SeqProp_Index(args[1]);
  if (index == ARRAY_INDEX_NO_INDEX) {
    float values[16];
    if (!ReadReals(args[0], values, 16)) {
      QZError("Invalid array passed to matrix property");
      return r;
    }
    // All 16 values are read before any is stored, so a bad array leaves the matrix unchanged.
    for (int i = 0; i < 16; ++i) e.matrix.m[i] = values[i];
  } else if (index >= 0 && index < 16) {
    e.matrix.m[index] = ReadFloat(args[0]);
  } else {
    QZError("Trying to access index %d from an array with 16 elements", index);
    return r;
  }
  // Writing the matrix marks rotation, position and scale as set. The x, y, scale and rotation
  // fields are not updated to match.
  e.setMask |= ParamBit(eBT_Rotation) | ParamBit(eBT_Position) | ParamBit(eBT_Scale);
  return r;
}

// ---- Colours: [a, r, g, b] as a whole; by index in storage order r, g, b, a ----

template <float (TrackEval::*Colour)[4], int Bit>
RValue& GetColour(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  // A whole read is reordered to [a, r, g, b], while an indexed read uses storage order. So index
  // 0 is red, but element 0 of the whole array is alpha.
  const int index = SeqProp_Index(args[0]);
  const float* c = Eval(self).*Colour;
  if (index == ARRAY_INDEX_NO_INDEX) {
    const float argb[4] = {c[3], c[0], c[1], c[2]};
    SeqProp_ResultReals(r, argb, 4);
  } else if (index >= 0 && index < 4) {
    Result_Real(r, c[index]);
  } else {
    QZError("trying to access index %d from an array with 4 elements", index);
  }
  return r;
}
template <float (TrackEval::*Colour)[4], int Bit>
RValue& SetColour(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  TrackEval& e = Eval(self);
  float* c = e.*Colour;
  const int index = SeqProp_Index(args[1]);
  if (index != ARRAY_INDEX_NO_INDEX) {
    if (index < 0 || index >= 4) {
      QZError("Trying to access index %d from an array with 4 elements", index);
      return r;
    }
    c[index] = ReadFloat(args[0]);
  } else if (RValue_Kind(args[0]) == VALUE_ARRAY) {
    float argb[4];
    if (!ReadReals(args[0], argb, 4)) {
      QZError(Bit == eBT_BlendAdd ? "Invalid array passed to colorAdd property"
                                  : "Invalid array passed to colorMultiply property");
      return r;
    }
    c[0] = argb[1];
    c[1] = argb[2];
    c[2] = argb[3];
    c[3] = argb[0];
  } else {
    // Any non-array value is read as a packed integer, with byte i going to c[i] as in
    // TrackEval.cpp. For example, 0xFF0000FF gives r = 1, g = 0, b = 0, a = 1.
    const uint32_t packed = static_cast<uint32_t>(INT64_RValue(args[0]));
    for (int i = 0; i < 4; ++i) c[i] = static_cast<float>((packed >> (8 * i)) & 0xFF) / 255.0f;
  }
  // Every successful colour write marks the parameter as set; the error paths return before this
  // line.
  e.setMask |= ParamBit(Bit);
  return r;
}

// ---- What the track drives ----

RValue& GetSpriteIndex(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  // The type-specific getters return -1 (or -4 for the instance ID) when the node's track is
  // missing or of another type.
  if (SeqProp_ScalarIndexOk(args[0])) Result_Real(r, TrackType(self) == eSTT_Graphic ? Eval(self).spriteIndex : -1);
  return r;
}
RValue& GetEmitterIndex(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  if (SeqProp_ScalarIndexOk(args[0])) Result_Real(r, TrackType(self) == eSTT_Audio ? Eval(self).emitterIndex : -1);
  return r;
}
RValue& GetSoundIndex(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  if (SeqProp_ScalarIndexOk(args[0])) Result_Real(r, TrackType(self) == eSTT_Audio ? Eval(self).soundIndex : -1);
  return r;
}
RValue& GetInstanceID(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  if (SeqProp_ScalarIndexOk(args[0])) Result_Real(r, TrackType(self) == eSTT_Instance ? Eval(self).instanceId : -4);
  return r;
}
RValue& GetSequenceID(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  if (SeqProp_ScalarIndexOk(args[0])) Result_Real(r, TrackType(self) == eSTT_Sequence ? Eval(self).sequenceId : -1);
  return r;
}
// A null object is reported as -1 rather than undefined.
void ResultObjectOr(RValue& r, QZObjectBase* obj) {
  if (obj != nullptr)
    Result_Object(r, obj);
  else
    Result_Real(r, -1.0);
}
RValue& GetSequence(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  if (SeqProp_ScalarIndexOk(args[0])) ResultObjectOr(r, TrackType(self) == eSTT_Sequence ? Eval(self).sequence : nullptr);
  return r;
}
RValue& GetTrack(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  if (SeqProp_ScalarIndexOk(args[0])) ResultObjectOr(r, static_cast<TrackEvalNode*>(self)->m_pTrack);
  return r;
}
RValue& GetParent(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  if (SeqProp_ScalarIndexOk(args[0])) ResultObjectOr(r, static_cast<TrackEvalNode*>(self)->m_pParent);
  return r;
}
RValue& GetActiveTracks(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  // The children are counted first, to validate an index and size the buffer, so the list is
  // walked twice.
  int count = 0;
  for (TrackEvalNode* n = static_cast<TrackEvalNode*>(self)->m_pFirstChild; n != nullptr; n = n->m_pNext) ++count;
  const int index = SeqProp_Index(args[0]);
  if (index != ARRAY_INDEX_NO_INDEX && (index < 0 || index >= count)) {
    QZError("trying to access index %d from an array with %d elements", index, count);
    return r;
  }
  // Up to 64 children use a stack buffer. More are heap-allocated and freed once the result is
  // built.
  constexpr int kInline = 64;
  QZObjectBase* inlineNodes[kInline];
  QZObjectBase** nodes = count <= kInline ? inlineNodes : new QZObjectBase*[static_cast<size_t>(count)];
  int i = 0;
  for (TrackEvalNode* n = static_cast<TrackEvalNode*>(self)->m_pFirstChild; n != nullptr; n = n->m_pNext) nodes[i++] = n;
  // The original index argument is passed on, so the result is either the whole array or one
  // element.
  SeqProp_GetObjectArray(r, args[0], nodes, count);
  if (nodes != inlineNodes) delete[] nodes;
  return r;
}

// The presence value for setters that record no flag.
constexpr uint8_t kNone = 0;

// Each entry pairs a property name with its getter and setter. Both colour spellings map to the
// same accessors, so they read and write the same fields.
PropListEntry g_nodeProps[] = {
    {"posx", GetField<&TrackEval::x>, SetTransform<&TrackEval::x, kNone>},
    {"posy", GetField<&TrackEval::y>, SetTransform<&TrackEval::y, kNone>},
    {"rotation", GetField<&TrackEval::rotation>, SetTransform<&TrackEval::rotation, kNone>},
    {"scalex", GetField<&TrackEval::scaleX>, SetTransform<&TrackEval::scaleX, kNone>},
    {"scaley", GetField<&TrackEval::scaleY>, SetTransform<&TrackEval::scaleY, kNone>},
    {"xorigin", GetField<&TrackEval::originX>, SetTransform<&TrackEval::originX, kEvalHasXOrigin>},
    {"yorigin", GetField<&TrackEval::originY>, SetTransform<&TrackEval::originY, kEvalHasYOrigin>},
    {"gain", GetField<&TrackEval::gain>, SetPlain<&TrackEval::gain, kNone>},
    {"pitch", GetField<&TrackEval::pitch>, SetPlain<&TrackEval::pitch, kNone>},
    {"falloff", GetField<&TrackEval::falloff>, SetPlain<&TrackEval::falloff, kNone>},
    {"imageindex", GetField<&TrackEval::imageIndex>, SetPlain<&TrackEval::imageIndex, kEvalHasImageIndex>},
    {"imagespeed", GetField<&TrackEval::imageSpeed>, SetPlain<&TrackEval::imageSpeed, kEvalHasImageSpeed>},
    {"matrix", GetMatrix, SetMatrix},
    {"colormultiply", GetColour<&TrackEval::colourMultiply, eBT_BlendMultiply>,
     SetColour<&TrackEval::colourMultiply, eBT_BlendMultiply>},
    {"colourmultiply", GetColour<&TrackEval::colourMultiply, eBT_BlendMultiply>,
     SetColour<&TrackEval::colourMultiply, eBT_BlendMultiply>},
    {"coloradd", GetColour<&TrackEval::colourAdd, eBT_BlendAdd>, SetColour<&TrackEval::colourAdd, eBT_BlendAdd>},
    {"colouradd", GetColour<&TrackEval::colourAdd, eBT_BlendAdd>, SetColour<&TrackEval::colourAdd, eBT_BlendAdd>},
    {"spriteIndex", GetSpriteIndex, ReadOnly},
    {"emitterIndex", GetEmitterIndex, ReadOnly},
    {"soundIndex", GetSoundIndex, ReadOnly},
    {"instanceID", GetInstanceID, ReadOnly},
    {"sequenceID", GetSequenceID, ReadOnly},
    {"sequence", GetSequence, ReadOnly},
    {"frameSizeX", GetText<&TrackEval::frameSizeX, eBT_FrameSize>, SetText<&TrackEval::frameSizeX, eBT_FrameSize>},
    {"frameSizeY", GetText<&TrackEval::frameSizeY, eBT_FrameSize>, SetText<&TrackEval::frameSizeY, eBT_FrameSize>},
    {"characterSpacing", GetText<&TrackEval::characterSpacing, eBT_CharacterSpacing>,
     SetText<&TrackEval::characterSpacing, eBT_CharacterSpacing>},
    {"lineSpacing", GetText<&TrackEval::lineSpacing, eBT_LineSpacing>,
     SetText<&TrackEval::lineSpacing, eBT_LineSpacing>},
    {"paragraphSpacing", GetText<&TrackEval::paragraphSpacing, eBT_ParagraphSpacing>,
     SetText<&TrackEval::paragraphSpacing, eBT_ParagraphSpacing>},
    {"track", GetTrack, ReadOnly},
    {"parent", GetParent, ReadOnly},
    {"activeTracks", GetActiveTracks, ReadOnly},
};

}  // namespace

void TrackEvalNode_SetupObject(TrackEvalNode* node, SharedPrototype* prototype) {
  // The entry count comes from the array's size, so adding an entry to g_nodeProps needs no other
  // change.
  JS_SharedPrototypeObjectConstructor(node, prototype, "SequenceEvalNode", "SequenceEvalNodePrototype", g_nodeProps,
                                      static_cast<int>(sizeof(g_nodeProps) / sizeof(g_nodeProps[0])));
}
