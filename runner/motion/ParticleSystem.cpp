// Particle systems with their least behaviour: none exists; see ParticleSystem.h.
#include "motion/ParticleSystem.h"

namespace {
constexpr float kNoDepth = -1e9f;
}  // namespace

float ParticleSystem_LargestDepth() { return kNoDepth; }
float ParticleSystem_NextDepth(float) { return kNoDepth; }
void ParticleSystem_DrawDepth(float) {}
void ParticleSystem_AutoDraw(int) {}
