// The two-touch recognisers: the detectors that start a pinch or a rotate for a pair of live
// touches, and the two gestures that follow their touches until one is released; see Gesture.h.
#include <algorithm>
#include <cmath>

#include "core/WorldConstants.h"
#include "draw/WindowView.h"
#include "platform/Gesture.h"
#include "platform/GestureEvents.h"

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kDegToRad = 0.017453292f;
constexpr float kRadToDeg = 57.295776f;

// The angle of the line from a to b, in [0, 2π): 0 straight down the window's y axis.
float LineAngle(float ax, float ay, float bx, float by) {
  // acos of vy/length gives the angle from +y in [0, π]; a negative vx mirrors it into (π, 2π).
  // For example, b directly right of a gives π/2, and b directly left gives 3π/2.
  const float vx = bx - ax, vy = by - ay;
  const float length = std::sqrt(vx * vx + vy * vy);
  if (length <= 0.0f) return 0.0f;
  // The clamp keeps rounding from pushing the ratio past ±1, where acos would give NaN.
  const float a = std::acos(std::clamp(vy / length, -1.0f, 1.0f));
  return vx >= 0.0f ? a : 2.0f * kPi - a;
}

// The turn from angle a to angle b, the short way round.
float AngleStep(float a, float b) {
  // Both angles lie in [0, 2π), so one correction is enough. For example, a = 350° and b = 10°
  // give d = -340°, which becomes +20°.
  float d = b - a;
  if (d > kPi) d -= 2.0f * kPi;
  if (d < -kPi) d += 2.0f * kPi;
  return d;
}

const STouchRecord& LatestOf(const CTouchAction& touch) { return touch.m_history[touch.Latest()]; }

// Visits every pair of live touches (A before B in the touch list) that no gesture of the kind
// already follows and that no other two-touch gesture holds by one touch only.
template <typename Visit>
void ForFreePairs(int kind, Visit visit) {
  for (size_t i = 0; i < g_TouchActions.size(); ++i) {
    const CTouchAction& a = *g_TouchActions[i];
    // Ended touches and touches with no record are never paired.
    if (a.m_ended || a.Latest() < 0) continue;
    for (size_t j = i + 1; j < g_TouchActions.size(); ++j) {
      const CTouchAction& b = *g_TouchActions[j];
      if (b.m_ended || b.Latest() < 0) continue;
      bool blocked = false;
      for (const auto& g : g_Gestures) {
        const bool usesA = g->IsUsingTouchUID(a.m_uid), usesB = g->IsUsingTouchUID(b.m_uid);
        // A pair is blocked if a gesture of the same kind already holds both touches, or if any
        // multi-touch gesture holds just one of them. So a pinch on A and B does not block a
        // rotate on A and B, but a pinch on A and C does.
        if ((g->m_kind == kind && usesA && usesB) || (g->NumUsedTouches() > 1 && usesA != usesB)) {
          blocked = true;
          break;
        }
      }
      if (!blocked) visit(a, b);
    }
  }
}

}  // namespace

struct CTwoFingerGesture::Pair {
  const CTouchAction* a;
  const CTouchAction* b;
  bool ended;
  // Raw positions are the records' integer x and y cast to float; the in fields copy the records'
  // xin and yin.
  float xA, yA, xB, yB;      // latest raw positions (0 for a missing touch)
  float inXA, inYA, inXB, inYB;
};

CTwoFingerGesture::CTwoFingerGesture(int kind, int64_t now, int uidA, int uidB)
    : CGesture(kind, now), m_uidA(uidA), m_uidB(uidB) {}

bool CTwoFingerGesture::IsUsingTouch(int device) const {
  for (int uid : {m_uidA, m_uidB}) {
    const CTouchAction* touch = GetTouchActionFromUID(uid);
    if (touch != nullptr && touch->m_device == device) return true;
  }
  return false;
}

CTwoFingerGesture::Pair CTwoFingerGesture::Touches() const {
  // A missing touch leaves its fields at 0 and marks the pair ended.
  Pair p{GetTouchActionFromUID(m_uidA), GetTouchActionFromUID(m_uidB), false, 0, 0, 0, 0, 0, 0, 0, 0};
  p.ended = p.a == nullptr || p.b == nullptr || p.a->m_ended || p.b->m_ended;
  if (p.a != nullptr) {
    const STouchRecord& r = LatestOf(*p.a);
    p.xA = static_cast<float>(r.x), p.yA = static_cast<float>(r.y), p.inXA = r.xin, p.inYA = r.yin;
  }
  if (p.b != nullptr) {
    const STouchRecord& r = LatestOf(*p.b);
    p.xB = static_cast<float>(r.x), p.yB = static_cast<float>(r.y), p.inXB = r.xin, p.inYB = r.yin;
  }
  return p;
}

