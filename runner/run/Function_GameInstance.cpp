// The collision and instance built-ins: collision_* (with their _list forms), instance_* (find,
// exists, number, position, nearest, furthest, place, create, copy, change, destroy, id lookup,
// activation and deactivation) and position_*, with the direct entries compiled code calls.
//
// Instance results are ids as reals, -4 (noone) when nothing is found. The _list forms append
// ids to a caller's ds_list (optionally ordered by squared distance of the instances' positions
// to a reference point) and return how many they appended.
#include <cstdlib>
#include <vector>

#include "core/BuiltinResult.h"
#include "core/Error.h"
#include "core/Function.h"
#include "core/InstanceScope.h"
#include "core/ValueConversion.h"
#include "data/DS_List.h"
#include "data/DS_Tables.h"
#include "room/Room.h"
#include "run/CollisionQuery.h"
#include "run/Function_Game.h"
#include "run/Instance.h"
#include "run/InstanceCommand.h"
#include "run/Object.h"

namespace {


// A null hit means nothing was found and becomes Scope_Noone; otherwise the result is the
// instance's id as a real.
void ResultInstance(RValue& result, const CInstance* inst) {
  Result_Real(result, inst != nullptr ? inst->i_id : Scope_Noone);
}

// Used to filter what WithObjIterator yields. An instance counts only when
// Collision_SelfIsInstance accepts the pointer and the instance is active, so deactivated
// instances are skipped by find, exists, number and deactivate_object.
bool PresentInstance(const CInstance* inst) { return Collision_SelfIsInstance(inst) && inst->IsActive(); }

// Pairs a hit's id with its squared distance, so qsort can order the hits without reading the
// instances again.
struct SSortEntry {
  int id;
  float distance;
};

// Returns only the sign of the difference. Casting the float difference to int would turn any gap
// under 1 into 0: for distances 0.25 and 0.5, d is -0.25 and the result is -1. qsort is not
// stable, so hits at equal distances come out in an unspecified order.
int SortFunc(const void* a, const void* b) {
  const float d = static_cast<const SSortEntry*>(a)->distance - static_cast<const SSortEntry*>(b)->distance;
  return d < 0.0f ? -1 : (d > 0.0f ? 1 : 0);
}

// Builds a real-valued RValue holding the id: v64 is cleared first, then val, flags and kind are
// set before its address is handed to the list's Add.
void AppendId(CDS_List* dest, int id) {
  RValue v;
  v.v64 = 0;
  v.val = id;
  v.flags = 0;
  v.kind = VALUE_REAL;
  dest->Add(&v);
}

// Appends the ids of the found instances (ptr values) to dest, in the order found or by
// increasing squared distance of their positions to (x, y).
void AppendCollisionResults(CDS_List* found, CDS_List* dest, float x, float y, bool ordered) {
  // Every entry of found is read as a CInstance pointer in its ptr field, which is what the
  // collision commands put there.
  const int n = found->Size();
  if (!ordered) {
    for (int i = 0; i < n; ++i) AppendId(dest, static_cast<CInstance*>(found->GetValue(i)->ptr)->i_id);
    return;
  }
  // Sized up front and filled by index, so entries line up with the positions in found.
  std::vector<SSortEntry> entries(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const CInstance* inst = static_cast<CInstance*>(found->GetValue(i)->ptr);
    // Squared distance orders hits the same way true distance does, so no sqrt is needed; an
    // instance at (3, 4) from a reference of (0, 0) gets 25.
    const float dx = inst->i_x - x, dy = inst->i_y - y;
    entries[static_cast<size_t>(i)] = SSortEntry{inst->i_id, dx * dx + dy * dy};
  }
  // Zero or one entry is already in order, so qsort is skipped.
  if (n > 1) std::qsort(entries.data(), static_cast<size_t>(n), sizeof(SSortEntry), SortFunc);
  for (const SSortEntry& e : entries) AppendId(dest, e.id);
}

// The _list pattern: the handle is looked up first (an invalid one is reported there and the
// result left alone), the query runs into a temporary list, and its hits are appended.
template <class Query>
void RunListQuery(RValue& result, RValue* args, int listArg, int orderedArg, int argc, float rx, float ry,
                  Query query) {
  // The destination is resolved before the query runs. When the handle is invalid, the query never
  // runs and result keeps whatever it held.
  CDS_List* dest = F_DsListGetCDS(QZGetInt32(args, listArg));
  if (dest == nullptr) return;
  // The ordered flag is read only when the caller passed that argument; otherwise hits keep the
  // order the query found them in.
  const bool ordered = orderedArg < argc ? QZGetBool(args, orderedArg) : false;
  // Hits are collected in a local list first, so the count can be taken before they are appended
  // to the caller's list, which may already hold entries.
  CDS_List found;
  query(&found);
  // The result is the number of hits, which equals the number appended, not the caller's list
  // size.
  Result_Real(result, found.Size());
  AppendCollisionResults(&found, dest, rx, ry, ordered);
}

// The box-shaped queries (rectangle, ellipse, line) share one argument layout:
// (x1, y1, x2, y2, obj, prec, notme), and for the _list forms (..., list, ordered).
using BoxCommand = CInstance* (*)(CInstance*, float, float, float, float, int, bool, bool, CDS_List*);

// Passing a null list makes the command return a single hit instead of collecting all of them; the
// arguments are (x1, y1, x2, y2, obj, prec, notme) in slots 0 to 6.
void RunBoxQuery(RValue& result, CInstance* self, RValue* args, BoxCommand command) {
  const float x1 = QZGetFloat(args, 0), y1 = QZGetFloat(args, 1), x2 = QZGetFloat(args, 2), y2 = QZGetFloat(args, 3);
  const int target = QZGetInt32(args, 4);
  const bool prec = QZGetBool(args, 5), notme = QZGetBool(args, 6);
  ResultInstance(result, command(self, x1, y1, x2, y2, target, prec, notme, nullptr));
}

// The _list form ordered by distance to the centre of the box.
void RunCentredBoxListQuery(RValue& result, CInstance* self, int argc, RValue* args, BoxCommand command) {
  // The reference point is the box centre: for (0, 0) and (10, 20), hits are ordered by distance
  // to (5, 10).
  const float x1 = QZGetFloat(args, 0), y1 = QZGetFloat(args, 1), x2 = QZGetFloat(args, 2), y2 = QZGetFloat(args, 3);
  // The list handle is in slot 7 and the ordered flag in slot 8. The lambda captures by reference
  // and reads obj, prec and notme from args inside the query.
  RunListQuery(result, args, 7, 8, argc, (x1 + x2) / 2.0f, (y1 + y2) / 2.0f, [&](CDS_List* list) {
    command(self, x1, y1, x2, y2, QZGetInt32(args, 4), QZGetBool(args, 5), QZGetBool(args, 6), list);
  });
}

// ---- collision_* ---------------------------------------------------------------------------------

void F_CollisionPoint(RValue& result, CInstance* self, CInstance*, int, RValue* args) {
  // The layout is (x, y, obj, prec, notme); unlike the box forms, this takes a single point.
  const float x = QZGetFloat(args, 0), y = QZGetFloat(args, 1);
  const int target = QZGetInt32(args, 2);
  const bool prec = QZGetBool(args, 3), notme = QZGetBool(args, 4);
  ResultInstance(result, Command_CollisionPoint(self, x, y, target, prec, notme, nullptr));
}

void F_CollisionPointList(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
  // The list is in slot 5 and the ordered flag in slot 6. Hits are ordered by distance to the
  // query point itself.
  RunListQuery(result, args, 5, 6, argc, QZGetFloat(args, 0), QZGetFloat(args, 1), [&](CDS_List* list) {
    Command_CollisionPoint(self, QZGetFloat(args, 0), QZGetFloat(args, 1), QZGetInt32(args, 2), QZGetBool(args, 3),
                           QZGetBool(args, 4), list);
  });
}

void F_CollisionRectangle(RValue& result, CInstance* self, CInstance*, int, RValue* args) {
  // Shares RunBoxQuery's argument layout with the ellipse and line forms.
  RunBoxQuery(result, self, args, Command_CollisionRectangle);
}

void F_CollisionRectangleList(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
  RunCentredBoxListQuery(result, self, argc, args, Command_CollisionRectangle);
}

void F_CollisionCircle(RValue& result, CInstance* self, CInstance*, int, RValue* args) {
  // The layout is (x, y, r, obj, prec, notme).
  const float x = QZGetFloat(args, 0), y = QZGetFloat(args, 1), r = QZGetFloat(args, 2);
  const int target = QZGetInt32(args, 3);
  const bool prec = QZGetBool(args, 4), notme = QZGetBool(args, 5);
  // A circle is queried as the ellipse inscribed in its bounding box: centre (10, 10) with r 5
  // becomes the box (5, 5) to (15, 15).
  ResultInstance(result, Command_CollisionEllipse(self, x - r, y - r, x + r, y + r, target, prec, notme, nullptr));
}

void F_CollisionCircleList(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
  const float x = QZGetFloat(args, 0), y = QZGetFloat(args, 1), r = QZGetFloat(args, 2);
  // The list is in slot 6 and the ordered flag in slot 7, and hits are ordered by distance to the
  // circle's centre.
  RunListQuery(result, args, 6, 7, argc, x, y, [&](CDS_List* list) {
    Command_CollisionEllipse(self, x - r, y - r, x + r, y + r, QZGetInt32(args, 3), QZGetBool(args, 4),
                             QZGetBool(args, 5), list);
  });
}

void F_CollisionEllipse(RValue& result, CInstance* self, CInstance*, int, RValue* args) {
  // Same layout as collision_rectangle; the command interprets the box as the ellipse's bounds.
  RunBoxQuery(result, self, args, Command_CollisionEllipse);
}

void F_CollisionEllipseList(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
  RunCentredBoxListQuery(result, self, argc, args, Command_CollisionEllipse);
}

void F_CollisionLine(RValue& result, CInstance* self, CInstance*, int, RValue* args) {
  // Here (x1, y1) and (x2, y2) are the line's endpoints, not the corners of a box.
  RunBoxQuery(result, self, args, Command_CollisionLine);
}

// Ordered by distance to the line's start, not its centre.
void F_CollisionLineList(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
  const float x1 = QZGetFloat(args, 0), y1 = QZGetFloat(args, 1), x2 = QZGetFloat(args, 2), y2 = QZGetFloat(args, 3);
  // Uses the same slots as the box _list forms (list 7, ordered 8), with (x1, y1) as the reference
  // point.
  RunListQuery(result, args, 7, 8, argc, x1, y1, [&](CDS_List* list) {
    Command_CollisionLine(self, x1, y1, x2, y2, QZGetInt32(args, 4), QZGetBool(args, 5), QZGetBool(args, 6), list);
  });
}

// ---- instance_* queries --------------------------------------------------------------------------

void F_InstanceFind(RValue& result, CInstance* self, CInstance* other, int, RValue* args) {
  const int target = QZGetInt32(args, 0);
  const int n = QZGetInt32(args, 1);
  // Preset to noone so that a negative n, or running out of instances, leaves -4 as the result.
  Result_Real(result, Scope_Noone);
  if (n < 0) return;
  int count = 0;
  // Only present instances are counted, so n indexes the active matches of target: n 0 gives the
  // first, n 2 the third.
  for (WithObjIterator it(target, self, other); *it != nullptr; it.Next()) {
    if (!PresentInstance(*it)) continue;
    // The post-increment compares before counting, so the first present instance matches n 0.
    if (count++ == n) {
      Result_Real(result, (*it)->i_id);
      return;
    }
  }
}

void F_InstanceExists(RValue& result, CInstance* self, CInstance* other, int, RValue* args) {
  // The bool is turned into a real 1 or 0.
  Result_Real(result, QZKQL_instance_exists(self, other, QZGetInt32(args, 0)) ? 1.0 : 0.0);
}

void F_InstanceNumber(RValue& result, CInstance* self, CInstance* other, int, RValue* args) {
  Result_Real(result, QZKQL_instance_number(self, other, QZGetInt32(args, 0)));
}

void F_InstancePosition(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const float x = QZGetFloat(args, 0), y = QZGetFloat(args, 1);
  // Position queries ignore self and other; the command receives only the point, the target and a
  // null list.
  ResultInstance(result, Command_InstancePosition(x, y, QZGetInt32(args, 2), nullptr));
}

void F_InstancePositionList(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  // Registered with four arguments but reads the ordered flag as a fifth when it is passed.
  const float x = QZGetFloat(args, 0), y = QZGetFloat(args, 1);
  RunListQuery(result, args, 3, 4, argc, x, y,
               [&](CDS_List* list) { Command_InstancePosition(x, y, QZGetInt32(args, 2), list); });
}

// Any choice between instances is made by the command; a null result becomes noone.
void F_InstanceNearest(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const float x = QZGetFloat(args, 0), y = QZGetFloat(args, 1);
  ResultInstance(result, Command_InstanceNearest(x, y, QZGetInt32(args, 2)));
}

void F_InstanceFurthest(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const float x = QZGetFloat(args, 0), y = QZGetFloat(args, 1);
  ResultInstance(result, Command_InstanceFurthest(x, y, QZGetInt32(args, 2)));
}

void F_InstancePlace(RValue& result, CInstance* self, CInstance*, int, RValue* args) {
  const float x = QZGetFloat(args, 0), y = QZGetFloat(args, 1);
  // Command_InstancePlace takes the list before the coordinates, unlike the collision commands. A
  // null list asks for a single hit at (x, y) for self's mask.
  ResultInstance(result, Command_InstancePlace(self, QZGetInt32(args, 2), nullptr, x, y));
}

void F_InstancePlaceList(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
  const float x = QZGetFloat(args, 0), y = QZGetFloat(args, 1);
  // The list is in slot 3 and the ordered flag in slot 4 (registered with five arguments); hits
  // are ordered by distance to (x, y).
  RunListQuery(result, args, 3, 4, argc, x, y,
               [&](CDS_List* list) { Command_InstancePlace(self, QZGetInt32(args, 2), list, x, y); });
}

// ---- instance_* commands -------------------------------------------------------------------------

void F_InstanceCreateDepth(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  // The script order is (x, y, depth, object), while Command_Create_Depth takes (object, x, y,
  // depth).
  const float x = QZGetFloat(args, 0), y = QZGetFloat(args, 1);
  const int depth = QZGetInt32(args, 2);
  const int object = QZGetInt32(args, 3);
  CInstance* inst = Command_Create_Depth(object, x, y, depth, nullptr);
  // A failed creation gives -1 here, not the -4 that ResultInstance would give.
  Result_Real(result, inst != nullptr ? inst->i_id : -1);
}

void F_InstanceCreateLayer(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const float x = QZGetFloat(args, 0), y = QZGetFloat(args, 1);
  const int object = QZGetInt32(args, 3);
  // The layer argument can be a layer name or a number. The low 24 bits of kind are compared so
  // that flag bits above them do not hide a string, and each form goes to its own
  // Command_Create_Layer overload.
  CInstance* inst = (args[2].kind & 0x00FFFFFF) == VALUE_STRING
                        ? Command_Create_Layer(object, x, y, QZGetString(args, 2), nullptr)
                        : Command_Create_Layer(object, x, y, QZGetInt32(args, 2), nullptr);
  // Unlike instance_create_depth, a failure here gives noone.
  ResultInstance(result, inst);
}

void F_InstanceCopy(RValue& result, CInstance* self, CInstance*, int, RValue* args) {
  // Copies self; argument 0 is passed on as a bool, and a failure gives -1.
  CInstance* copy = Command_InstanceCopy(self, QZGetBool(args, 0));
  Result_Real(result, copy != nullptr ? copy->i_id : -1);
}

void F_InstanceChange(RValue&, CInstance* self, CInstance*, int, RValue* args) {
  // Applies to self only; argument 1 is passed on as a bool.
  Command_Change(self, QZGetInt32(args, 0), QZGetBool(args, 1));
}

void F_InstanceDestroy(RValue&, CInstance* self, CInstance* other, int argc, RValue* args) {
  // Called with no arguments, the target is -1 and the flag is true.
  if (argc <= 0) {
    DoInstanceDestroy(self, other, -1, true);
    return;
  }
  const int target = QZGetInt32(args, 0);
  // With only a target, the flag defaults to true, the same as the no-argument form.
  DoInstanceDestroy(self, other, target, argc >= 2 ? QZGetBool(args, 1) : true);
}

void F_PositionEmpty(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const float x = QZGetFloat(args, 0), y = QZGetFloat(args, 1);
  // Returns 1 when Command_ObjectAt finds nothing under Scope_All at the point, and 0 otherwise.
  Result_Real(result, Command_ObjectAt(x, y, Scope_All) ? 0.0 : 1.0);
}

void F_PositionMeeting(RValue& result, CInstance* self, CInstance* other, int, RValue* args) {
  const float x = QZGetFloat(args, 0), y = QZGetFloat(args, 1);
  // Shares QZKQL_position_meeting with compiled code, so self and other are resolved to ids the
  // same way in both paths.
  Result_Bool(result, QZKQL_position_meeting(self, other, x, y, QZGetInt32(args, 2)));
}

void F_PositionDestroy(RValue&, CInstance*, CInstance*, int, RValue* args) {
  const float x = QZGetFloat(args, 0), y = QZGetFloat(args, 1);
  // Destruction at the point is left entirely to Command_DestroyAt; self is not involved.
  Command_DestroyAt(x, y);
}

void F_PositionChange(RValue&, CInstance*, CInstance*, int, RValue* args) {
  const float x = QZGetFloat(args, 0), y = QZGetFloat(args, 1);
  const int object = QZGetInt32(args, 2);
  // Argument 3 is the bool passed through to Command_ChangeAt.
  Command_ChangeAt(x, y, object, QZGetBool(args, 3));
}

// The id of the n-th instance of the room's active list; -4 when there is none.
void F_InstanceIdGet(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const int n = QZGetInt32(args, 0);
  Result_Real(result, Scope_Noone);
  // With no room loaded or a negative n, the preset noone stands.
  if (Run_Room == nullptr || n < 0) return;
  int i = 0;
  // Walks the active linked list, counting as it goes, so the cost grows with n; running off the
  // end leaves noone.
  for (CInstance* inst = Run_Room->m_Active.m_pFirst; inst != nullptr; inst = inst->i_pNext, ++i) {
    if (i == n) {
      Result_Real(result, inst->i_id);
      return;
    }
  }
}

// ---- Activation ----------------------------------------------------------------------------------

void F_InstanceDeactivateAll(RValue&, CInstance* self, CInstance*, int, RValue* args) {
  // Every instance in the active cache is deactivated, self included. The notme flag is applied
  // afterwards.
  const bool notme = QZGetBool(args, 0);
  SInstanceCache* cache = GetActiveList(nullptr);
  for (int i = 0; i < cache->m_count; ++i) {
    CInstance* inst = cache->m_pItems[i];
    if (inst->IsActive()) inst->Deactivate();
  }
  // Self was just deactivated by the loop, so notme brings it back, unless it is marked.
  if (Collision_SelfIsInstance(self) && notme && !self->IsMarked()) self->Activate();
}

void F_InstanceDeactivateObject(RValue&, CInstance* self, CInstance* other, int, RValue* args) {
  const int target = QZGetInt32(args, 0);
  // Only present instances of target are deactivated; ones already inactive are skipped.
  for (WithObjIterator it(target, self, other); *it != nullptr; it.Next())
    if (PresentInstance(*it)) (*it)->Deactivate();
}

// Argument order is (left, top, width, height, inside). The region is stored through Region_Set
// before the caller runs its region pass over the instance cache.
void ReadRegion(RValue* args) {
  const bool inside = QZGetBool(args, 4);
  const float left = QZGetFloat(args, 0), top = QZGetFloat(args, 1);
  const float width = QZGetFloat(args, 2), height = QZGetFloat(args, 3);
  Region_Set(left, top, width, height, inside);
}

void F_InstanceDeactivateRegion(RValue&, CInstance* self, CInstance*, int, RValue* args) {
  ReadRegion(args);
  // The notme flag follows the five region arguments.
  const bool notme = QZGetBool(args, 5);
  // The pass runs InstanceRegionDeactivate; the returned cache is not used here.
  GetActiveList(InstanceRegionDeactivate);
  // Self is reactivated only if the region pass actually deactivated it, and only when it is not
  // marked.
  if (Collision_SelfIsInstance(self) && notme && self->IsDeactivated() && !self->IsMarked()) self->Activate();
}

void F_InstanceActivateAll(RValue&, CInstance*, CInstance*, int, RValue*) {
  // Walks the deactivated cache, not the room's active list.
  SInstanceCache* cache = GetDeactiveList(nullptr);
  for (int i = 0; i < cache->m_count; ++i) {
    CInstance* inst = cache->m_pItems[i];
    // Instances already active or marked are left alone.
    if (!inst->IsDeactivated() || inst->IsMarked()) continue;
    // Kept unique: the with-statement walks this array, and a duplicate would be visited twice.
    g_InstanceActivateDeactive.AddUnique(inst);
    // The flag is cleared directly rather than through Activate, and the instance is first
    // recorded in g_InstanceActivateDeactive, which QZKQL_instance_waiting_for_activation scans.
    inst->SetDeactivated(false);
  }
}

void F_InstanceActivateObject(RValue&, CInstance* self, CInstance* other, int, RValue* args) {
  // Shares its logic with compiled code through the direct entry below.
  QZKQL_instance_activate_object(self, other, QZGetInt32(args, 0));
}

void F_InstanceActivateRegion(RValue&, CInstance*, CInstance*, int, RValue* args) {
  ReadRegion(args);
  // The region set by ReadRegion applies to the InstanceRegionActivate pass over the deactivated
  // cache.
  GetDeactiveList(InstanceRegionActivate);
}

// One registration record: the script name, the handler and the argument count given to
// Function_Add. instance_destroy uses -1 and checks argc itself.
struct GameEntry {
  const char* name;
  TRoutine handler;
  int argc;
};

// Registered in this order by InitGameInstanceFunctions.
const GameEntry kInstanceFunctions[] = {
    {"collision_point", F_CollisionPoint, 5},
    {"collision_point_list", F_CollisionPointList, 7},
    {"collision_rectangle", F_CollisionRectangle, 7},
    {"collision_rectangle_list", F_CollisionRectangleList, 9},
    {"collision_circle", F_CollisionCircle, 6},
    {"collision_circle_list", F_CollisionCircleList, 8},
    {"collision_ellipse", F_CollisionEllipse, 7},
    {"collision_ellipse_list", F_CollisionEllipseList, 9},
    {"collision_line", F_CollisionLine, 7},
    {"collision_line_list", F_CollisionLineList, 9},
    {"instance_find", F_InstanceFind, 2},
    {"instance_exists", F_InstanceExists, 1},
    {"instance_number", F_InstanceNumber, 1},
    {"instance_position", F_InstancePosition, 3},
    {"instance_position_list", F_InstancePositionList, 4},
    {"instance_nearest", F_InstanceNearest, 3},
    {"instance_furthest", F_InstanceFurthest, 3},
    {"instance_place", F_InstancePlace, 3},
    {"instance_place_list", F_InstancePlaceList, 5},
    {"instance_create_depth", F_InstanceCreateDepth, 4},
    {"instance_create_layer", F_InstanceCreateLayer, 4},
    {"instance_copy", F_InstanceCopy, 1},
    {"instance_change", F_InstanceChange, 2},
    {"instance_destroy", F_InstanceDestroy, -1},
    {"position_empty", F_PositionEmpty, 2},
    {"position_meeting", F_PositionMeeting, 3},
    {"position_destroy", F_PositionDestroy, 2},
    {"position_change", F_PositionChange, 4},
    {"instance_id_get", F_InstanceIdGet, 1},
    {"instance_deactivate_all", F_InstanceDeactivateAll, 1},
    {"instance_deactivate_object", F_InstanceDeactivateObject, 1},
    {"instance_deactivate_region", F_InstanceDeactivateRegion, 6},
    {"instance_activate_all", F_InstanceActivateAll, 0},
    {"instance_activate_object", F_InstanceActivateObject, 1},
    {"instance_activate_region", F_InstanceActivateRegion, 5},
};

}  // namespace

