// Touches and gestures: the one-touch recognisers (taps, double taps, drags, flicks), pinches and
// rotates, the dispatch of gesture events to local and global handlers, and the gesture built-ins.
// The clock and the display's dots per inch are the test's (100 dots per inch: 10 pixels are 0.1
// inch); pointer devices are driven through the step's input state, as the view and playback do.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/Function.h"
#include "core/RuntimeMode.h"
#include "core/WorldConstants.h"
#include "data/DS_Map.h"
#include "data/DS_Tables.h"
#include "platform/Function_Interaction.h"
#include "platform/Gesture.h"
#include "platform/GestureEvents.h"
#include "run/EventData.h"
#include "run/InputState.h"
#include "run/StepInput.h"
#include "support/BuiltinCall.h"
#include "support/InstanceFixture.h"

namespace {

// Test clock in microseconds: Step adds ms * 1000 to it, and gesture code reads time only through
// kTestEnvironment, so every timing below is exact and independent of the real clock.
int64_t g_now = 0;
// Has static lifetime because SetUp passes its address to Gesture_SetEnvironment and TearDown
// replaces it with nullptr; the first callback is the clock and the other two supply the dots per
// inch.
const GestureEnvironment kTestEnvironment = {[] { return g_now; }, [] { return 100.0f; }, [] { return 100.0f; }};

// Reads a numeric entry of a DS map under the DS mutex; a missing map or key gives NaN, which
// compares unequal to every number, so an EXPECT_EQ on an absent key fails instead of passing on a
// default.
double MapReal(int map, const char* key) {
  DS_AutoMutex lock;
  CDS_Map* m = DS_GetMap(map);
  if (m == nullptr) return NAN;
  RValue k = builtin_call::Str(key);
  MapStore* entry = m->Find(&k);
  // The temporary key string is freed once Find has used it, whether or not an entry was found.
  FREE_RValue(&k);
  return entry != nullptr ? entry->m_value.val : NAN;
}

// What a handler saw: the event subtype, the instance and a value of the event's map.
struct Seen {
  int subtype;
  int id;
  // Read from the generic event data map at the moment the handler runs; NaN if that map or its
  // tapcount entry is missing, which makes the defaulted comparison fail.
  double tapcount;
  bool operator==(const Seen&) const = default;
};
// Every handler call appends here in call order; SetUp clears it and the dispatch tests clear it
// for each case.
std::vector<Seen> g_seen;
// Each subtype gets its own instantiation, so one plain function pointer passed to AddEvent still
// records which subtype it was registered for.
template <int Subtype>
void Record(CInstance* self, CInstance*) {
  // g_Generic_EventData must name the event's map while the handler runs; the dispatch test checks
  // that it is back to -1 afterwards.
  g_seen.push_back({Subtype, self->i_id, MapReal(g_Generic_EventData, "tapcount")});
}

// Puts back the tuning globals that tests change directly or through the built-ins; the times are
// microseconds, as 160000 matches the 160 ms drag delay that the drag test crosses at 170 ms.
void ResetTuning() {
  g_GestureUseTapCount = true;
  g_GestureDragTriggerTime = 160000;
  g_GestureDoubleTapTriggerTime = 100000;
  g_GesturePinchPointAngleAwayThreshold = 45;
  g_GestureRotateTriggerTime = 160000;
}

// Checks the live gesture list rather than queued events, since a pinch or rotate exists at the
// end of the pass that made it but its start event appears only in the next pass.
bool HasGesture(int kind) {
  return std::any_of(g_Gestures.begin(), g_Gestures.end(), [kind](const auto& g) { return g->m_kind == kind; });
}

class Gestures : public InstanceFixture {
 protected:
  void SetUp() override {
    InstanceFixture::SetUp();
    // Each test's clock starts at one second; the environment is installed before CleanGestures,
    // and every mouse device is released so no press leaks in from an earlier test.
    g_now = 1000000;
    Gesture_SetEnvironment(&kTestEnvironment);
    CleanGestures();
    for (int d = 0; d < IO_MOUSE_DEVICES; ++d) Release(d);
    g_seen.clear();
  }
  void TearDown() override {
    // Mirrors SetUp: gestures are cleaned while the test environment is still installed, and the
    // tuning is reset before the environment is removed.
    CleanGestures();
    for (int d = 0; d < IO_MOUSE_DEVICES; ++d) Release(d);
    ResetTuning();
    Gesture_SetEnvironment(nullptr);
    InstanceFixture::TearDown();
  }

