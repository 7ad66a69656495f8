// The physics hooks' defaults: no room, no world, no physics objects; see PhysicsHooks.h.
#include "motion/PhysicsHooks.h"

PhysicsInstanceHooks g_PhysicsInstanceHooks = {
    [] { return static_cast<CPhysicsWorld*>(nullptr); },
    [](CInstance*) { return static_cast<CPhysicsObject*>(nullptr); },
    [](CInstance*, CPhysicsObject*) {},
    [](CInstance*) { return -1; },
    [](int) { return "<undefined>"; },
    [](int) { return -1; },
    [](CInstance*) { return 0.0f; },
    [](CInstance*, float) {},
    [](CInstance*) { return 0.0f; },
    [](CInstance*) { return 0.0f; },
    [](CInstance*, float, float) {},
    [](CInstance*) { return false; },
    [](CInstance*, CInstance*) {},
    [](void (*)(int, int, void*), void*) {},
    [](void (*)(CInstance*, void*), void*) {},
    [](CInstance*) { return false; },
    [](CInstance*) {},
    [] { return false; },
    [](float) {},
    [](int, CInstance*, CInstance*, bool (*)(CInstance*, void*), void*) {},
    [](CInstance*) { return -1; },
    [](int, CInstance*, CInstance*) { return static_cast<CInstance*>(nullptr); },
};