// ---- Direct entries -----------------------------------------------------------------------------

bool QZKQL_instance_exists(CInstance* self, CInstance* other, int target) {
  // Stops at the first present instance of target, so it never walks the whole match.
  for (WithObjIterator it(target, self, other); *it != nullptr; it.Next())
    if (PresentInstance(*it)) return true;
  return false;
}

int QZKQL_instance_number(CInstance* self, CInstance* other, int target) {
  // Self and other are counted directly as 0 or 1, without asking Command_InstanceNumber.
  if (target == Scope_Self) return PresentInstance(self) ? 1 : 0;
  if (target == Scope_Other) return PresentInstance(other) ? 1 : 0;
  return Command_InstanceNumber(target);
}

int QZKQL_instance_create(float x, float y, int object) {
  // A failed creation gives -1.
  CInstance* inst = Command_Create(object, x, y);
  return inst != nullptr ? inst->i_id : -1;
}

void QZKQL_instance_destroy(CInstance* self, CInstance* other, int argc, RValue* args) {
  if (argc <= 0) {
    DoInstanceDestroy(self, other, -1, true);
    return;
  }
  // Uses the same defaults as F_InstanceDestroy, but reads the arguments through INT32_RValue and
  // BOOL_RValue.
  DoInstanceDestroy(self, other, INT32_RValue(&args[0]), argc >= 2 ? BOOL_RValue(&args[1]) : true);
}