  static void Press(int device, int x, int y) {
    // Holds button 0 of the device at a position; calling it again while held moves the pointer,
    // which is how the tests drag, pinch and rotate.
    _IO_ButtonDown[device][0] = true;
    g_MousePosX[device] = x;
    g_MousePosY[device] = y;
  }
  // Only the button state changes; the last position stays, so the release is seen where the touch
  // last was.
  static void Release(int device) { _IO_ButtonDown[device][0] = false; }

  // One gesture pass ms milliseconds after the last; the types of the events it queued.
  static std::vector<int> Step(int ms = 16) {
    g_now += ms * 1000;
    // RunGesturePass queues this pass's events and GestureEvents lists only those, so each Step
    // result holds just the new events.
    RunGesturePass();
    std::vector<int> types;
    for (const CGestureEvent* e : GestureEvents()) types.push_back(e->m_type);
    return types;
  }
  // at throws on a missing index, so reading a value from an event that was not queued fails the
  // test rather than reading past the list.
  static double Value(size_t event, const char* key) { return MapReal(GestureEvents().at(event)->m_map, key); }
  // The events of this pass at or above a type (the two-touch ones start at 6).
  static std::vector<int> From(int first) {
    std::vector<int> types;
    for (const CGestureEvent* e : GestureEvents())
      if (e->m_type >= first) types.push_back(e->m_type);
    return types;
  }
  static const CGestureEvent* Last(int type) {
    // Returns the latest event of the type in this pass, or nullptr if there is none.
    const CGestureEvent* found = nullptr;
    for (const CGestureEvent* e : GestureEvents())
      if (e->m_type == type) found = e;
    return found;
  }
};

using V = std::vector<int>;
constexpr int kTap = eGestureEvent_Tap, kDoubleTap = eGestureEvent_DoubleTap, kDragStart = eGestureEvent_DragStart,
              kDragging = eGestureEvent_Dragging, kDragEnd = eGestureEvent_DragEnd, kFlick = eGestureEvent_Flick;

TEST_F(Gestures, ClicksCountUpThroughASeriesAndTheSecondIsADoubleTap) {
  Press(0, 50, 50);
  // Held 16 and then 32 ms, well short of the 160 ms drag delay, so nothing is queued while the
  // button is down.
  EXPECT_EQ(V{}, Step());
  EXPECT_EQ(V{}, Step());
  Release(0);
  ASSERT_EQ(V{kTap}, Step());  // in the step of the release
  EXPECT_EQ(1.0, Value(0, "tapcount"));
  EXPECT_EQ(50.0, Value(0, "rawposX"));
  Press(0, 52, 50);  // within 0.1 inch and 100 ms
  EXPECT_EQ(V{}, Step(30));
  Release(0);
  // The second release in the series queues the tap and the double tap together, and the tap
  // already carries tapcount 2.
  ASSERT_EQ((V{kTap, kDoubleTap}), Step());
  EXPECT_EQ(2.0, Value(0, "tapcount"));
  EXPECT_EQ(20, DS_GetMap(GestureEvents()[1]->m_map)->Size());  // the one-touch map's entries
  // 200 ms without input passes the 100 ms double tap time and ends the series without queuing
  // anything.
  EXPECT_EQ(V{}, Step(200));
  // The series is over: a new click starts at one again.
  Press(0, 52, 50);
  Step();
  Release(0);
  ASSERT_EQ(V{kTap}, Step());
  EXPECT_EQ(1.0, Value(0, "tapcount"));
}

TEST_F(Gestures, WithoutTapCountAClickWaitsForTheDoubleTapTime) {
  g_GestureUseTapCount = false;
  Press(0, 50, 50);
  Step();
  Release(0);
  EXPECT_EQ(V{}, Step());
  // 60 ms after the release is still inside the 100 ms double tap time, so the tap is held back.
  EXPECT_EQ(V{}, Step(60));
  ASSERT_EQ(V{kTap}, Step(50));  // 110 ms after the release
  EXPECT_EQ(1.0, Value(0, "tapcount"));
  // A second click in time is a double tap and no tap.
  Press(0, 50, 50);
  Step();
  Release(0);
  Step();
  // This press is 20 ms after the release seen in the previous pass and 1 pixel away, inside both
  // double tap limits.
  Press(0, 51, 50);
  EXPECT_EQ(V{}, Step(20));
  Release(0);
  EXPECT_EQ(V{kDoubleTap}, Step());
}

TEST_F(Gestures, HoldingStillStartsADragThatDraggingFollowsOnlyWhenItMoves) {
  Press(0, 50, 50);
  Step();
  // The press was seen 100 ms ago in the previous pass, below the 160 ms drag time.
  EXPECT_EQ(V{}, Step(100));
  ASSERT_EQ(V{kDragStart}, Step(70));  // 170 ms after the press
  EXPECT_EQ(50.0, Value(0, "rawposX"));
  // Holding still after the drag starts queues nothing; Dragging needs movement.
  EXPECT_EQ(V{}, Step());
  Press(0, 60, 50);
  ASSERT_EQ(V{kDragging}, Step());
  // rawdiffX is the 10 pixel move since the last pass, while rawstartposX stays at the press
  // position.
  EXPECT_EQ(10.0, Value(0, "rawdiffX"));
  EXPECT_EQ(50.0, Value(0, "rawstartposX"));
}

TEST_F(Gestures, AFastReleaseIsAFlickAndASlowOneIsNot) {
  for (const bool fast : {true, false}) {
    SCOPED_TRACE(fast);
    // Clears the previous case's touches so this press starts a fresh touch instead of joining the
    // ended one.
    CleanGestures();
    Press(0, 50, 50);
    Step();
    Press(0, 80, 50);  // moved 0.3 inch: a drag at once
    ASSERT_EQ(V{kDragStart}, Step());
    Press(0, fast ? 130 : 81, 50);  // 3.1 or 0.06 inches a second over the next step
    Step();
    Release(0);
    const V events = Step();
    // DragEnd is queued either way; the flick follows it only for the fast release, and the first
    // event's isflick entry tells the two apart.
    ASSERT_EQ(fast ? (V{kDragEnd, kFlick}) : V{kDragEnd}, events);
    EXPECT_EQ(fast ? 1.0 : 0.0, Value(0, "isflick"));
  }
}

TEST_F(Gestures, ATouchKeepsItsLast63Records) {
  Press(3, 10, 10);
  // Seventy passes of 16 ms with the touch held, seven more than the history keeps.
  for (int i = 0; i < 70; ++i) Step();
  ASSERT_EQ(1u, g_TouchActions.size());
  const CTouchAction& touch = *g_TouchActions[0];
  EXPECT_EQ(3, touch.m_device);
  EXPECT_EQ(63, touch.Count());
  // The history is a ring: Latest is the newest slot and m_tail the oldest kept, 62 passes of
  // 16000 microseconds earlier.
  EXPECT_EQ(g_now, touch.m_history[touch.Latest()].time);
  EXPECT_EQ(g_now - 62 * 16000, touch.m_history[touch.m_tail].time);
  // m_start keeps the record from the first of the 70 passes, 69 passes back, after the ring has
  // dropped it.
  EXPECT_EQ(g_now - 69 * 16000, touch.m_start.time);
  // Released, it stays one pass, ended, then goes.
  Release(3);
  Step();
  ASSERT_EQ(1u, g_TouchActions.size());
  EXPECT_TRUE(g_TouchActions[0]->m_ended);
  Step();
  EXPECT_TRUE(g_TouchActions.empty());
}

// ---- Two touches ----------------------------------------------------------------------------------

constexpr int kPinchStart = eGestureEvent_PinchStart, kPinchIn = eGestureEvent_PinchIn,
              kPinchOut = eGestureEvent_PinchOut, kPinchEnd = eGestureEvent_PinchEnd,
              kRotateStart = eGestureEvent_RotateStart, kRotating = eGestureEvent_Rotating,
              kRotateEnd = eGestureEvent_RotateEnd;

TEST_F(Gestures, ATouchMovingStraightAtAStillOneStartsAPinchAndSidewaysDoesNot) {
  // dx -5 moves touch 1 straight along the line toward touch 0 at x 100; dy 5 moves it across that
  // line.
  const struct {
    int dx, dy;
    bool pinch;
  } cases[] = {{-5, 0, true}, {0, 5, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dx);
    CleanGestures();
    Press(0, 100, 100);
    Press(1, 300, 100);
    Step();
    for (int i = 1; i <= 4; ++i) {  // 20 pixels, 0.2 inch
      Press(1, 300 + c.dx * i, 100 + c.dy * i);
      Step();
    }
    EXPECT_EQ(c.pinch, HasGesture(eGesture_Pinch));
    Release(0);
    Release(1);
    // Both released touches end in this pass, and CleanGestures at the next case's start removes
    // what is left.
    Step();
  }
}

TEST_F(Gestures, TouchesMovingTheSameWayDoNotPinch) {
  Press(0, 100, 100);
  Press(1, 300, 100);
  Step();
  // Both touches move 5 pixels right each pass, so their distance stays 200 pixels and neither
  // moves toward or away from the other.
  for (int i = 1; i <= 6; ++i) {
    Press(0, 100 + 5 * i, 100);
    Press(1, 300 + 5 * i, 100);
    Step();
  }
  EXPECT_FALSE(HasGesture(eGesture_Pinch));
}

TEST_F(Gestures, APinchApartScalesOutAndEndsWhenATouchIsReleased) {
  Press(0, 100, 100);
  Press(1, 200, 100);
  Step();
  Press(0, 92, 100);
  Press(1, 208, 100);  // each 0.08 inch away: not yet more than the trigger
  Step();
  Press(0, 80, 100);
  Press(1, 220, 100);
  Step();
  ASSERT_TRUE(HasGesture(eGesture_Pinch));  // made at the end of this pass
  // The comma expression runs the pass, then keeps only events at or above PinchStart, dropping
  // one-touch events such as drags queued for the same touches.
  ASSERT_EQ(V{kPinchStart}, (Step(), From(kPinchStart)));
  const CGestureEvent* start = Last(kPinchStart);
  EXPECT_EQ(23, DS_GetMap(start->m_map)->Size());
  // The midpoint of touches at 80 and 220 is 150, and the scale measured against the start
  // distance of 140 is 1 when the pinch starts.
  EXPECT_EQ(150.0, MapReal(start->m_map, "rawmidpointX"));
  EXPECT_EQ(1.0, MapReal(start->m_map, "absolutescale"));
  Press(0, 70, 100);
  Press(1, 230, 100);
  ASSERT_EQ(V{kPinchOut}, (Step(), From(kPinchStart)));
  const CGestureEvent* out = Last(kPinchOut);
  // The touches are now 160 apart against 140 at the previous pass and at the pinch's start, so
  // both the step's scale and the total scale are 160 / 140.
  EXPECT_NEAR(160.0 / 140.0, MapReal(out->m_map, "relativescale"), 1e-5);
  EXPECT_NEAR(160.0 / 140.0, MapReal(out->m_map, "absolutescale"), 1e-5);
  Press(1, 210, 100);
  // Touch 1 moves back to 210, so the distance is 140 again: a step scale of 140 / 160, below 1,
  // gives PinchIn.
  ASSERT_EQ(V{kPinchIn}, (Step(), From(kPinchStart)));
  EXPECT_NEAR(140.0 / 160.0, MapReal(Last(kPinchIn)->m_map, "relativescale"), 1e-5);
  Release(1);
  ASSERT_EQ(V{kPinchEnd}, (Step(), From(kPinchStart)));
  EXPECT_EQ(1.0, MapReal(Last(kPinchEnd)->m_map, "touch2"));
  // Once the pinch has ended, the still-held touch 0 queues no further two-touch events.
  EXPECT_EQ(V{}, (Step(), From(kPinchStart)));
}

// Touch 1 circles touch 0 (at 500, 500) at 400 pixels; angle 0 is straight down the window and
// the line's angle grows with the pointer's.
void Orbit(double degrees) {
  // Degrees to radians; positions are rounded to whole pixels, so the turn seen between passes is
  // only close to the requested one.
  const double r = degrees * 3.14159265358979 / 180.0;
  _IO_ButtonDown[1][0] = true;
  // At 30 degrees, for example, touch 1 is at x 700 and y 846.
  g_MousePosX[1] = static_cast<int>(std::lround(500 + 400 * std::sin(r)));
  g_MousePosY[1] = static_cast<int>(std::lround(500 + 400 * std::cos(r)));
}

TEST_F(Gestures, ASteadyTurnOfTheLastWindowStartsARotateAndAReversingOneDoesNot) {
  // steady turns 2 degrees in each of 11 passes, 176 ms; reversing turns back by the same amounts,
  // so the window's net turn is small; too young has only 9 passes, 144 ms.
  const struct {
    const char* name;
    std::vector<double> turn;  // degrees of each 16 ms step's turn
    bool rotate;
  } cases[] = {
      {"steady", {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 0}, true},
      {"reversing", {2, 2, 2, 2, 2, -2, -2, -2, -2, -2, 0}, false},
      {"too young", {3, 3, 3, 3, 3, 3, 3, 3, 3}, false},  // the touches never reach 160 ms
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CleanGestures();
    Press(0, 500, 500);
    double angle = 30;
    Orbit(angle);
    Step();
    bool started = false;
    for (double turn : c.turn) {
      angle += turn;
      Orbit(angle);
      Step();
      // Accumulated so a rotate that started and then ended within the loop still counts.
      started = started || HasGesture(eGesture_Rotate);
    }
    EXPECT_EQ(c.rotate, started);
    Release(0);
    Release(1);
    // Two passes: released touches are kept one pass as ended and then removed, as the history
    // test shows.
    Step();
    Step();
  }
}

TEST_F(Gestures, ARotateAcrossAngleZeroStepsSmallAndEndsWithTheTotalTurn) {
  Press(0, 500, 500);
  double angle = 40;
  Orbit(angle);
  Step();
  // Turns down 2 degrees a pass from 40 until this pass's two-touch events are exactly
  // RotateStart; the assert stops the loop before the angle reaches 0.
  while (From(kRotateStart) != V{kRotateStart}) {
    ASSERT_GT(angle, 0.0);
    angle -= 2;
    Orbit(angle);
    Step();
  }
  const double startAngle = angle;
  // Down through angle 0, then back up through it.
  for (const double turn : {-2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}) {
    angle += turn;
    Orbit(angle);
    Step();
    ASSERT_EQ(V{kRotating}, From(kRotateStart)) << angle;
    // Each pass's relative angle stays near the 2 degree turn even where the line's angle passes
    // 0, instead of jumping by a full turn; 0.3 allows for pixel rounding.
    EXPECT_NEAR(turn, MapReal(Last(kRotating)->m_map, "relativeangle"), 0.3) << angle;
  }
  Release(1);
  Step();
  ASSERT_EQ(V{kRotateEnd}, From(kRotateStart));
  // The loop turns down 24 degrees and back up 28, so absoluteangle is about 4 degrees, the total
  // turn since the rotate started.
  EXPECT_NEAR(angle - startAngle, MapReal(Last(kRotateEnd)->m_map, "absoluteangle"), 0.3);
}

// ---- Dispatch ------------------------------------------------------------------------------------

TEST_F(Gestures, LocalHandlersGetTapsOnTheirMasksAndGlobalOnesGetEveryTap) {
  const int sprite = AddSprite({0, 0, 9, 9}, 0, 0);
  const int local = AddObject("oLocal", -1, sprite);
  const int child = AddObject("oChild", local, sprite);
  const int global = AddObject("oGlobal", -1, sprite);
  // Subtype 0 is registered only on oLocal and reaches oChild through its parent; subtype 64 is on
  // oGlobal, whose instance is far from every tap.
  AddEvent(local, ev_gesture, 0, Record<0>);
  AddEvent(global, ev_gesture, 64, Record<64>);
  Link();
  CInstance* a = Add(local, 0, 0);
  CInstance* b = Add(child, 100, 100);
  CInstance* g = Add(global, 500, 500);
  const struct {
    int x, y;
    std::vector<Seen> seen;
  } cases[] = {
      {5, 5, {{0, a->i_id, 1}, {64, g->i_id, 1}}},
      {105, 105, {{0, b->i_id, 1}, {64, g->i_id, 1}}},  // inherited from the parent
      {300, 300, {{64, g->i_id, 1}}},
  };
  for (const auto& c : cases) {
    g_seen.clear();
    Press(0, c.x, c.y);
    Step();
    Release(0);
    Step();
    // Waiting 200 ms ends the tap series, so each case's tap has tapcount 1 instead of counting
    // up.
    Step(200);
    EXPECT_EQ(c.seen, g_seen) << c.x;
    // After dispatch the generic event data id is back to -1.
    EXPECT_EQ(-1, g_Generic_EventData);
  }
}

void SpawnAndRecord(CInstance* self, CInstance* other) {
  Record<64>(self, other);
  // Only on the first call, so the handler adds exactly one instance of its own object while the
  // event is being dispatched.
  if (g_seen.size() == 1) Run_Room->AddInstance(0, 0, self->i_objindex);
}

TEST_F(Gestures, AnInstanceMadeByAHandlerDoesNotGetTheEventBeingPerformed) {
  const int spawner = AddObject("oSpawner");
  AddEvent(spawner, ev_gesture, 64, SpawnAndRecord);
  Link();
  Add(spawner);
  Press(0, 5, 5);
  Step();
  Release(0);
  Step();
  // Only the original instance handled the tap; the one it created during dispatch was skipped.
  EXPECT_EQ(1u, g_seen.size());
  // The next tap reaches both.
  Step(200);
  g_seen.clear();
  Press(0, 5, 5);
  Step();
  Release(0);
  Step();
  // For the next tap both instances exist before dispatch, so each records it.
  EXPECT_EQ(2u, g_seen.size());
}

TEST_F(Gestures, TheStepMakesTouchesOnlyForGamesWithGestureHandlers) {
  const bool vesk = g_isVesk;
  // The newer runtime is forced on for the test and restored at its end.
  g_isVesk = true;
  const int plain = AddObject("oPlain");
  Link();
  Add(plain);
  Press(0, 5, 5);
  // With no gesture handler in the game, HandleGestures creates no touch even though device 0 is
  // pressed.
  HandleGestures();
  EXPECT_TRUE(g_TouchActions.empty());
  EXPECT_FALSE(UsesGestures());
  // Counted once a run: a handler added later is seen after the game's end resets the count.
  const int listener = AddObject("oListener");
  AddEvent(listener, ev_gesture, 72, Record<72>);
  Link();
  CleanGestures();
  // Device 0 is still pressed from before, so with a handler now counted the pass creates its
  // touch.
  HandleGestures();
  EXPECT_EQ(1u, g_TouchActions.size());
  g_isVesk = vesk;
}

// ---- Built-ins -----------------------------------------------------------------------------------

const char* const kGestureNames[] = {
    "gesture_drag_time",           "gesture_drag_distance",         "gesture_flick_speed",
    "gesture_double_tap_time",     "gesture_double_tap_distance",   "gesture_pinch_distance",
    "gesture_pinch_angle_towards", "gesture_pinch_angle_away",      "gesture_rotate_time",
    "gesture_rotate_angle",        "gesture_tap_count",             "gesture_get_drag_time",
    "gesture_get_drag_distance",   "gesture_get_flick_speed",       "gesture_get_double_tap_time",
    "gesture_get_double_tap_distance", "gesture_get_pinch_distance", "gesture_get_pinch_angle_towards",
    "gesture_get_pinch_angle_away", "gesture_get_rotate_time",      "gesture_get_rotate_angle",
    "gesture_get_tap_count",
};

TEST(GestureBuiltins, StandAfterTheInputClearingRowsInTheNewerRuntimeOnly) {
  MemoryManager::Init();
  Code_Variable_Init(0, 0, 0);
  const bool vesk = g_isVesk;
  // the_numb is restored at the end so the functions registered here do not stay in the table for
  // other tests.
  const int saved = the_numb;
  for (const bool newer : {true, false}) {
    SCOPED_TRACE(newer);
    g_isVesk = newer;
    const int start = the_numb;
    InitInteractionFunctions();
    int at = start;
    while (at < the_numb && std::string(the_functions[at].f_name) != "browser_input_capture") ++at;
    ASSERT_LT(at, the_numb);
    ++at;
    if (newer) {
      for (const char* name : kGestureNames) {
        ASSERT_LT(at, the_numb);
        EXPECT_STREQ(name, the_functions[at].f_name);
        // Setters take one argument and getters none: each name containing _get_ must have 0
        // arguments.
        EXPECT_EQ(std::string(name).find("_get_") == std::string::npos ? 1 : 0, the_functions[at].f_argnumb) << name;
        ++at;
      }
    }
    // Nothing is registered after the gesture names in the newer runtime, or after
    // browser_input_capture in the other.
    EXPECT_EQ(at, the_numb);
    // Resetting the count lets the second pass register into the same slots.
    the_numb = start;
  }
  the_numb = saved;
  g_isVesk = vesk;
}

TEST_F(Gestures, TuningBuiltInsKeepTimesInWholeMicroseconds) {
  using builtin_call::CallNum;
  using builtin_call::Num;
  const int saved = the_numb;
  AddGestureFunctions();
  // Takes seconds and stores whole microseconds: 0.25 becomes 250000 and reads back as 0.25.
  CallNum("gesture_double_tap_time", {Num(0.25)});
  EXPECT_EQ(0.25, CallNum("gesture_get_double_tap_time"));
  CallNum("gesture_pinch_angle_away", {Num(30)});
  EXPECT_EQ(30.0, CallNum("gesture_get_pinch_angle_away"));
  CallNum("gesture_tap_count", {Num(0)});
  EXPECT_EQ(0.0, CallNum("gesture_get_tap_count"));
  CallNum("gesture_rotate_time", {Num(1e300)});  // held at the clock's end, not overflowed
  EXPECT_GT(CallNum("gesture_get_rotate_time"), 1e12);
  // Half a microsecond becomes 0 whole microseconds, leaving no drag delay at all.
  CallNum("gesture_drag_time", {Num(0.0000005)});
  EXPECT_EQ(0, g_GestureDragTriggerTime);
  // Every held touch becomes a drag in the step after it was first seen.
  Press(0, 50, 50);
  EXPECT_EQ(V{}, Step());
  EXPECT_EQ(V{kDragStart}, Step());
  the_numb = saved;
}

}  // namespace
