// Emitters: regions of a system that create particles at once (bursts) or every update (streams);
// see ParticleSystem.h.
#include <cmath>

#include "core/Console.h"
#include "core/Random.h"
#include "particles/ParticleCounts.h"
#include "particles/ParticleSystem.h"

namespace {

RParticleEmitter* Emitter(int ps, int em) {
  RParticleSystem* s = ParticleSystem_Get(ps);
  if (s == nullptr || em < 0 || em >= static_cast<int>(s->emitters.size())) return nullptr;
  return &s->emitters[static_cast<size_t>(em)];
}

RParticleEmitter* EmitterInUse(int ps, int em) {
  RParticleEmitter* e = Emitter(ps, em);
  return e != nullptr && e->inUse ? e : nullptr;
}

// A point of the unit square by the emitter's distribution and shape. The inverse gaussian takes
// one coordinate evenly (unless on a line) so that points gather along the edges rather than in
// the corners; ellipse and diamond draw again until the point falls inside.
void RegionPoint(const RParticleEmitter& e, float& u, float& v) {
  for (;;) {
    u = MyRandom(0, 1, e.distribution);
    v = MyRandom(0, 1, e.distribution);
    if (e.distribution == eEmitter_InvGaussian && e.shape != eEmitter_Line) {
      const double r = fQZRandom(1);
      const float w = static_cast<float>(fQZRandom(1));
      if (r < 0.5) u = w;
      else v = w;
    }
    switch (e.shape) {
      case eEmitter_Ellipse:
        if ((u - 0.5f) * (u - 0.5f) + (v - 0.5f) * (v - 0.5f) <= 0.25f) return;
        break;
      case eEmitter_Diamond:
        if (std::fabs(u - 0.5f) + std::fabs(v - 0.5f) <= 0.5f) return;
        break;
      case eEmitter_Line:
        v = u;
        return;
      default:
        return;
    }
  }
}

}  // namespace

int ParticleSystem_Emitter_Create(int ps) {
  RParticleSystem* s = ParticleSystem_Get(ps);
  if (s == nullptr) return -1;
  size_t i = 0;
  while (i < s->emitters.size() && s->emitters[i].inUse) ++i;
  if (i == s->emitters.size()) s->emitters.emplace_back();
  s->emitters[i] = RParticleEmitter{};
  s->emitters[i].inUse = true;
  ++activeParticleEmitters;
  return static_cast<int>(i);
}

void ParticleSystem_Emitter_Clear(int ps, int em) {
  if (RParticleEmitter* e = EmitterInUse(ps, em)) {
    *e = RParticleEmitter{};
    e->inUse = true;
  }
}

void ParticleSystem_Emitter_Destroy(int ps, int em) {
  if (RParticleEmitter* e = EmitterInUse(ps, em)) {
    e->inUse = false;
    --activeParticleEmitters;
  }
}

bool ParticleSystem_Emitter_Exists(int ps, int em) { return EmitterInUse(ps, em) != nullptr; }

void ParticleSystem_Emitter_DestroyAll(int ps) {
  RParticleSystem* s = ParticleSystem_Get(ps);
  if (s == nullptr) return;
  for (const RParticleEmitter& e : s->emitters) activeParticleEmitters -= e.inUse ? 1 : 0;
  s->emitters.clear();
  s->emitters.shrink_to_fit();
}

void ParticleSystem_Emitter_Region(int ps, int em, float xmin, float xmax, float ymin, float ymax, int shape,
                                   int distribution) {
  if (RParticleEmitter* e = EmitterInUse(ps, em)) {
    e->xmin = xmin;
    e->xmax = xmax;
    e->ymin = ymin;
    e->ymax = ymax;
    e->shape = shape;
    e->distribution = distribution;
  }
}

void ParticleSystem_Emitter_Burst(int ps, int em, int type, int number) {
  RParticleSystem* s = ParticleSystem_Get(ps);
  const RParticleEmitter* e = EmitterInUse(ps, em);
  if (e == nullptr || !ParticleType_Exists(type)) return;
  if (number < 0) number = QZRandom(number) == 0 ? 1 : 0;  // one chance in |number|
  number = ParticleSystem_Reserve(*s, number);
  const RParticleEmitter region = *e;
  for (int i = 0; i < number; ++i) {
    float u, v;
    RegionPoint(region, u, v);
    ParticleSystem_Append(*s, type, region.xmin + (region.xmax - region.xmin) * u,
                          region.ymin + (region.ymax - region.ymin) * v);
  }
}

void ParticleSystem_Emitter_Stream(int ps, int em, int type, int number) {
  RParticleSystem* s = ParticleSystem_Get(ps);
  if (s == nullptr) {
    dbg_csol->Output("part_emitter_stream :: particle system does not exist!\n");
    return;
  }
  // Only the emitter number is checked: a stream may be set on an emitter not in use.
  RParticleEmitter* e = Emitter(ps, em);
  if (e == nullptr) {
    dbg_csol->Output("part_emitter_stream :: specified emitter does not exist\n");
    return;
  }
  e->type = type;
  e->number = number;
}