int CTwoFingerGesture::GenerateMap(const Pair& p, const char* centre, const char* keyA, double a, const char* keyB,
                                   double b) {
  // Entries 0 to 14 are fixed here, 15 to 20 take the centre's six names, and 21 and 22 take the
  // caller's keys. The 23 keys pair by index with values.
  const char* keys[23] = {"gesture", "touch1",   "touch2",   "posX1",    "posY1",    "rawposX1", "rawposY1", "guiposX1",
                          "guiposY1", "posX2",   "posY2",    "rawposX2", "rawposY2", "guiposX2", "guiposY2"};
  // The centre's six names: "midpointX" ... or "pivotX" ...
  static const char* const kMidpoint[] = {"midpointX", "midpointY", "rawmidpointX", "rawmidpointY", "guimidpointX",
                                          "guimidpointY"};
  static const char* const kPivot[] = {"pivotX", "pivotY", "rawpivotX", "rawpivotY", "guipivotX", "guipivotY"};
  // Only the first character is tested: "midpoint" picks kMidpoint, and anything else picks
  // kPivot.
  const char* const* names = centre[0] == 'm' ? kMidpoint : kPivot;
  for (int i = 0; i < 6; ++i) keys[15 + i] = names[i];
  keys[21] = keyA;
  keys[22] = keyB;
  float rxA, ryA, gxA, gyA, rxB, ryB, gxB, gyB, rxC, ryC, gxC, gyC;
  ConvertRawPos(p.xA, p.yA, m_view, &rxA, &ryA, &gxA, &gyA);
  ConvertRawPos(p.xB, p.yB, m_view, &rxB, &ryB, &gxB, &gyB);
  ConvertRawPos(m_cx, m_cy, m_view, &rxC, &ryC, &gxC, &gyC);
  // Each point gives ConvertRawPos's room pair, then the raw pair, then the gui pair, matching the
  // key order. A missing touch's device id is -1.
  const double values[23] = {
      static_cast<double>(m_id),
      p.a != nullptr ? p.a->m_device : -1.0,
      p.b != nullptr ? p.b->m_device : -1.0,
      rxA, ryA, p.xA, p.yA, gxA, gyA,
      rxB, ryB, p.xB, p.yB, gxB, gyB,
      rxC, ryC, m_cx, m_cy, gxC, gyC,
      a, b,
  };
  return Gesture_MakeMap(keys, values, 23);
}

// Every event is raised on the instance list captured by Begin, so later events reach the same
// instances even if the touches move elsewhere.
void CTwoFingerGesture::Raise(int type, int map) { QueueGestureEvent(type, map, m_instances); }

void CTwoFingerGesture::Begin(const Pair& p, std::initializer_list<int> types) {
  // The centre is the raw midpoint at the first update; it stays fixed and serves as both the
  // map's midpoint and its pivot.
  m_cx = (p.xA + p.xB) * 0.5f;
  m_cy = (p.yA + p.yB) * 0.5f;
  bool merge = false;
  // The first type rebuilds the list (merge false) and the rest merge into it, so an instance
  // listening for several types appears once.
  for (int type : types) {
    GetInstanceListWithEventType(ev_gesture, type, m_cx, m_cy, &m_instances, merge);
    merge = true;
  }
  // The clamp keeps the float-to-int conversion in range for extreme positions.
  m_view = GR_Window_Views_Get_ID(static_cast<int>(std::clamp(m_cx, -1e9f, 1e9f)),
                                  static_cast<int>(std::clamp(m_cy, -1e9f, 1e9f)));
}

// ---- Detectors ------------------------------------------------------------------------------------

