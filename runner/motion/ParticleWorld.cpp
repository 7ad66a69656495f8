// The particle hooks' defaults: no room, so nothing is placed or found; see ParticleWorld.h.
#include "motion/ParticleWorld.h"

ParticleWorldHooks g_ParticleWorldHooks = {
    [](int, int) { return -1; },
    [](int, int, int*, int*) { return ParticleLayerPlacement::NoLayer; },
    [](int, const char*, int) { return -1; },
    [](int) {},
    [](int, ParticleLayerInfo*) { return false; },
    [](const char*, int) { return -1; },
    [](int*, int*) { return false; },
    [] { return 0.0; },
    [] { return 0.0; },
};
