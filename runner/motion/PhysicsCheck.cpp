// The physics check hook and the value checks; see PhysicsCheck.h.
#include "motion/PhysicsCheck.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/Console.h"
#include "core/Error.h"
#include "motion/PhysicsWorld.h"

namespace {

// Appended to each failure message in debug mode; SetTraceMsg fills it and SetDebugMode empties
// it.
char ms_debugTraceMsg[512] = "";

void ConsoleCheck(bool condition, const wchar_t* text) {
  if (!condition) dbg_csol->Output("Physics check failed: %ls\n", text);
}

bool Check(const float* values, int count, float limit, const wchar_t* text) {
  for (int i = 0; i < count; ++i) {
    // Written as "not within the limit" so that a NaN fails as well; the first failing value is
    // reported once and ends the check, and a count of 0 or less passes.
    if (!(std::fabs(values[i]) <= limit)) {
      b2relassert(false, text);
      return false;
    }
  }
  return true;
}

}  // namespace

// Failed checks only write a console line until SetDebugMode switches this to the error-raising
// hook.
PhysicsCheckHook b2relassert = ConsoleCheck;

void zuva_b2relassert(bool condition, const wchar_t* text) {
  if (condition) return;
  char message[1024];
  std::snprintf(message, sizeof message, "%ls %s", text, ms_debugTraceMsg);
  QZError("%s", message);
}

void CPhysicsWorld::SetDebugMode() {
  b2relassert = zuva_b2relassert;
  ms_debugTraceMsg[0] = '\0';
}

void CPhysicsWorld::SetTraceMsg(const char* text) {
  // Outside debug mode the text is dropped, since no failure message would include it.
  if (b2relassert != zuva_b2relassert) return;
  std::snprintf(ms_debugTraceMsg, sizeof ms_debugTraceMsg, "%s", text);
}

bool PhysicsCheckCoordinates(const float* values, int count, const wchar_t* text) {
  return Check(values, count, kPhysicsMaxCoordinate, text);
}

bool PhysicsCheckValues(const float* values, int count, const wchar_t* text) {
  return Check(values, count, kPhysicsMaxValue, text);
}
