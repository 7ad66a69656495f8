// Touch tracking and gesture recognition. Every pointer device whose button 1 is held is a touch
// with a short timed history; recognisers follow the touches and queue gesture events (event type
// 13) through GestureEvents.h: one touch gives taps, double taps, drags and flicks, two touches
// pinches and rotates (GestureTwoFinger.cpp). The pass (RunGesturePass) runs at the start of the
// step's mouse stage, only for games with gesture handlers.
//
// Units: positions are raw window pixels (GetRawMouseX/Y), distances inches (pixels divided by the
// display's dots per inch), times microseconds of the runner clock, angles radians inside and
// degrees in events. Main thread only.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

// Tuning values, set by the gesture built-ins; they keep their values across rooms.
extern int64_t g_GestureDragTriggerTime;             // µs a touch may stay still before it drags
extern float g_GestureDragTriggerDistance;           // inches of movement in one step that drag
extern float g_GestureFlickTriggerSpeed;             // inches per second at release for a flick
extern int64_t g_GestureDoubleTapTriggerTime;        // µs between taps of one series
extern float g_GestureDoubleTapTriggerDistance;      // inches between taps of one series
extern float g_GesturePinchTriggerDistance;          // inches a touch moves before a pinch
extern float g_GesturePinchPointAngleTowardsThreshold;  // degrees
extern float g_GesturePinchPointAngleAwayThreshold;     // degrees
extern float g_GesturePinchVelAngleAwayThreshold;       // degrees between opposite movements
extern int64_t g_GestureRotateTriggerTime;           // µs over which a turn is measured
extern float g_GestureRotateTriggerAngle;            // degrees of turn that start a rotate
extern bool g_GestureUseTapCount;                    // taps count up through a series

// The clock and the display's dots per inch the recognisers read: the runner's (Timing_Time,
// GetDPIX, GetDPIY) unless a test sets its own; null restores them. Dots per inch below 1 count as
// 1, so a display that reports 0 cannot make every distance infinite.
struct GestureEnvironment {
  int64_t (*now)();
  float (*dpiX)();
  float (*dpiY)();
};
void Gesture_SetEnvironment(const GestureEnvironment* environment);
float Gesture_DPIX();
float Gesture_DPIY();

struct STouchRecord {
  int64_t time;
  int32_t x, y;    // raw pixels
  float xin, yin;  // inches
};

// One touching device. The history is a ring: valid records run from tail up to head (exclusive),
// so at most 63 of the 64 slots are valid and the 64th record pushes out the oldest.
class CTouchAction {
 public:
  static constexpr int kHistory = 64;
  void AddRecord(int64_t now, int x, int y);
  // The newest record's slot, -1 when the history is empty; the slot before a slot, -1 when that
  // slot holds the oldest record.
  int Latest() const { return m_head == m_tail ? -1 : (m_head + kHistory - 1) % kHistory; }
  int Older(int slot) const { return slot == m_tail ? -1 : (slot + kHistory - 1) % kHistory; }
  int Count() const { return (m_head - m_tail + kHistory) % kHistory; }

  int32_t m_device = 0;
  int32_t m_uid = 0;
  STouchRecord m_start{};
  STouchRecord m_history[kHistory]{};
  int32_t m_head = 0;
  int32_t m_tail = 0;
  bool m_ended = false;
};

enum EGestureKind { eGesture_Unknown, eGesture_Tap, eGesture_DoubleTap, eGesture_Drag, eGesture_Pinch, eGesture_Rotate };

// Gesture event types: the event subtype of the local form; the global form adds 64.
enum EGestureEvent {
  eGestureEvent_Tap, eGestureEvent_DoubleTap, eGestureEvent_DragStart, eGestureEvent_Dragging,
  eGestureEvent_DragEnd, eGestureEvent_Flick, eGestureEvent_PinchStart, eGestureEvent_PinchIn,
  eGestureEvent_PinchOut, eGestureEvent_PinchEnd, eGestureEvent_RotateStart, eGestureEvent_Rotating,
  eGestureEvent_RotateEnd,
};

// Base of every recogniser. State 0 when created, -1 when finished: the pass destroys finished
// gestures after performing the step's events.
class CGesture {
 public:
  CGesture(int kind, int64_t now);
  virtual ~CGesture() = default;
  virtual void Update(int64_t now) = 0;
  virtual bool IsUsingTouch(int device) const = 0;
  virtual bool IsUsingTouchUID(int uid) const = 0;
  virtual int NumUsedTouches() const = 0;

  int32_t m_id;
  int32_t m_kind;
  std::vector<int32_t> m_instances;  // ids of the instances the gesture's events go to
  int32_t m_state = 0;
  int64_t m_startTime;
  int64_t m_lastUpdate;
};

class CSingleFingerGesture : public CGesture {
 public:
  CSingleFingerGesture(int kind, int64_t now, int device, int x, int y, int startX, int startY);
  bool IsUsingTouch(int device) const override { return device == m_device; }
  bool IsUsingTouchUID(int) const override { return false; }
  int NumUsedTouches() const override { return 1; }
  // While button 1 is held: the position moves on and the view under it is noted once.
  virtual void CommonUpdate(int64_t now);
  // A new map of the event at (x, y) moved from (px, py); returns its handle.
  virtual int GenerateMap(int x, int y, int px, int py, int64_t now);

