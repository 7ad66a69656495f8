// Checks on values bound for the physics library. Box2D 2.4 stops the process on a failed internal
// check and offers no hook, so the runner checks what it hands over first (finite values within
// range, shapes the library can build, two different bodies for a joint) and refuses the
// operation when a check fails. A refusal goes to the check hook `b2relassert`: outside debug mode
// it prints the check on the debug console; in debug mode (CPhysicsWorld::SetDebugMode) it is
// `zuva_b2relassert`, which reports the check with the trace message (the operation in progress)
// through QZError. Main thread only.
#pragma once

#include <box2d/b2_math.h>

using PhysicsCheckHook = void (*)(bool condition, const wchar_t* text);
extern PhysicsCheckHook b2relassert;

// Nothing when the condition holds; otherwise reports "<text> <trace message>" through QZError.
void zuva_b2relassert(bool condition, const wchar_t* text);

// Largest magnitude of a position or length the runner hands to the library (metres), and of any
// other value (forces, masses, speeds): beyond them the solver's products overflow.
constexpr float kPhysicsMaxCoordinate = 1e6f;
constexpr float kPhysicsMaxValue = 1e12f;

// Finite and within the coordinate range; a failure goes to the check hook with text.
bool PhysicsCheckCoordinates(const float* values, int count, const wchar_t* text);
// Finite and within the value range; a failure goes to the check hook with text.
bool PhysicsCheckValues(const float* values, int count, const wchar_t* text);
// Whether the library can build a convex polygon of these points: 3 to 8 of them, finite and
// within range, and after its weld (points closer than half its slop become one) three that are
// not on one line. A failure goes to the check hook.
bool PhysicsPolygonBuildable(const b2Vec2* points, int count);
