// The physics check hook and the value checks; see PhysicsCheck.h.
#include "physics/PhysicsCheck.h"

#include <box2d/b2_settings.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/Console.h"
#include "core/Error.h"
#include "physics/PhysicsWorld.h"

namespace {

// Text of the operation in progress, added to each debug-mode report; snprintf cuts it to 511
// characters, and SetDebugMode clears it.
char ms_debugTraceMsg[512] = "";

void ConsoleCheck(bool condition, const wchar_t* text) {
  if (!condition) dbg_csol->Output("Physics check failed: %ls\n", text);
}

bool Check(const float* values, int count, float limit, const wchar_t* text) {
  for (int i = 0; i < count; ++i) {
    // Written as a negated <= so that NaN fails too, while an infinity exceeds any limit; only the
    // first bad value is reported, and the rest are not examined.
    if (!(std::fabs(values[i]) <= limit)) {
      b2relassert(false, text);
      return false;
    }
  }
  return true;
}

}  // namespace

// Starts as the console hook, so failures are only printed until SetDebugMode swaps in
// zuva_b2relassert.
PhysicsCheckHook b2relassert = ConsoleCheck;

void zuva_b2relassert(bool condition, const wchar_t* text) {
  if (condition) return;
  // A combined text longer than 1023 characters is cut by snprintf.
  char message[1024];
  std::snprintf(message, sizeof message, "%ls %s", text, ms_debugTraceMsg);
  QZError("%s", message);
}

void CPhysicsWorld::SetDebugMode() {
  b2relassert = zuva_b2relassert;
  ms_debugTraceMsg[0] = '\0';
}

void CPhysicsWorld::SetTraceMsg(const char* text) {
  // Outside debug mode the text is dropped, because the console hook never shows it.
  if (b2relassert != zuva_b2relassert) return;
  std::snprintf(ms_debugTraceMsg, sizeof ms_debugTraceMsg, "%s", text);
}

bool PhysicsCheckCoordinates(const float* values, int count, const wchar_t* text) {
  return Check(values, count, kPhysicsMaxCoordinate, text);
}

bool PhysicsCheckValues(const float* values, int count, const wchar_t* text) {
  return Check(values, count, kPhysicsMaxValue, text);
}

bool PhysicsPolygonBuildable(const b2Vec2* points, int count) {
  if (count < 3 || count > b2_maxPolygonVertices) {
    b2relassert(false, L"A polygon needs 3 to 8 points");
    return false;
  }
  b2Vec2 kept[b2_maxPolygonVertices];
  int n = 0;
  // Points closer than half the slop count as one; comparing squared distances avoids a square
  // root.
  const float weld = 0.5f * b2_linearSlop;
  for (int i = 0; i < count; ++i) {
    const float xy[] = {points[i].x, points[i].y};
    if (!PhysicsCheckCoordinates(xy, 2, L"Polygon points must be finite and within range")) return false;
    bool unique = true;
    // A point is compared only with the points already kept, so when several lie near each other
    // the first in order survives.
    for (int j = 0; j < n && unique; ++j) unique = b2DistanceSquared(points[i], kept[j]) >= weld * weld;
    if (unique) kept[n++] = points[i];
  }
  // The hull's area is at least that of any triangle of its points; the library needs more than
  // its epsilon.
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j)
      for (int k = j + 1; k < n; ++k)
        if (std::fabs(b2Cross(kept[j] - kept[i], kept[k] - kept[i])) > 4 * b2_epsilon) return true;
  // Reached when fewer than three points remain, since the loops then never run, or when every
  // triple is collinear: (0,0), (1,0), (2,0) give a cross product of 0 and fail.
  b2relassert(false, L"A polygon needs points that are not on one line");
  return false;
}