void TestForNewPinches(int64_t now) {
  // Thresholds become cosines so they can be compared directly with dot products of unit vectors,
  // with no acos. The trigger is squared so squared lengths need no root.
  const float cosT = std::cos(g_GesturePinchPointAngleTowardsThreshold * kDegToRad);
  const float cosA = std::cos(g_GesturePinchPointAngleAwayThreshold * kDegToRad);
  const float cosV = std::cos(g_GesturePinchVelAngleAwayThreshold * kDegToRad);
  const float trigger2 = g_GesturePinchTriggerDistance * g_GesturePinchTriggerDistance;
  ForFreePairs(eGesture_Pinch, [&](const CTouchAction& a, const CTouchAction& b) {
    const STouchRecord& la = LatestOf(a);
    const STouchRecord& lb = LatestOf(b);
    // Each touch's motion runs from its start record to its latest record, in xin/yin units.
    const float mAx = la.xin - a.m_start.xin, mAy = la.yin - a.m_start.yin;
    const float mBx = lb.xin - b.m_start.xin, mBy = lb.yin - b.m_start.yin;
    const float lA2 = mAx * mAx + mAy * mAy, lB2 = mBx * mBx + mBy * mBy;
    if (!(lA2 > trigger2 || lB2 > trigger2)) return;
    const float lA = std::sqrt(lA2), lB = std::sqrt(lB2);
    // n is the unit vector from A to B. Coincident touches give a zero vector, so fA and fB are 0.
    float nx = lb.xin - la.xin, ny = lb.yin - la.yin;
    const float nl = std::sqrt(nx * nx + ny * ny);
    nx = nl > 0.0f ? nx / nl : 0.0f;
    ny = nl > 0.0f ? ny / nl : 0.0f;
    const float uAx = lA > 0.0f ? mAx / lA : 0.0f, uAy = lA > 0.0f ? mAy / lA : 0.0f;
    const float uBx = lB > 0.0f ? mBx / lB : 0.0f, uBy = lB > 0.0f ? mBy / lB : 0.0f;
    const float fA = nx * uAx + ny * uAy;     // A moving towards B is positive
    const float fB = -(nx * uBx + ny * uBy);  // B moving towards A is positive
    // A direction counts when it lies within angle T of the other touch or within angle A of
    // straight away. For example, with T = 30° (cosine 0.866), a touch moving 20° off the line
    // towards the other has f ≈ 0.94 and counts.
    auto pinching = [&](float f) { return f > cosT || f < -cosA; };
    bool qualifies;
    if (lA < 0.001f || lB < 0.001f) {
      // One touch stayed put: the other's direction alone decides.
      qualifies = pinching(lB < 0.001f ? fA : fB);
    } else {
      // Both touches moved, so their directions must also be nearly opposite: the dot product must
      // be below -cos V.
      qualifies = uAx * uBx + uAy * uBy < -cosV && (pinching(fA) || pinching(fB));
    }
    if (qualifies) Gesture_Add<CGesturePinch>(now, a.m_uid, b.m_uid);
  });
}

void TestForNewRotates(int64_t now) {
  const float trigger = g_GestureRotateTriggerAngle * kDegToRad;
  const int64_t windowStart = now - g_GestureRotateTriggerTime;
  ForFreePairs(eGesture_Rotate, [&](const CTouchAction& a, const CTouchAction& b) {
    // Walk back through both histories in time order, summing the turn of the line between them
    // while it keeps one direction.
    int ia = a.Latest(), ib = b.Latest();
    // acc holds the summed turn and remembered the last angle seen; the first usable angle only
    // seeds remembered.
    float acc = 0.0f, remembered = 0.0f;
    int64_t earliest = now;
    bool first = true;
    for (;;) {
      const STouchRecord& ra = a.m_history[ia];
      const STouchRecord& rb = b.m_history[ib];
      const int64_t older = std::min(ra.time, rb.time);
      // The walk stops once both records predate the trigger window.
      if (ra.time < windowStart && rb.time < windowStart) {
        earliest = older;
        break;
      }
      // Records at the same raw position give no line, so they neither add turn nor update
      // remembered.
      if (ra.x != rb.x || ra.y != rb.y) {
        const float angle = LineAngle(ra.xin, ra.yin, rb.xin, rb.yin);
        if (first) {
          first = false;
        } else {
          const float sum = acc + AngleStep(remembered, angle);
          // The product is negative only when the sum has crossed zero, meaning the turn reversed;
          // an acc of 0 never stops the walk.
          if (acc * sum < 0.0f) {
            earliest = older;
            break;
          }
          acc = sum;
        }
        remembered = angle;
      }
      const int olderA = a.Older(ia), olderB = b.Older(ib);
      // Running out of either history also ends the walk.
      if (olderA < 0 || olderB < 0) {
        earliest = older;
        break;
      }
      // The newer record steps back, or both step back when their times are equal, so the two
      // histories merge in time order.
      if (ra.time >= rb.time) ia = olderA;
      if (rb.time >= ra.time) ib = olderB;
    }
    // The gesture fires only if the summed turn exceeds the trigger and the turn held one
    // direction back to the window start. A reversal stopping the walk inside the window leaves
    // earliest after windowStart.
    if (std::fabs(acc) > trigger && earliest <= windowStart) Gesture_Add<CGestureRotate>(now, a.m_uid, b.m_uid);
  });
}

