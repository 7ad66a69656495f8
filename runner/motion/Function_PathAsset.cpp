// The path asset built-ins; see Function_PathAsset.h. A missing path makes the getters answer
// their default and the setters and editors do nothing.
#include "motion/Function_PathAsset.h"

#include "core/BuiltinResult.h"
#include "core/Error.h"
#include "core/Function.h"
#include "core/RValue.h"
#include "motion/Path.h"

namespace {

// Reads argument 0 as a path index and looks it up in the path table. Every getter, setter and
// editor below goes through this lookup, so a missing index gives null, and the caller then
// answers its default or does nothing.
CPath* PathArg(RValue* args) { return Path_Data(QZGetInt32(args, 0)); }

void F_PathExists(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  // Path_Exists gives a bool, which is turned into 1 or 0 because Result_Real stores a number.
  Result_Real(result, Path_Exists(QZGetInt32(args, 0)) ? 1 : 0);
}

void F_PathGetName(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  // Unlike the getters below, this does no null check of its own and passes whatever Path_Name
  // gives for the index straight into the result string.
  QZCreateString(&result, Path_Name(QZGetInt32(args, 0)));
}

// Getters of a path: -1 for a missing path unless said otherwise.
template <double (*Get)(const CPath&), int kMissing = -1>
void F_PathGet(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  // kMissing is the answer for a missing path. It defaults to -1, but path_get_closed is
  // registered as F_PathGet<Closed, 0>, so a missing path reads as not closed.
  const CPath* path = PathArg(args);
  Result_Real(result, path != nullptr ? Get(*path) : kMissing);
}

// These adapters have the plain double(const CPath&) shape that F_PathGet takes as its template
// argument, so one handler serves every whole-path getter. Closed turns the bool into 1 or 0.
double Length(const CPath& p) { return p.GetPathLength(); }
double Kind(const CPath& p) { return p.GetKind(); }
double Closed(const CPath& p) { return p.GetClosed() ? 1 : 0; }
double Precision(const CPath& p) { return p.GetPrecision(); }
double Count(const CPath& p) { return p.GetCount(); }

// Getters of (path, point index) and (path, position).
template <float SPathPoint::*Field>
void F_PathGetPoint(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  // Field is a pointer to a float member of SPathPoint, so x, y and speed share this handler.
  // Argument 1 is the point index handed to GetPoint, which handles any out-of-range index itself.
  const CPath* path = PathArg(args);
  Result_Real(result, path != nullptr ? path->GetPoint(QZGetInt32(args, 1)).*Field : -1);
}

// At is a const CPath member taking a float position from argument 1. For example, path_get_x(p,
// 0.5) calls XPosition(0.5f) on p, and a missing p answers -1.
template <float (CPath::*At)(float) const>
void F_PathGetAt(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const CPath* path = PathArg(args);
  Result_Real(result, path != nullptr ? (path->*At)(QZGetFloat(args, 1)) : -1);
}

void F_PathSetKind(RValue&, CInstance*, CInstance*, int, RValue* args) {
  // The setters read their value from argument 1: an int for kind and precision, a bool for
  // closed. A missing path skips the call silently, without reporting.
  if (CPath* p = PathArg(args)) p->SetKind(QZGetInt32(args, 1));
}
void F_PathSetClosed(RValue&, CInstance*, CInstance*, int, RValue* args) {
  if (CPath* p = PathArg(args)) p->SetClosed(QZGetBool(args, 1));
}
void F_PathSetPrecision(RValue&, CInstance*, CInstance*, int, RValue* args) {
  if (CPath* p = PathArg(args)) p->SetPrecision(QZGetInt32(args, 1));
}

// Path_Add takes no arguments, and its answer is put into the result unchanged.
void F_PathAdd(RValue& result, CInstance*, CInstance*, int, RValue*) { Result_Real(result, Path_Add()); }

void F_PathDuplicate(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const int index = QZGetInt32(args, 0);
  // Existence is checked here, before Path_Duplicate is called. A missing source therefore reports
  // an error and answers 0 without reaching the table operation.
  if (Path_Data(index) == nullptr) {
    QZError("Trying to duplicate non-existing path.");
    Result_Real(result, 0);
    return;
  }
  Result_Real(result, Path_Duplicate(index));
}

void F_PathAssign(RValue&, CInstance*, CInstance*, int, RValue* args) {
  // Path_Assign gets both indices and reports its own success as a bool. Only a failure raises the
  // error, and the result is left as the caller passed it.
  if (!Path_Assign(QZGetInt32(args, 0), QZGetInt32(args, 1))) QZError("Error assigning a path.");
}

void F_PathAppend(RValue&, CInstance*, CInstance*, int, RValue* args) {
  CPath* target = PathArg(args);
  // The target (argument 0) is checked before the source (argument 1). When both are missing, only
  // the target's error is reported.
  if (target == nullptr) {
    QZError("Appending to non-existing path.");
    return;
  }
  const CPath* source = Path_Data(QZGetInt32(args, 1));
  if (source == nullptr) {
    QZError("Appending a non-existing path.");
    return;
  }
  target->Append(source);
}

void F_PathDelete(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const int index = QZGetInt32(args, 0);
  // Delete follows the same order as duplicate: a missing path reports and answers 0. Otherwise
  // the answer is 1 or 0 from Path_Delete.
  if (Path_Data(index) == nullptr) {
    QZError("Trying to delete non-existing path.");
    Result_Real(result, 0);
    return;
  }
  Result_Real(result, Path_Delete(index) ? 1 : 0);
}

void F_PathAddPoint(RValue&, CInstance*, CInstance*, int, RValue* args) {
  // Arguments 1 to 3 are passed to AddPoint in order as floats. For insert and change, argument 1
  // is the int point index and arguments 2 to 4 are the floats.
  if (CPath* p = PathArg(args)) p->AddPoint(QZGetFloat(args, 1), QZGetFloat(args, 2), QZGetFloat(args, 3));
}
void F_PathInsertPoint(RValue&, CInstance*, CInstance*, int, RValue* args) {
  if (CPath* p = PathArg(args))
    p->InsertPoint(QZGetInt32(args, 1), QZGetFloat(args, 2), QZGetFloat(args, 3), QZGetFloat(args, 4));
}
void F_PathChangePoint(RValue&, CInstance*, CInstance*, int, RValue* args) {
  if (CPath* p = PathArg(args))
    p->ChangePoint(QZGetInt32(args, 1), QZGetFloat(args, 2), QZGetFloat(args, 3), QZGetFloat(args, 4));
}
void F_PathDeletePoint(RValue&, CInstance*, CInstance*, int, RValue* args) {
  if (CPath* p = PathArg(args)) p->DeletePoint(QZGetInt32(args, 1));
}

// Editors that take only the path.
template <void (CPath::*Edit)()>
void F_PathEdit(RValue&, CInstance*, CInstance*, int, RValue* args) {
  // Edit is a parameterless CPath member, so clear, reverse, mirror and flip share this one
  // handler.
  if (CPath* p = PathArg(args)) (p->*Edit)();
}

void F_PathRotate(RValue&, CInstance*, CInstance*, int, RValue* args) {
  // Rotate takes one float (argument 1). Rescale and shift each take two floats (arguments 1 and
  // 2).
  if (CPath* p = PathArg(args)) p->Rotate(QZGetFloat(args, 1));
}
void F_PathRescale(RValue&, CInstance*, CInstance*, int, RValue* args) {
  if (CPath* p = PathArg(args)) p->Scale(QZGetFloat(args, 1), QZGetFloat(args, 2));
}
void F_PathShift(RValue&, CInstance*, CInstance*, int, RValue* args) {
  if (CPath* p = PathArg(args)) p->Shift(QZGetFloat(args, 1), QZGetFloat(args, 2));
}

}  // namespace

