// The test game "debuglink": its one compiled function (code 0, the Create event of the data file's
// object) starts the debugger link on the header's port and sets the instance moving one pixel a
// step, so that an IDE attached from a test sees steps as x growing; every other code entry is the
// data file's byte code.
#include "core/QZKQL.h"
#include "support/DebugLinkStart.h"
#include "support/FakeGame.h"

namespace {

void StartLinkAndMove(CInstance* self, CInstance*) {
  TestSupport_StartDebugLink();
  QZRValue speed(1.0);
  Variable_SetBuiltIn_Direct(reinterpret_cast<QZObjectBase*>(self), Variable_BuiltIn_Find("hspeed"),
                             ARRAY_INDEX_NO_INDEX, &speed);
}

struct DebugLinkGame : FakeGame {
  DebugLinkGame() : FakeGame("debuglink") { Event("kql_Object_oDebugged_Create_0", StartLinkAndMove, false); }
} g_debugLinkGame;

}  // namespace
