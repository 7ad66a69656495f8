// The timeline built-ins; see TimeLine.h. Ids naming no timeline are ignored (only timeline_delete
// reports them).
#include "core/BuiltinResult.h"
#include "core/Console.h"
#include "core/Error.h"
#include "core/Function.h"
#include "core/Function_Type.h"
#include "core/ObjectProperties.h"
#include "core/RValue.h"
#include "assets/TimeLine.h"

namespace {

// Argument 0 as a timeline, or null for an id out of range or a deleted one. This null is how the
// built-ins below ignore bad ids.
CTimeLine* TimeLineArg(RValue* args) { return TimeLine_Data(QZGetInt32(args, 0)); }

void F_TimeLineExists(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  Result_Real(result, TimeLine_Exists(QZGetInt32(args, 0)) ? 1 : 0);
}

void F_TimeLineGetName(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  // For a missing timeline, TimeLine_Name gives the text "<undefined>" rather than an empty
  // result.
  QZCreateString(&result, TimeLine_Name(QZGetInt32(args, 0)));
}

// The new id is always the current table size, so deleted slots are never reused.
void F_TimeLineAdd(RValue& result, CInstance*, CInstance*, int, RValue*) { Result_Real(result, TimeLine_Add()); }

void F_TimeLineDelete(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const int id = QZGetInt32(args, 0);
  // Only deletion reports a bad id, and it also returns 0 so scripts can test the outcome.
  if (!TimeLine_Exists(id)) {
    QZError("Trying to delete non-existing timeline.");
    Result_Real(result, 0);
    return;
  }
  TimeLine_Delete(id);
  Result_Real(result, 1);
}

void F_TimeLineMomentClear(RValue&, CInstance*, CInstance*, int, RValue* args) {
  if (CTimeLine* t = TimeLineArg(args)) t->DeleteMoment(QZGetInt32(args, 1));
}

void F_TimeLineClearAll(RValue&, CInstance*, CInstance*, int, RValue* args) {
  if (CTimeLine* t = TimeLineArg(args)) t->Clear();
}

void F_TimeLineMomentAdd(RValue&, CInstance*, CInstance*, int, RValue*) {
  dbg_csol->Output("timeline_moment_add :: deprecated function\n");
}

void F_TimeLineMomentAddScript(RValue&, CInstance*, CInstance*, int, RValue* args) {
  CTimeLine* t = TimeLineArg(args);
  if (t == nullptr) return;
  const int step = QZGetInt32(args, 1);
  // A callable argument gives its method index; anything else is read as a script number.
  const int script = JS_IsCallable(&args[2]) ? MethodGetIndex(&args[2]) : QZGetInt32(args, 2);
  // If a moment already exists at the step, its code is replaced; otherwise a new moment is
  // inserted in step order.
  if (t->Find(step) < 0)
    t->AddMomentScript(step, script);
  else
    t->MakeMomentScript(step, script);
}

void F_TimeLineSize(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const CTimeLine* t = TimeLineArg(args);
  // -1 tells a missing timeline apart from an empty one, which gives 0.
  Result_Real(result, t != nullptr ? t->GetCount() : -1);
}

void F_TimeLineMaxMoment(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const CTimeLine* t = TimeLineArg(args);
  // Steps are kept ascending, so the last moment holds the largest step. For example, steps {5,
  // 40} give 40, an empty timeline gives 0 and a missing one -1.
  Result_Real(result, t == nullptr ? -1 : t->GetCount() == 0 ? 0 : t->GetStep(t->GetCount() - 1));
}

}  // namespace

void InitTimeLineFunctions() {
  Function_Add("timeline_exists", F_TimeLineExists, 1, false);
  Function_Add("timeline_get_name", F_TimeLineGetName, 1, false);
  Function_Add("timeline_add", F_TimeLineAdd, 0, false);
  Function_Add("timeline_delete", F_TimeLineDelete, 1, false);
  Function_Add("timeline_moment_clear", F_TimeLineMomentClear, 2, false);
  Function_Add("timeline_clear", F_TimeLineClearAll, 1, false);
  Function_Add("timeline_moment_add", F_TimeLineMomentAdd, 3, false);
  Function_Add("timeline_moment_add_script", F_TimeLineMomentAddScript, 3, false);
  Function_Add("timeline_size", F_TimeLineSize, 1, false);
  Function_Add("timeline_max_moment", F_TimeLineMaxMoment, 1, false);
}