void InitPathAssetFunctions() {
  // Each call gives the name, the handler, the argument count and false. Here, calls run in the
  // order the built-ins are registered.
  Function_Add("path_exists", F_PathExists, 1, false);
  Function_Add("path_get_name", F_PathGetName, 1, false);
  Function_Add("path_get_length", F_PathGet<Length>, 1, false);
  Function_Add("path_get_kind", F_PathGet<Kind>, 1, false);
  Function_Add("path_get_closed", F_PathGet<Closed, 0>, 1, false);
  Function_Add("path_get_precision", F_PathGet<Precision>, 1, false);
  Function_Add("path_get_number", F_PathGet<Count>, 1, false);
  Function_Add("path_get_point_x", F_PathGetPoint<&SPathPoint::x>, 2, false);
  Function_Add("path_get_point_y", F_PathGetPoint<&SPathPoint::y>, 2, false);
  Function_Add("path_get_point_speed", F_PathGetPoint<&SPathPoint::speed>, 2, false);
  Function_Add("path_get_x", F_PathGetAt<&CPath::XPosition>, 2, false);
  Function_Add("path_get_y", F_PathGetAt<&CPath::YPosition>, 2, false);
  Function_Add("path_get_speed", F_PathGetAt<&CPath::Speed>, 2, false);
  Function_Add("path_set_kind", F_PathSetKind, 2, false);
  Function_Add("path_set_closed", F_PathSetClosed, 2, false);
  Function_Add("path_set_precision", F_PathSetPrecision, 2, false);
  Function_Add("path_add", F_PathAdd, 0, false);
  Function_Add("path_duplicate", F_PathDuplicate, 1, false);
  Function_Add("path_assign", F_PathAssign, 2, false);
  Function_Add("path_append", F_PathAppend, 2, false);
  Function_Add("path_delete", F_PathDelete, 1, false);
  Function_Add("path_add_point", F_PathAddPoint, 4, false);
  Function_Add("path_insert_point", F_PathInsertPoint, 5, false);
  Function_Add("path_change_point", F_PathChangePoint, 5, false);
  Function_Add("path_delete_point", F_PathDeletePoint, 2, false);
  Function_Add("path_clear_points", F_PathEdit<&CPath::Clear>, 1, false);
  Function_Add("path_reverse", F_PathEdit<&CPath::Reverse>, 1, false);
  Function_Add("path_mirror", F_PathEdit<&CPath::Mirror>, 1, false);
  Function_Add("path_flip", F_PathEdit<&CPath::Flip>, 1, false);
  Function_Add("path_rotate", F_PathRotate, 2, false);
  Function_Add("path_rescale", F_PathRescale, 3, false);
  Function_Add("path_shift", F_PathShift, 3, false);
}