void QZKQL_instance_change(CInstance* self, int object, bool runEvents) { Command_Change(self, object, runEvents); }

bool QZKQL_position_meeting(CInstance* self, CInstance* other, float x, float y, int target) {
  // Self and other become ids only when their pointers are non-null; otherwise the scope constant
  // goes to Command_PositionMeeting unchanged.
  if (target == Scope_Self && self != nullptr) target = self->i_id;
  else if (target == Scope_Other && other != nullptr) target = other->i_id;
  return Command_PositionMeeting(x, y, target);
}

void QZKQL_instance_activate_object(CInstance* self, CInstance* other, int target) {
  if (target == Scope_Self || target == Scope_Other) {
    CInstance* inst = target == Scope_Self ? self : other;
    // Unlike the id branch below, this does not first check that the instance is deactivated.
    if (Collision_SelfIsInstance(inst) && !inst->IsMarked()) inst->Activate();
    return;
  }
  // Targets of 100000 or more are looked up as instance ids in ms_ID2Instance; lower values are
  // treated as object indices or Scope_All.
  if (target >= 100000) {
    CInstance* inst = CInstance::ms_ID2Instance.Find(target);
    if (inst != nullptr && inst->IsDeactivated() && !inst->IsMarked()) inst->Activate();
    return;
  }
  // An unknown object index activates nothing.
  if (target != Scope_All && Object_Data(target) == nullptr) return;
  SInstanceCache* cache = GetDeactiveList(nullptr);
  for (int i = 0; i < cache->m_count; ++i) {
    CInstance* inst = cache->m_pItems[i];
    if (!inst->IsDeactivated() || inst->IsMarked()) continue;
    // An instance matches under Scope_All, by exact object index, or when its object descends from
    // target.
    if (target == Scope_All || inst->i_objindex == target ||
        (inst->i_pObject != nullptr && inst->i_pObject->IsDecendentOf(target)))
      inst->Activate();
  }
}

// Scans the instances that instance_activate_all queued, and reports whether any that are now
// active belong to object or one of its descendants.
bool QZKQL_instance_waiting_for_activation(int object) {
  for (int i = 0; i < g_InstanceActivateDeactive.m_count; ++i) {
    const CInstance* inst = g_InstanceActivateDeactive.m_pItems[i];
    if (!inst->IsActive()) continue;
    if (inst->i_objindex == object || (inst->i_pObject != nullptr && inst->i_pObject->IsDecendentOf(object)))
      return true;
  }
  return false;
}

void InitGameInstanceFunctions() {
  // Each table entry is registered with the same trailing true flag.
  for (const GameEntry& e : kInstanceFunctions) Function_Add(e.name, e.handler, e.argc, true);
}
