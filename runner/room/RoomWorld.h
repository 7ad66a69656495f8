// What the room drawing needs of instances, objects and their events, which belong to the run
// layer above this one: the instance draw rule, the per-instance tests and dispatch of the draw
// event walkers, the state the legacy depth walk reads, the walk a draw event takes (from the
// per-event object lists), the target a legacy view follows, and the marking of the shared
// instance layer scripts run on. The run layer sets the entries once at start-up
// (RoomWorld_Install); until then every entry answers as a world without instances, so callers
// never test for null. Main thread only.
#pragma once

#include <cstdint>

class CInstance;

// What the legacy walks read of an instance.
struct RoomInstanceState {
  CInstance* prev;  // the previous instance of the room list it is in (toward smaller depths)
  float depth;
  uint32_t flags;   // i_flags (INSTANCE_FLAG_*)
  int32_t layer;    // layer id, -1 none
};

// What a draw-event walk does with one instance.
enum eRoomEventAction : int {
  eRoomEvent_Skip = 0,         // not drawable, or its object lacks the event
  eRoomEvent_Perform = 1,      // drawable and its object has the event (own or inherited)
  eRoomEvent_Deactivated = 2,  // deactivated: ends a layer's instance walk
};

// The walk a draw event takes.
enum eRoomEventWalk : int {
  eRoomWalk_None = 0,    // no live instance answers the event
  eRoomWalk_Full = 1,    // every visible layer
  eRoomWalk_Single = 2,  // only the layer of the one instance that answers
};

struct RoomWorldHooks {
  // The instance draw rule: the Draw event (8, 0) when the object has one (with the skeletal draw
  // instance set around it), else the instance's sprite (the simple path when untransformed).
  void (*drawInstance)(CInstance* instance);
  // A layer's instance element: true (nothing drawn) when the instance is deactivated; otherwise
  // the draw rule when it is visible, not marked, not made by a sequence and bound to an object.
  bool (*drawLayerInstance)(CInstance* instance);
  // What the layer walks do with the instance's element: eRoomEvent_Deactivated when it is
  // deactivated, eRoomEvent_Perform when it can draw something (visible, not marked, not made by a
  // sequence, bound to an object that has a Draw event or showing a sprite that exists), else
  // eRoomEvent_Skip. An instance may only become able to draw, or deactivated, through a change
  // that calls RoomWorld_DrawablesChanged.
  int (*layerInstanceAction)(CInstance* instance);
  // What a walk for event (type, number) does with the instance.
  int (*eventAction)(CInstance* instance, int type, int number);
  // Runs the event on the instance (self and other).
  void (*performEvent)(CInstance* instance, int type, int number);
  // The walk for event (type, number); with eRoomWalk_Single, *single is the instance.
  int (*eventWalk)(int type, int number, CInstance** single);
  void (*state)(CInstance* instance, RoomInstanceState* out);
  // The position of what a legacy view follows (above 99999 an instance id, else the first live
  // instance of the object or its descendants), its box brought up to date; false when none.
  bool (*followTarget)(int target, float* x, float* y);
  // Marks the shared script instance as running a script of the layer (its on-a-layer flag and
  // layer id), or, for -1, clears both.
  void (*setScriptLayer)(CInstance* instance, int layerId);
};

extern RoomWorldHooks g_RoomWorld;

// The drawing generation: moves whenever an instance may have become able to draw (visibility,
// sprite, object or sequence ownership changed, the objects' events were prepared), was
// deactivated, or an instance element was bound to another instance. The layers' walk lists are
// rebuilt when it moves (Layer.h).
extern uint64_t g_RoomDrawGeneration;
inline void RoomWorld_DrawablesChanged() { ++g_RoomDrawGeneration; }
