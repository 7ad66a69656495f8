// The particle system table, particles and the per-step update; see ParticleSystem.h. Emitters
// are in ParticleEmitter.cpp, layers in ParticleLayers.cpp, drawing in ParticleDraw.cpp.
#include "particles/ParticleSystem.h"

#include <algorithm>
#include <cmath>

#include "core/Console.h"
#include "core/Error.h"
#include "core/Profiler.h"
#include "core/Random.h"
#include "core/RuntimeMode.h"
#include "particles/ParticleCounts.h"
#include "particles/ParticleMath.h"
#include "particles/ParticleShapes.h"
#include "particles/ParticleWorld.h"

int activeParticleEmitters = 0;

namespace {

std::vector<RParticleSystem*> g_Systems;

// n particles of type at (x, y); none of a missing type, which would leave blank records.
void Spawn(RParticleSystem& s, int type, int n, float x, float y) {
  if (!ParticleType_Exists(type)) return;
  n = ParticleSystem_Reserve(s, n);
  for (int i = 0; i < n; ++i) ParticleSystem_Append(s, type, x, y);
}

// How many particles a spawn count gives: n for n > 0; one with chance 1/|n| for n < 0.
int SpawnCount(int n) {
  if (n >= 0) return n;
  return ParticleMath::TruncToInt(-static_cast<double>(n) * fQZRandom(1)) == 0 ? 1 : 0;
}

// What the update needs of a type, worked out once per update for each type it meets: the
// gravity's pull per step, the turn by the direction increment, and the turns of the 24 phases
// of the direction wiggle.
struct TypeMotion {
  uint32_t update = 0;  // the update these were worked out for
  bool gravity, turns, wiggles, colours;
  float gravityX, gravityY;  // x right, y up
  float turnCos, turnSin;
  float wiggleCos[24], wiggleSin[24];
};
std::vector<TypeMotion> g_TypeMotion;  // by type number; grows with the type table
uint32_t g_UpdateSerial = 0;

const TypeMotion& MotionOf(int type, const RParticleType& t) {
  using ParticleMath::kDegToRad;
  if (static_cast<size_t>(type) >= g_TypeMotion.size()) g_TypeMotion.resize(static_cast<size_t>(type) + 1);
  TypeMotion& m = g_TypeMotion[static_cast<size_t>(type)];
  if (m.update == g_UpdateSerial) return m;
  m.update = g_UpdateSerial;
  m.gravity = t.gravAmount != 0;
  const float g = t.gravDir * kDegToRad;
  m.gravityX = t.gravAmount * std::cos(g);
  m.gravityY = t.gravAmount * std::sin(g);
  m.turns = t.dirIncr != 0;
  m.turnCos = std::cos(t.dirIncr * kDegToRad);
  m.turnSin = std::sin(t.dirIncr * kDegToRad);
  m.wiggles = t.dirWiggle != 0;
  for (int phase = 0; phase < 24 && m.wiggles; ++phase) {
    const float w = ParticleMath::Triangle(static_cast<float>(phase) / 6) * t.dirWiggle * kDegToRad;
    m.wiggleCos[phase] = std::cos(w);
    m.wiggleSin[phase] = std::sin(w);
  }
  m.colours = t.colourMode == eParticleColour_Two || t.colourMode == eParticleColour_Three;
  return m;
}

// One step of a living particle: speed, direction and gravity, the move (bent by the wiggles,
// triangle waves of the age phased by the seed, which bend this move only), size, colour and
// alpha.
inline void Move(RParticle& p, const RParticleType& t, const TypeMotion& m) {
  p.xprevious = p.x;
  p.yprevious = p.y;
  p.speed = std::max(0.0f, p.speed + t.speedIncr);
  if (m.turns) {
    const float x = p.dirX * m.turnCos - p.dirY * m.turnSin;
    p.dirY = p.dirY * m.turnCos + p.dirX * m.turnSin;
    p.dirX = x;
  }
  p.angle += t.angIncr;
  if (m.gravity) {
    const float vx = p.speed * p.dirX + m.gravityX, vy = p.speed * p.dirY + m.gravityY;
    const float length = std::sqrt(vx * vx + vy * vy);
    p.speed = length;
    if (length > 0) {
      p.dirX = vx / length;
      p.dirY = vy / length;
    } else {
      p.dirX = 0;  // no motion points up
      p.dirY = 1;
    }
  }
  const uint32_t age = static_cast<uint32_t>(p.age), seed = static_cast<uint32_t>(p.seed);
  const float speed = p.speed + ParticleMath::Triangle(static_cast<float>((age + 4 * seed) % 20) / 5) * t.speedWiggle;
  float dx = p.dirX, dy = p.dirY;
  if (m.wiggles) {
    const uint32_t phase = (age + 3 * seed) % 24;
    dx = p.dirX * m.wiggleCos[phase] - p.dirY * m.wiggleSin[phase];
    dy = p.dirY * m.wiggleCos[phase] + p.dirX * m.wiggleSin[phase];
  }
  p.x += dx * speed;
  p.y -= dy * speed;

  p.size = std::max(0.0f, p.size + t.sizeIncr);
  if (m.colours) ParticleType_ComputeColour(t, &p);
  const float a = p.life >= 1 ? 2.0f * static_cast<float>(p.age) / static_cast<float>(p.life) : 1.0f;
  p.alpha = a < 1 ? (1 - a) * t.alpha1 + a * t.alpha2 : (2 - a) * t.alpha2 + (a - 1) * t.alpha3;
}

// One pass over the particles: each ages; the dying spawn their death type and the living their
// step type; the dead are dropped keeping the order and the living move. Particles spawned here
// are appended and visited in the same pass, so a newborn may die and spawn at once. Types that
// spawn one another every step would keep the pass going for ever: once the system holds as many
// particles as it may (dead ones not yet dropped included), spawning stops for the rest of the pass,
// which then only ages and moves what is there, and the console says so once.
void UpdateParticles(int ps, RParticleSystem& s) {
  if (++g_UpdateSerial == 0) ++g_UpdateSerial;  // 0 marks a type not yet worked out
  bool spawning = true;
  int kept = 0;
  int lastType = -1;
  const RParticleType* t = nullptr;
  const TypeMotion* m = nullptr;
  for (int i = 0; i < s.count; ++i) {
    RParticle* p = &s.particles[static_cast<size_t>(i)];
    ++p->age;
    const bool dies = p->age >= p->life;
    if (p->type != lastType) {
      lastType = p->type;
      t = ParticleType_Get(lastType);
      m = t != nullptr ? &MotionOf(lastType, *t) : nullptr;
    }
    if (t != nullptr && spawning) {
      int spawnType = -1, number = 0;
      if (dies) {
        spawnType = t->deathType;
        number = t->deathNumber;
      } else if (t->stepNumber != 0) {
        if (t->stepType == p->type) {
          Error_Show("Error: a particle cannot spawn another of the same type", false);
        } else {
          spawnType = t->stepType;
          number = t->stepNumber;
        }
      }
      if (number != 0) {
        // A spawn may grow the array and move p.
        Spawn(s, spawnType, SpawnCount(number), p->x, p->y);
        p = &s.particles[static_cast<size_t>(i)];
        if (s.count >= kMaxParticlesPerSystem) {
          spawning = false;
          dbg_csol->Output("part_system_update :: particle system %d is full (%d particles): no more spawn this step\n",
                           ps, kMaxParticlesPerSystem);
        }
      }
    }
    if (dies) continue;
    if (t != nullptr) Move(*p, *t, *m);
    if (kept != i) s.particles[static_cast<size_t>(kept)] = *p;
    ++kept;
  }
  s.count = kept;
}

void ReleaseParticles(RParticleSystem& s) {
  s.particles.clear();
  s.particles.shrink_to_fit();
  s.count = 0;
}

void ReleaseEmitters(RParticleSystem& s) {
  for (const RParticleEmitter& e : s.emitters) activeParticleEmitters -= e.inUse ? 1 : 0;
  s.emitters.clear();
  s.emitters.shrink_to_fit();
}

}  // namespace