  int32_t m_device;
  int32_t m_view = -1;
  int32_t m_x, m_y;            // current
  int32_t m_px = 0, m_py = 0;  // previous
  int32_t m_sx, m_sy;          // start
  int32_t m_dx = 0, m_dy = 0;  // movement in the last step
  int32_t m_tapCount = 0;

 protected:
  bool Held() const;
  bool HeldStill(int64_t now) const;
  // Raises the event at (x, y) moved from the previous position, with an optional extra entry;
  // rebuilds the instance list there first unless keepList.
  void Raise(int type, int x, int y, int px, int py, const char* extraKey, double extra, bool keepList);
  void Finish() { m_state = -1; }
};

class CGestureUnknown final : public CSingleFingerGesture {
 public:
  using CSingleFingerGesture::CSingleFingerGesture;
  void Update(int64_t now) override;
};
class CGestureTap final : public CSingleFingerGesture {
 public:
  using CSingleFingerGesture::CSingleFingerGesture;
  void Update(int64_t now) override;
};
class CGestureDoubleTap final : public CSingleFingerGesture {
 public:
  using CSingleFingerGesture::CSingleFingerGesture;
  void Update(int64_t now) override;
};
class CGestureDrag final : public CSingleFingerGesture {
 public:
  using CSingleFingerGesture::CSingleFingerGesture;
  void Update(int64_t now) override;
};

// Two-touch recognisers follow touches by uid; touch A is the one earlier in the touch list.
class CTwoFingerGesture : public CGesture {
 public:
  CTwoFingerGesture(int kind, int64_t now, int uidA, int uidB);
  bool IsUsingTouch(int device) const override;
  bool IsUsingTouchUID(int uid) const override { return uid == m_uidA || uid == m_uidB; }
  int NumUsedTouches() const override { return 2; }

  int32_t m_uidA, m_uidB;
  float m_cx = 0.0f, m_cy = 0.0f;  // midpoint or pivot fixed at the start, raw pixels
  int32_t m_view = -1;

 protected:
  struct Pair;
  Pair Touches() const;
  // A new map with the two touches' entries, then the centre's, then the two named values.
  int GenerateMap(const Pair& pair, const char* centre, const char* keyA, double a, const char* keyB, double b);
  void Raise(int type, int map);
  // The first update: the centre between the touches is fixed, the instance list built there for
  // the first type and merged with the others, and the view under it noted.
  void Begin(const Pair& pair, std::initializer_list<int> types);
};

class CGesturePinch final : public CTwoFingerGesture {
 public:
  CGesturePinch(int64_t now, int uidA, int uidB) : CTwoFingerGesture(eGesture_Pinch, now, uidA, uidB) {}
  void Update(int64_t now) override;
  float m_startDistance = 0.0f, m_previousDistance = 0.0f;  // inches
};

class CGestureRotate final : public CTwoFingerGesture {
 public:
  CGestureRotate(int64_t now, int uidA, int uidB) : CTwoFingerGesture(eGesture_Rotate, now, uidA, uidB) {}
  void Update(int64_t now) override;
  float m_startAngle = 0.0f, m_previousAngle = 0.0f, m_accumulated = 0.0f;  // radians
};

// The touches and the gestures, each in creation order.
extern std::vector<std::unique_ptr<CTouchAction>> g_TouchActions;
extern std::vector<std::unique_ptr<CGesture>> g_Gestures;
extern int32_t g_TouchUID;
extern int32_t g_GestureID;

// Appends a gesture to the list (it is updated in the same pass when the walk has not passed it).
template <typename T, typename... Args>
T* Gesture_Add(Args... args) {
  g_Gestures.push_back(std::make_unique<T>(args...));
  return static_cast<T*>(g_Gestures.back().get());
}

// The pass: drops the previous step's events, updates touches and gestures, performs the events,
// removes finished gestures, then starts new ones.
void RunGesturePass();
void UpdateTouchActions(int64_t now);
void AddSingleFingerGestures(int64_t now);
void TestForNewPinches(int64_t now);
void TestForNewRotates(int64_t now);
void AddMultiFingerGestures(int64_t now);

// The first touch of the device (of that uid unless uid is -1); IsTouchDown counts live touches.
CTouchAction* GetTouchAction(int device, int uid);
bool IsTouchDown(int device, int uid);
CTouchAction* GetTouchActionFromUID(int uid);

float ConvertXDPI(float x);
float ConvertYDPI(float y);
float CalcDistInches(float dx, float dy);
void CalcVelocity(float x0, float y0, float x1, float y1, float dt, float* vx, float* vy);
// The room position of a raw position (through the view when it is not -1, else through the view
// under the point) and its GUI position.
void ConvertRawPos(float x, float y, int view, float* roomX, float* roomY, float* guiX, float* guiY);
// A map of real entries, made under the data-structure lock; returns its handle.
int Gesture_MakeMap(const char* const* keys, const double* values, int count);