void AddMultiFingerGestures(int64_t now) {
  TestForNewPinches(now);
  TestForNewRotates(now);
}

// ---- Gestures -------------------------------------------------------------------------------------

namespace {

// Whether the touch's latest raw position differs from the record before it.
bool Moved(const CTouchAction* touch) {
  if (touch == nullptr) return false;
  const int latest = touch->Latest();
  const int previous = touch->Older(latest);
  if (latest < 0 || previous < 0) return false;
  const STouchRecord& r = touch->m_history[latest];
  const STouchRecord& p = touch->m_history[previous];
  return r.x != p.x || r.y != p.y;
}

}  // namespace

void CGesturePinch::Update(int64_t) {
  const Pair p = Touches();
  // Distances divide each axis by its own DPI, so X and Y count equally even when their DPI values
  // differ.
  const float dpiX = Gesture_DPIX(), dpiY = Gesture_DPIY();
  auto distance = [&] {
    const float dx = (p.xB - p.xA) / dpiX, dy = (p.yB - p.yA) / dpiY;
    return std::sqrt(dx * dx + dy * dy);
  };
  // The state runs from 0 (not yet begun) to 1 (running) to -1 (finished); a finished gesture does
  // nothing more.
  if (m_state == 0) {
    Begin(p, {eGestureEvent_PinchIn, eGestureEvent_PinchOut, eGestureEvent_PinchStart, eGestureEvent_PinchEnd});
    m_startDistance = m_previousDistance = distance();
    Raise(eGestureEvent_PinchStart, GenerateMap(p, "midpoint", "relativescale", 1.0, "absolutescale", 1.0));
    m_state = 1;
    return;
  }
  if (m_state != 1) return;
  if (p.ended) {
    Raise(eGestureEvent_PinchEnd, GenerateMap(p, "midpoint", "relativescale", 1.0, "absolutescale", 1.0));
    m_state = -1;
    return;
  }
  // No event is raised unless either touch's latest raw position changed.
  if (!Moved(p.a) && !Moved(p.b)) return;
  const float d = distance();
  // For example, a start distance of 1.0, a previous distance of 1.2 and a current distance of 1.5
  // give absolute 1.5 and relative 1.25, which raises PinchOut.
  const float absolute = m_startDistance > 0.0f ? d / m_startDistance : 1.0f;
  // A zero previous distance gives no ratio, and the method returns without raising an event.
  if (m_previousDistance <= 0.0f) return;
  const float relative = d / m_previousDistance;
  m_previousDistance = d;
  if (relative == 1.0f) return;
  Raise(relative > 1.0f ? eGestureEvent_PinchOut : eGestureEvent_PinchIn,
        GenerateMap(p, "midpoint", "relativescale", relative, "absolutescale", absolute));
}

void CGestureRotate::Update(int64_t) {
  const Pair p = Touches();
  // Coinciding raw positions give no line, so the angles are not touched.
  const bool coincide = p.xA == p.xB && p.yA == p.yB;
  if (m_state == 0) {
    Begin(p, {eGestureEvent_Rotating, eGestureEvent_RotateStart, eGestureEvent_RotateEnd});
    if (!coincide) m_startAngle = m_previousAngle = LineAngle(p.inXA, p.inYA, p.inXB, p.inYB);
    Raise(eGestureEvent_RotateStart, GenerateMap(p, "pivot", "relativeangle", 0.0, "absoluteangle", 0.0));
    m_state = 1;
    return;
  }
  if (m_state != 1) return;
  if (p.ended) {
    // The end event reports relative 0 and the whole turn in degrees.
    Raise(eGestureEvent_RotateEnd,
          GenerateMap(p, "pivot", "relativeangle", 0.0, "absoluteangle", m_accumulated * kRadToDeg));
    m_state = -1;
    return;
  }
  if (coincide) return;
  const float angle = LineAngle(p.inXA, p.inYA, p.inXB, p.inYB);
  if (angle == m_previousAngle) return;
  // The short-way step handles wrap-around. For example, a previous angle of 350° and a current
  // angle of 10° give relative 20° and raise absolute by 20°.
  const float step = AngleStep(m_previousAngle, angle);
  m_accumulated += step;
  m_previousAngle = angle;
  Raise(eGestureEvent_Rotating,
        GenerateMap(p, "pivot", "relativeangle", step * kRadToDeg, "absoluteangle", m_accumulated * kRadToDeg));
}