RParticleSystem* ParticleSystem_Get(int ps) {
  if (ps < 0 || ps >= static_cast<int>(g_Systems.size())) return nullptr;
  return g_Systems[static_cast<size_t>(ps)];
}

int ParticleSystem_TableLength() { return static_cast<int>(g_Systems.size()); }

int CountParticleSystems() {
  int n = 0;
  for (const RParticleSystem* s : g_Systems) n += s != nullptr ? 1 : 0;
  return n;
}

int ParticleSystem_Reserve(RParticleSystem& s, int number) {
  number = std::min(std::max(number, 0), kMaxParticlesPerSystem - s.count);
  const size_t need = static_cast<size_t>(s.count) + static_cast<size_t>(number);
  if (need > s.particles.size()) s.particles.resize(std::max(need, static_cast<size_t>(s.count) + 100));
  return number;
}

RParticle& ParticleSystem_Append(RParticleSystem& s, int type, float x, float y) {
  RParticle& p = s.particles[static_cast<size_t>(s.count++)];
  p = RParticle{};
  CreateParticle(x, y, type, &p);
  return p;
}

int ParticleSystem_Create(int layer, bool persistent) {
  int element = -1, layerDepth = 0;
  size_t slot = 0;
  while (slot < g_Systems.size() && g_Systems[slot] != nullptr) ++slot;
  const int id = static_cast<int>(slot);
  if (g_isVesk) {
    if (layer == -1) {
      element = ParticleWorld_AddAtDepth(id, 0);
    } else {
      switch (ParticleWorld_AddToLayer(id, layer, &element, &layerDepth)) {
        case ParticleLayerPlacement::Placed: break;
        case ParticleLayerPlacement::OtherRoom: element = ParticleWorld_AddAtDepth(id, 0); break;
        case ParticleLayerPlacement::NoLayer:
        case ParticleLayerPlacement::Refused: return -1;
      }
    }
  }
  auto* s = new RParticleSystem();
  if (slot == g_Systems.size()) g_Systems.push_back(s);
  else g_Systems[slot] = s;
  s->elementId = element;
  s->roomOwned = g_isVesk && !persistent;
  if (g_isVesk && layer != -1 && element != -1) s->depth = static_cast<float>(layerDepth);
  return id;
}

