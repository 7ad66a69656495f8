// What the room drawing asks of instances, objects and their events: the instance draw rule, the
// tests and the walk of the draw events, the target a legacy view follows and the marking of the
// shared instance layer scripts run as (RoomWorld.cpp). The legacy walks read an instance's list
// link, depth, flags and layer directly (run/Instance.h). Main thread only.
#pragma once

#include <cstdint>

class CInstance;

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

// The instance draw rule: the Draw event when the object has one (own or inherited), else the
// instance's sprite (the simple path when untransformed).
void RoomWorld_DrawInstance(CInstance* instance);
// A layer's instance element: true (nothing drawn) when the instance is deactivated; otherwise
// the draw rule when it is visible, not marked, not made by a sequence and bound to an object.
bool RoomWorld_DrawLayerInstance(CInstance* instance);
// What the layer walks do with the instance's element: eRoomEvent_Deactivated when it is
// deactivated, eRoomEvent_Perform when it can draw something (visible, not marked, not made by a
// sequence, bound to an object that has a Draw event or showing a sprite that exists), else
// eRoomEvent_Skip. An instance may only become able to draw, or deactivated, through a change
// that calls RoomWorld_DrawablesChanged.
int RoomWorld_LayerInstanceAction(CInstance* instance);
// What a walk for event (type, number) does with the instance.
int RoomWorld_EventAction(CInstance* instance, int type, int number);
// The walk for event (type, number); with eRoomWalk_Single, *single is the instance.
int RoomWorld_EventWalk(int type, int number, CInstance** single);
// The position of what a legacy view follows (above 99999 an instance id, else the first live
// instance of the object or its descendants), its box brought up to date; false when none.
bool RoomWorld_FollowTarget(int target, float* x, float* y);
// The position of what a camera follows (above 99999 an instance id, else the first instance of
// the object), skipping instances marked for deletion or deactivated, its box brought up to date;
// false when none.
bool RoomWorld_CameraTarget(int target, float* x, float* y);

// The drawing generation: moves whenever an instance may have become able to draw (visibility,
// sprite, object or sequence ownership changed, the objects' events were prepared), was
// deactivated, or an instance element was bound to another instance. The layers' walk lists are
// rebuilt when it moves (Layer.h).
extern uint64_t g_RoomDrawGeneration;
inline void RoomWorld_DrawablesChanged() { ++g_RoomDrawGeneration; }
