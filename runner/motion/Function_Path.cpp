// The path built-ins; see Function_Path.h. A missing path makes a getter answer its default
// and a setter or editor do nothing (and set no result).
#include "motion/Function_Path.h"

#include "core/BuiltinResult.h"
#include "core/Error.h"
#include "core/Function.h"
#include "core/RValue.h"
#include "draw/BuiltinRows.h"
#include "motion/Path.h"

namespace {

// The first argument is read as a path index; for a missing path Path_Data gives null, which every
// caller checks.
CPath* PathArg(RValue* args) { return Path_Data(QZGetInt32(args, 0)); }

// This answers 1 when the path exists and 0 when it does not.
void F_PathExists(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  Result_Real(result, Path_Exists(QZGetInt32(args, 0)) ? 1.0 : 0.0);
}

void F_PathGetName(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  QZCreateString(&result, Path_Name(QZGetInt32(args, 0)));
}

// The numeric getters answer -1 when the path is missing.
void F_PathGetLength(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  CPath* p = PathArg(args);
  Result_Real(result, p != nullptr ? p->GetPathLength() : -1.0);
}

void F_PathGetKind(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  CPath* p = PathArg(args);
  Result_Real(result, p != nullptr ? p->GetKind() : -1.0);
}

// A missing path answers 0, the same as an open path.
void F_PathGetClosed(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  CPath* p = PathArg(args);
  Result_Real(result, p != nullptr && p->GetClosed() ? 1.0 : 0.0);
}

void F_PathGetPrecision(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  CPath* p = PathArg(args);
  Result_Real(result, p != nullptr ? p->GetPrecision() : -1.0);
}

void F_PathGetNumber(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  CPath* p = PathArg(args);
  Result_Real(result, p != nullptr ? p->GetCount() : -1.0);
}

// The point index, the second argument, goes straight to GetPoint; range handling is left to
// GetPoint.
void F_PathGetPointX(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  CPath* p = PathArg(args);
  Result_Real(result, p != nullptr ? p->GetPoint(QZGetInt32(args, 1)).x : -1.0);
}

void F_PathGetPointY(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  CPath* p = PathArg(args);
  Result_Real(result, p != nullptr ? p->GetPoint(QZGetInt32(args, 1)).y : -1.0);
}

void F_PathGetPointSpeed(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  CPath* p = PathArg(args);
  Result_Real(result, p != nullptr ? p->GetPoint(QZGetInt32(args, 1)).speed : -1.0);
}

// The second argument is a position along the path, passed as a float; a missing path answers -1,
// which can also be a real coordinate.
void F_PathGetX(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  CPath* p = PathArg(args);
  Result_Real(result, p != nullptr ? p->XPosition(QZGetFloat(args, 1)) : -1.0);
}

void F_PathGetY(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  CPath* p = PathArg(args);
  Result_Real(result, p != nullptr ? p->YPosition(QZGetFloat(args, 1)) : -1.0);
}

void F_PathGetSpeed(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  CPath* p = PathArg(args);
  Result_Real(result, p != nullptr ? p->Speed(QZGetFloat(args, 1)) : -1.0);
}

// The setters do nothing for a missing path and report no error.
void F_PathSetKind(RValue&, CInstance*, CInstance*, int, RValue* args) {
  if (CPath* p = PathArg(args)) p->SetKind(QZGetInt32(args, 1));
}

void F_PathSetClosed(RValue&, CInstance*, CInstance*, int, RValue* args) {
  if (CPath* p = PathArg(args)) p->SetClosed(QZGetBool(args, 1));
}

void F_PathSetPrecision(RValue&, CInstance*, CInstance*, int, RValue* args) {
  if (CPath* p = PathArg(args)) p->SetPrecision(QZGetInt32(args, 1));
}

// This answers the index of the new path; it takes no arguments.
void F_PathAdd(RValue& result, CInstance*, CInstance*, int, RValue*) { Result_Real(result, Path_Add()); }

// A missing source path is reported and answers 0.
void F_PathDuplicate(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const int id = QZGetInt32(args, 0);
  if (!Path_Exists(id)) {
    QZError("Trying to duplicate non-existing path.");
    Result_Real(result, 0.0);
    return;
  }
  Result_Real(result, Path_Duplicate(id));
}

// One error covers any failure of Path_Assign, whichever index caused it.
void F_PathAssign(RValue&, CInstance*, CInstance*, int, RValue* args) {
  if (!Path_Assign(QZGetInt32(args, 0), QZGetInt32(args, 1))) QZError("Error assigning a path.");
}

// The target is checked before the source, and each has its own message; nothing is appended when
// either one is missing.
void F_PathAppend(RValue&, CInstance*, CInstance*, int, RValue* args) {
  CPath* target = PathArg(args);
  if (target == nullptr) {
    QZError("Appending to non-existing path.");
    return;
  }
  CPath* source = Path_Data(QZGetInt32(args, 1));
  if (source == nullptr) {
    QZError("Appending a non-existing path.");
    return;
  }
  target->Append(source);
}

// This answers 1 only when Path_Delete reports success; a missing path is reported and answers 0.
void F_PathDelete(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const int id = QZGetInt32(args, 0);
  if (!Path_Exists(id)) {
    QZError("Trying to delete non-existing path.");
    Result_Real(result, 0.0);
    return;
  }
  Result_Real(result, Path_Delete(id) ? 1.0 : 0.0);
}

// The arguments are the path, then the point's x, y and speed.
void F_PathAddPoint(RValue&, CInstance*, CInstance*, int, RValue* args) {
  if (CPath* p = PathArg(args)) p->AddPoint(QZGetFloat(args, 1), QZGetFloat(args, 2), QZGetFloat(args, 3));
}

// The arguments are the path, the point index, then x, y and speed.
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

void F_PathClearPoints(RValue&, CInstance*, CInstance*, int, RValue* args) {
  if (CPath* p = PathArg(args)) p->Clear();
}

void F_PathReverse(RValue&, CInstance*, CInstance*, int, RValue* args) {
  if (CPath* p = PathArg(args)) p->Reverse();
}

void F_PathMirror(RValue&, CInstance*, CInstance*, int, RValue* args) {
  if (CPath* p = PathArg(args)) p->Mirror();
}

void F_PathFlip(RValue&, CInstance*, CInstance*, int, RValue* args) {
  if (CPath* p = PathArg(args)) p->Flip();
}

void F_PathRotate(RValue&, CInstance*, CInstance*, int, RValue* args) {
  if (CPath* p = PathArg(args)) p->Rotate(QZGetFloat(args, 1));
}

void F_PathRescale(RValue&, CInstance*, CInstance*, int, RValue* args) {
  if (CPath* p = PathArg(args)) p->Scale(QZGetFloat(args, 1), QZGetFloat(args, 2));
}

void F_PathShift(RValue&, CInstance*, CInstance*, int, RValue* args) {
  if (CPath* p = PathArg(args)) p->Shift(QZGetFloat(args, 1), QZGetFloat(args, 2));
}

// A registration row: the script name, its handler and the argument count registered with it.
struct PathEntry {
  const char* name;
  TRoutine handler;
  int argc;
};

// InitPathFunctions adds these rows in order; draw_path is not among them.
const PathEntry kPathFunctions[] = {
    {"path_exists", F_PathExists, 1},
    {"path_get_name", F_PathGetName, 1},
    {"path_get_length", F_PathGetLength, 1},
    {"path_get_kind", F_PathGetKind, 1},
    {"path_get_closed", F_PathGetClosed, 1},
    {"path_get_precision", F_PathGetPrecision, 1},
    {"path_get_number", F_PathGetNumber, 1},
    {"path_get_point_x", F_PathGetPointX, 2},
    {"path_get_point_y", F_PathGetPointY, 2},
    {"path_get_point_speed", F_PathGetPointSpeed, 2},
    {"path_get_x", F_PathGetX, 2},
    {"path_get_y", F_PathGetY, 2},
    {"path_get_speed", F_PathGetSpeed, 2},
    {"path_set_kind", F_PathSetKind, 2},
    {"path_set_closed", F_PathSetClosed, 2},
    {"path_set_precision", F_PathSetPrecision, 2},
    {"path_add", F_PathAdd, 0},
    {"path_duplicate", F_PathDuplicate, 1},
    {"path_assign", F_PathAssign, 2},
    {"path_append", F_PathAppend, 2},
    {"path_delete", F_PathDelete, 1},
    {"path_add_point", F_PathAddPoint, 4},
    {"path_insert_point", F_PathInsertPoint, 5},
    {"path_change_point", F_PathChangePoint, 5},
    {"path_delete_point", F_PathDeletePoint, 2},
    {"path_clear_points", F_PathClearPoints, 1},
    {"path_reverse", F_PathReverse, 1},
    {"path_mirror", F_PathMirror, 1},
    {"path_flip", F_PathFlip, 1},
    {"path_rotate", F_PathRotate, 2},
    {"path_rescale", F_PathRescale, 3},
    {"path_shift", F_PathShift, 3},
};

// An absolute path is drawn where it is and x, y are not read.
void F_DrawPath(RValue&, CInstance*, CInstance*, int, RValue* args) {
  CPath* path = Path_Data(QZGetInt32(args, 0));
  if (path == nullptr) {
    QZError("Trying to drawn non-existing path.");
    return;
  }
  // The fourth argument is the absolute flag; when it is true, the path is drawn at 0, 0 with
  // absolute set.
  if (QZGetBool(args, 3)) {
    path->Draw(0, 0, true);
    return;
  }
  const float x = QZGetFloat(args, 1), y = QZGetFloat(args, 2);
  path->Draw(x, y, false);
}

}  // namespace

// draw_path is kept out of kPathFunctions and is exposed as its own BuiltinRow, so
// InitPathFunctions does not add it.
const BuiltinRow kDrawPathRow = {"draw_path", F_DrawPath, 4};

void InitPathFunctions() {
  // Each name is registered with the argument count in its row.
  for (const PathEntry& e : kPathFunctions) Function_Add(e.name, e.handler, e.argc, false);
}