bool ParticleSystem_Exists(int ps) { return ParticleSystem_Get(ps) != nullptr; }

void ParticleSystem_Clear(int ps, bool relink) {
  RParticleSystem* s = ParticleSystem_Get(ps);
  if (s == nullptr) return;
  ReleaseParticles(*s);
  ReleaseEmitters(*s);
  s->oldToNew = true;
  s->depth = 0;
  s->x = s->y = 0;
  s->automaticUpdate = s->automaticDraw = true;
  if (relink && g_isVesk) {
    ParticleLayerInfo info{};
    const bool onLayer = s->elementId != -1 && ParticleWorld_ElementLayer(s->elementId, &info);
    if (!onLayer || info.depth != 0) {
      if (s->elementId != -1) ParticleWorld_RemoveElement(s->elementId);
      s->elementId = ParticleWorld_AddAtDepth(ps, 0);
    }
  }
}

void ParticleSystem_Destroy(int ps) {
  RParticleSystem* s = ParticleSystem_Get(ps);
  if (s == nullptr) return;
  ParticleSystem_Clear(ps, false);
  if (s->elementId != -1) ParticleWorld_RemoveElement(s->elementId);
  ParticleSystem_ForgetDepthChange(ps);
  delete s;
  g_Systems[static_cast<size_t>(ps)] = nullptr;
}

void ParticleSystem_DestroyAll() {
  for (int i = 0; i < static_cast<int>(g_Systems.size()); ++i) ParticleSystem_Destroy(i);
  g_Systems.clear();
  g_Systems.shrink_to_fit();
}

void ParticleSystem_DrawOrder(int ps, bool oldtonew) {
  if (RParticleSystem* s = ParticleSystem_Get(ps)) s->oldToNew = oldtonew;
}

void ParticleSystem_Position(int ps, float x, float y) {
  if (RParticleSystem* s = ParticleSystem_Get(ps)) {
    s->x = x;
    s->y = y;
  }
}

void ParticleSystem_AutomaticUpdate(int ps, bool on) {
  if (RParticleSystem* s = ParticleSystem_Get(ps)) s->automaticUpdate = on;
}

void ParticleSystem_AutomaticDraw(int ps, bool on) {
  if (RParticleSystem* s = ParticleSystem_Get(ps)) s->automaticDraw = on;
}

void ParticleSystem_Particles_Create(int ps, int type, float x, float y, int number) {
  RParticleSystem* s = ParticleSystem_Get(ps);
  if (s == nullptr) {
    dbg_csol->Output("part_particles_create :: particle system does not exist!\n");
    return;
  }
  if (!ParticleType_Exists(type)) {
    dbg_csol->Output("part_particles_create :: particle type does not exist!\n");
    return;
  }
  Spawn(*s, type, number, x, y);
}

void ParticleSystem_Particles_Create_Color(int ps, int type, float x, float y, uint32_t colour, int number) {
  RParticleSystem* s = ParticleSystem_Get(ps);
  const int first = s != nullptr ? s->count : 0;
  ParticleSystem_Particles_Create(ps, type, x, y, number);
  if (s == nullptr) return;
  for (int i = first; i < s->count; ++i) s->particles[static_cast<size_t>(i)].colour = colour;
}

void ParticleSystem_Particles_Clear(int ps) {
  if (RParticleSystem* s = ParticleSystem_Get(ps)) ReleaseParticles(*s);
}

int ParticleSystem_Particles_Count(int ps) {
  const RParticleSystem* s = ParticleSystem_Get(ps);
  return s != nullptr ? s->count : 0;
}

void ParticleSystem_Update(int ps) {
  RParticleSystem* s = ParticleSystem_Get(ps);
  if (s == nullptr) return;
  UpdateParticles(ps, *s);
  for (size_t e = 0; e < s->emitters.size(); ++e) {
    const RParticleEmitter em = s->emitters[e];
    if (em.inUse && em.number != 0) ParticleSystem_Emitter_Burst(ps, static_cast<int>(e), em.type, em.number);
  }
}

void ParticleSystem_UpdateAll() {
  ProfileScope profile(TYPE_ENGINE, ePRF_ParticleSystem_UpdateAll);
  for (int i = 0; i < static_cast<int>(g_Systems.size()); ++i) {
    const RParticleSystem* s = g_Systems[static_cast<size_t>(i)];
    if (s != nullptr && s->automaticUpdate) ParticleSystem_Update(i);
  }
}

void INITIALIZE_Particle_Main() {
  ParticleType_DestroyAll();
  ParticleSystem_DestroyAll();
}

void FINALIZE_Particle_Main() {
  // The rooms, and the layer elements they own, are gone by shut-down: the systems forget theirs.
  for (RParticleSystem* s : g_Systems)
    if (s != nullptr) s->elementId = -1;
  ParticleSystem_DestroyAll();
  ParticleType_DestroyAll();
  Part_FreeTextures();
}
