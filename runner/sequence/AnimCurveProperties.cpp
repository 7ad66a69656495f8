// The script properties of curves, channels and points: accessor pairs on one shared prototype per
// class. An accessor gets the element index in its last argument (ARRAY_INDEX_NO_INDEX for the
// property as a whole); only the arrays "points" and "channels" take an index, and only to read.
#include <cmath>

#include "core/Array.h"
#include "core/ArrayAccess.h"
#include "core/BuiltinResult.h"
#include "core/Error.h"
#include "core/GarbageCollector.h"
#include "core/ValueConversion.h"
#include "sequence/AnimCurve.h"
#include "sequence/SequenceProperty.h"

namespace {

// Each prototype is handed to JS_SharedPrototypeObjectConstructor by its Setup function below, so
// all curves share one prototype, all channels a second and all points a third.
SharedPrototype g_curvePrototype;
SharedPrototype g_channelPrototype;
SharedPrototype g_pointPrototype;

// ---- CurvePoint ----

RValue& Point_GetX(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  // A getter's only argument is the element index; when SeqProp_ScalarIndexOk refuses it, r is
  // returned as the caller passed it in.
  if (SeqProp_ScalarIndexOk(args[0])) Result_Real(r, static_cast<CCurvePoint*>(self)->m_x);
  return r;
}
RValue& Point_SetX(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  // In a setter args[0] is the new value and args[1] the element index; an indexed write changes
  // nothing.
  if (!SeqProp_ScalarIndexOk(args[1])) return r;
  auto* p = static_cast<CCurvePoint*>(self);
  p->m_x = static_cast<float>(REAL_RValue(args[0]));
  // SignalChange is how the owning channel learns that this point changed, so that its next
  // Evaluate samples the points again; writing m_x without it would leave the cached samples
  // stale.
  p->SignalChange();
  return r;
}
RValue& Point_GetValue(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  if (SeqProp_ScalarIndexOk(args[0])) Result_Real(r, static_cast<CCurvePoint*>(self)->m_value);
  return r;
}
RValue& Point_SetValue(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  if (!SeqProp_ScalarIndexOk(args[1])) return r;
  auto* p = static_cast<CCurvePoint*>(self);
  // The value is narrowed to float, so a script double loses precision here.
  p->m_value = static_cast<float>(REAL_RValue(args[0]));
  p->SignalChange();
  return r;
}

// Script property names mapped to getter and setter; the literal count 2 in CurvePoint_SetupObject
// must match this table's length.
PropListEntry g_pointProps[] = {
    {"posx", Point_GetX, Point_SetX},
    {"value", Point_GetValue, Point_SetValue},
};

// ---- AnimationCurveChannel ----

RValue& Channel_GetName(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  if (SeqProp_ScalarIndexOk(args[0])) QZCreateString(&r, static_cast<CAnimCurveChannel*>(self)->m_pName);
  return r;
}
RValue& Channel_SetName(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  if (!SeqProp_ScalarIndexOk(args[1])) return r;
  auto* c = static_cast<CAnimCurveChannel*>(self);
  c->SetName(SeqProp_Text(args[0]));
  // A point change that is still pending is sampled into the cache now, before the channel signals
  // its own change.
  if (c->NeedsRegen()) c->UpdateCachedPoints();
  c->SignalChange();
  return r;
}
RValue& Channel_GetType(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  if (SeqProp_ScalarIndexOk(args[0])) Result_Real(r, static_cast<CAnimCurveChannel*>(self)->m_curveType);
  return r;
}
RValue& Channel_SetType(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  if (!SeqProp_ScalarIndexOk(args[1])) return r;
  auto* c = static_cast<CAnimCurveChannel*>(self);
  // Any int is stored as it is; nothing here checks it against the three ECurveType values.
  c->m_curveType = INT32_RValue(args[0]);
  // Emptying the cache makes NeedsRegen true, so the next Evaluate or GetCachedPoints samples the
  // points again with the new type; the points' own change tracking would not show this.
  c->ScrubCachedPoints();
  c->SignalChange();
  return r;
}
RValue& Channel_GetIterations(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  if (SeqProp_ScalarIndexOk(args[0])) Result_Real(r, static_cast<CAnimCurveChannel*>(self)->m_iterations);
  return r;
}
RValue& Channel_SetIterations(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  if (!SeqProp_ScalarIndexOk(args[1])) return r;
  auto* c = static_cast<CAnimCurveChannel*>(self);
  c->m_iterations = INT32_RValue(args[0]);
  // As for the type: going from 16 to 32 iterations only takes effect because the emptied cache
  // forces new sampling.
  c->ScrubCachedPoints();
  c->SignalChange();
  return r;
}
RValue& Channel_GetPoints(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  auto* c = static_cast<CAnimCurveChannel*>(self);
  // There is no index check here because args[0] goes to SeqProp_GetObjectArray, which returns
  // either the whole array or one element of it.
  SeqProp_GetObjectArray(r, args[0], reinterpret_cast<QZObjectBase* const*>(c->m_pPoints), c->m_numPoints);
  return r;
}
RValue& Channel_SetPoints(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  auto* c = static_cast<CAnimCurveChannel*>(self);
  QZObjectBase** objects = nullptr;
  int count = 0;
  const SeqArrayTexts texts{"Can't currently set an individual element of the points property",
                            "Invalid array passed to points property",
                            "Entry %d in array passed to points property is not a point"};
  // SeqProp_TakeObjectArray reports with these texts when there is an element index, a value that
  // is not an array, or an entry that is not a point; on any such failure the channel is left
  // untouched.
  if (!SeqProp_TakeObjectArray(args[0], args[1], OBJECT_KIND_ANIMCURVEPOINT, texts, objects, count)) return r;
  c->SetPoints(reinterpret_cast<CCurvePoint* const*>(objects), count);
  // SetPoints keeps its own copy of the references, so the temporary array can be freed at once.
  SeqProp_FreeObjectArray(objects);
  // New points may carry stamps older than the channel's, so the cache is emptied instead of being
  // left to change tracking.
  c->ScrubCachedPoints();
  c->SignalChange();
  return r;
}

// Four entries, matching the literal count in AnimCurveChannel_SetupObject.
PropListEntry g_channelProps[] = {
    {"name", Channel_GetName, Channel_SetName},
    {"type", Channel_GetType, Channel_SetType},
    {"iterations", Channel_GetIterations, Channel_SetIterations},
    {"points", Channel_GetPoints, Channel_SetPoints},
};

// ---- AnimationCurve ----

RValue& Curve_GetName(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  if (SeqProp_ScalarIndexOk(args[0])) QZCreateString(&r, static_cast<CAnimCurve*>(self)->m_pName);
  return r;
}
RValue& Curve_SetName(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  if (!SeqProp_ScalarIndexOk(args[1])) return r;
  auto* c = static_cast<CAnimCurve*>(self);
  c->SetName(SeqProp_Text(args[0]));
  // The curve's dirtiness is checked against its own stamp before the change is signalled, the
  // same order as after a channels change.
  c->IsDirty(c->m_changeIndex);
  c->SignalChange();
  return r;
}
RValue& Curve_GetChannels(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  auto* c = static_cast<CAnimCurve*>(self);
  SeqProp_GetObjectArray(r, args[0], reinterpret_cast<QZObjectBase* const*>(c->m_pChannels), c->m_numChannels);
  return r;
}
RValue& Curve_SetChannels(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  auto* c = static_cast<CAnimCurve*>(self);
  QZObjectBase** objects = nullptr;
  int count = 0;
  const SeqArrayTexts texts{"Can't currently set an individual element of the channels property",
                            "Invalid array passed to channels property",
                            "Entry %d in array passed to channels property is not an animation curve channel"};
  if (!SeqProp_TakeObjectArray(args[0], args[1], OBJECT_KIND_ANIMCURVECHANNEL, texts, objects, count)) return r;
  // SetChannels stores each reference through the write barrier, so the temporary array is freed
  // straight after.
  c->SetChannels(reinterpret_cast<CAnimCurveChannel* const*>(objects), count);
  SeqProp_FreeObjectArray(objects);
  c->IsDirty(c->m_changeIndex);
  c->SignalChange();
  return r;
}

// Two entries, matching the literal count in AnimCurve_SetupObject.
PropListEntry g_curveProps[] = {
    {"name", Curve_GetName, Curve_SetName},
    {"channels", Curve_GetChannels, Curve_SetChannels},
};

}  // namespace

// Gives the curve the accessors of g_curveProps through the shared prototype; the literal 2 must
// track that table's length.
void AnimCurve_SetupObject(CAnimCurve* curve) {
  JS_SharedPrototypeObjectConstructor(curve, &g_curvePrototype, "AnimationCurve", "AnimationCurvePrototype", g_curveProps,
                                      2);
}

void AnimCurveChannel_SetupObject(CAnimCurveChannel* channel) {
  JS_SharedPrototypeObjectConstructor(channel, &g_channelPrototype, "AnimationCurveChannel",
                                      "AnimationCurveChannelPrototype", g_channelProps, 4);
}

void CurvePoint_SetupObject(CCurvePoint* point) {
  JS_SharedPrototypeObjectConstructor(point, &g_pointPrototype, "CurvePoint", "CurvePointPrototype", g_pointProps, 2);
}
