// Collision queries over the instances of the current room: which instance of a target meets a
// point, rectangle, ellipse or segment; which one self would meet at (x, y); whether a place is
// free or empty; how many instances a target has; the nearest and furthest.
//
// Targets: -3 all instances; above 99999 one instance by id; otherwise an object index with its
// descendants (an index naming no object, and other negative values, match nothing). Only
// present instances (neither marked nor deactivated) are returned or counted.
//
// A query either walks the instance lists or searches the collision index; the index is filled
// with a target's instances on the first query that names it (ShouldUseFastCollision). The point
// and ellipse queries, instance_position and position_meeting always walk, testing each instance
// in list order as their shape tests do (skeletons posed, boxes brought up to date), and touch
// neither the index nor the objects' collision-target flags; over a long list they look only at
// the instances that a reject on the box alone would not pass over (see CollisionQuery.cpp). With a
// result list a query appends every hit (as ptr values holding the instance) and returns null;
// without one it returns the first hit. Without a current room every query but the free test
// answers none, 0 or false (the empty test true). Main thread only.
#pragma once

#include <cstdint>

class CInstance;
class CObjectKQ;
class CDS_List;

// -1: nothing can match; 1: search the index; 2: walk the lists. object receives the target's
// object record, or null.
int ShouldUseFastCollision(int target, CObjectKQ** object);

CInstance* Command_CollisionPoint(CInstance* self, float x, float y, int target, bool prec, bool notme,
                                  CDS_List* list);
CInstance* Command_CollisionRectangle(CInstance* self, float x1, float y1, float x2, float y2, int target, bool prec,
                                      bool notme, CDS_List* list);
// The ellipse inscribed in the box (x1, y1, x2, y2).
CInstance* Command_CollisionEllipse(CInstance* self, float x1, float y1, float x2, float y2, int target, bool prec,
                                    bool notme, CDS_List* list);
CInstance* Command_CollisionLine(CInstance* self, float x1, float y1, float x2, float y2, int target, bool prec,
                                 bool notme, CDS_List* list);
// The first instance whose precise shape contains the point.
CInstance* Command_InstancePosition(float x, float y, int target, CDS_List* list);
bool Command_ObjectAt(float x, float y, int target);
// The first instance self would meet at (x, y). Self not being an instance is reported ("current
// self is not an instance") and gives null; the Meeting, Empty and Free tests then give false,
// true and true.
CInstance* Command_InstancePlace(CInstance* self, int target, CDS_List* list, float x, float y);
bool Command_IsMeeting(CInstance* self, int target, float x, float y);
bool Command_IsEmpty(CInstance* self, float x, float y, int target);
// position_meeting: whether a present instance of the target has a precise shape containing the
// point (-1 and -2 are resolved by the caller); Command_ObjectAt.
bool Command_PositionMeeting(float x, float y, int target);
// Whether self at (x, y) meets no solid instance.
bool Command_IsFree(CInstance* self, float x, float y);
// Command_IsEmpty against all instances when all is set, else Command_IsFree.
bool Contact_TestFree(CInstance* self, float x, float y, bool all);
bool Bounce_Test(CInstance* self, float x, float y, bool all);
int Command_InstanceNumber(int target);
// By squared distance of the instance's position, in list order on ties; self is not excluded.
CInstance* Command_InstanceNearest(float x, float y, int target);
CInstance* Command_InstanceFurthest(float x, float y, int target);

// Whether the script's self is an instance (not a struct or null).
bool Collision_SelfIsInstance(const CInstance* self);
// Appends the instance to a result list as a ptr value.
void Collision_AppendResult(CDS_List* list, CInstance* instance);

// When set (tests set it), every walk that looks at only some of a list checks that each instance
// it passed over is one the box reject passes over; an internal check fails otherwise.
extern bool g_CollisionWalkCheck;
// How many walks have looked at only some of a list.
uint64_t Collision_PartialWalks();
