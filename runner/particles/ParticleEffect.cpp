// The legacy effects; see ParticleEffect.h.
#include "particles/ParticleEffect.h"

#include <cmath>

#include "core/Random.h"
#include "core/RuntimeMode.h"
#include "core/Timing.h"
#include "particles/ParticleSystem.h"
#include "room/Room.h"
#include "run/MainLoop.h"

// Each effect call runs CheckSystems, which replaces either handle whenever ParticleSystem_Exists
// reports it gone, so a destroyed effect system is made again on the next effect.
int ps_below = -1, ps_above = -1;

namespace {

// The effect types, made in this order by CreateTypes: per size a main and a core explosion type,
// then three per kind (one per size; the firework uses its first for every size), rain and snow.
int pt_explosion[6], pt_ring[3], pt_ellipse[3], pt_firework[3], pt_smoke[3], pt_smokeup[3], pt_star[3],
    pt_spark[3], pt_flare[3], pt_cloud[3], pt_rain, pt_snow;

// Makes 35 types: eleven groups of three (pt_explosion counts as two groups, filling its six
// slots) plus rain and snow, so Explosion's pt_explosion[2 * i] and [2 * i + 1] stay within the
// six slots for any size index 0 to 2.
void CreateTypes() {
  for (int* group : {pt_explosion, pt_explosion + 3, pt_ring, pt_ellipse, pt_firework, pt_smoke, pt_smokeup, pt_star,
                     pt_spark, pt_flare, pt_cloud})
    for (int i = 0; i < 3; ++i) group[i] = ParticleType_Create();
  pt_rain = ParticleType_Create();
  pt_snow = ParticleType_Create();
  types_created = true;
}

// The depth is set right after each system is made, and the two systems get different depths
// depending on g_isVesk.
void CheckSystems() {
  if (!ParticleSystem_Exists(ps_below)) {
    ps_below = ParticleSystem_Create(-1, true);
    ParticleSystem_Depth(ps_below, g_isVesk ? 50.0f : 100000.0f);
  }
  if (!ParticleSystem_Exists(ps_above)) {
    ps_above = ParticleSystem_Create(-1, true);
    ParticleSystem_Depth(ps_above, g_isVesk ? -15000.0f : -100000.0f);
  }
  if (!types_created) CreateTypes();
}

// Nearest integer, halves to even.
int Near(double v) { return static_cast<int>(std::nearbyint(v)); }

// Maps any size to an index 0 to 2 for the per-size tables: 0 gives 0, 2 gives 2, and anything
// else, such as 5 or -1, gives 1.
int SizeIndex(int size) { return size == 0 ? 0 : size == 2 ? 2 : 1; }

// f is the speed factor: speeds, size increments and gravity are multiplied by it and lives
// divided by it. With f 0.5, a life of 10 becomes 20 steps and a speed of 2 becomes 1.
struct Effect {
  int ps;
  float x, y;
  int size;  // 0 small, 1 medium, 2 large
  unsigned colour;
  float f;
};

// Creates 20 main particles in the effect colour, then one core particle with colour 0. For medium
// size with f 1, the main type gets speed 4, speed increment -0.18 and life 12 to 17.
void Explosion(const Effect& e) {
  static constexpr float a[3] = {0.1f, 0.3f, 0.4f}, b[3] = {0.05f, 0.1f, 0.2f}, v[3] = {2, 4, 7},
                         w[3] = {0.1f, 0.18f, 0.2f}, L1[3] = {10, 12, 15}, L2[3] = {15, 17, 20};
  const int i = e.size;
  const int main = pt_explosion[2 * i], core = pt_explosion[2 * i + 1];
  ParticleType_Shape(main, 10);
  ParticleType_Size(main, a[i], a[i], b[i] * e.f, 0);
  ParticleType_Orientation(main, 0, 360, 0, 0, false);
  ParticleType_Direction(main, 0, 360, 0, 0);
  ParticleType_Speed(main, v[i] * e.f, v[i] * e.f, -w[i] * e.f, 0);
  ParticleType_Alpha2(main, 0.6f, 0);
  ParticleType_Life(main, Near(L1[i] / e.f), Near(L2[i] / e.f));
  ParticleSystem_Particles_Create_Color(e.ps, main, e.x, e.y, e.colour, 20);
  ParticleType_Shape(core, 10);
  ParticleType_Size(core, a[i], a[i], 2 * b[i] * e.f, 0);
  ParticleType_Orientation(core, 0, 360, 0, 0, false);
  ParticleType_Alpha2(core, 0.8f, 0);
  ParticleType_Life(core, Near(L2[i] / e.f), Near(L2[i] / e.f));
  ParticleSystem_Particles_Create_Color(e.ps, core, e.x, e.y, 0, 1);
}

// Only configures the type; Ring and Ellipse create the particle afterwards. Size starts at 0 and
// grows by g[i] * f per step while alpha runs from 1 to 0.
void RingLike(const Effect& e, int type, const float (&g)[3]) {
  static constexpr float h[3] = {10, 13, 18}, l[3] = {12, 15, 20};
  const int i = e.size;
  ParticleType_Shape(type, 6);
  ParticleType_Alpha2(type, 1, 0);
  ParticleType_Size(type, 0, 0, g[i] * e.f, 0);
  ParticleType_Life(type, Near(h[i] / e.f), Near(l[i] / e.f));
}

void Ring(const Effect& e) {
  static constexpr float g[3] = {0.15f, 0.25f, 0.4f};
  const int t = pt_ring[e.size];
  RingLike(e, t, g);
  ParticleSystem_Particles_Create_Color(e.ps, t, e.x, e.y, e.colour, 1);
}

void Ellipse(const Effect& e) {
  static constexpr float g[3] = {0.2f, 0.35f, 0.6f};
  const int t = pt_ellipse[e.size];
  RingLike(e, t, g);
  // Applied after RingLike, so the ellipse is the ring's setup with its y scale halved.
  ParticleType_Scale(t, 1, 0.5f);
  ParticleSystem_Particles_Create_Color(e.ps, t, e.x, e.y, e.colour, 1);
}

// Every size uses pt_firework[0]; the size only picks the count (75, 150 or 250), the top speed,
// the life range and the gravity strength.
void Firework(const Effect& e) {
  static constexpr int n[3] = {75, 150, 250};
  static constexpr float m[3] = {3, 6, 8}, L1[3] = {15, 20, 30}, L2[3] = {25, 30, 40}, g[3] = {0.1f, 0.15f, 0.17f};
  const int i = e.size, t = pt_firework[0];
  ParticleType_Shape(t, 8);
  ParticleType_Size(t, 0.1f, 0.2f, 0, 0);
  ParticleType_Speed(t, 0.5f * e.f, m[i] * e.f, 0, 0);
  ParticleType_Direction(t, 0, 360, 0, 0);
  ParticleType_Alpha2(t, 1, 0.4f);
  ParticleType_Life(t, Near(L1[i] / e.f), Near(L2[i] / e.f));
  ParticleType_Gravity(t, g[i] * e.f, 270);
  ParticleSystem_Particles_Create_Color(e.ps, t, e.x, e.y, e.colour, n[i]);
}

// Places n[i] particles one at a time, each offset from (x, y) by QZRandom(2 * d[i]) minus d[i] on
// each axis; for medium size that is 11 particles with d = 15. Only the up variant sets a speed
// and direction 90.
void SmokeLike(const Effect& e, int t, bool up) {
  static constexpr float a[3] = {0.2f, 0.4f, 0.4f}, b[3] = {0.4f, 0.7f, 1.0f}, l[3] = {25, 30, 50}, p[3] = {3, 5, 6},
                         q[3] = {4, 6, 7};
  static constexpr int d[3] = {5, 15, 30}, n[3] = {6, 11, 16};
  const int i = e.size;
  ParticleType_Shape(t, 10);
  ParticleType_Size(t, a[i], b[i], -0.01f * e.f, 0);
  ParticleType_Alpha2(t, 0.4f, 0);
  const int life = Near(l[i] / e.f);
  ParticleType_Life(t, life, life);
  if (up) {
    ParticleType_Speed(t, p[i] * e.f, q[i] * e.f, 0, 0);
    ParticleType_Direction(t, 90, 90, 0, 0);
  }
  for (int k = 0; k < n[i]; ++k) {
    const float x = e.x - d[i] + static_cast<float>(QZRandom(2 * d[i]));
    const float y = e.y - d[i] + static_cast<float>(QZRandom(2 * d[i]));
    ParticleSystem_Particles_Create_Color(e.ps, t, x, y, e.colour, 1);
  }
}

// smallMax is the upper size bound used for size 0 only; the medium and large bounds are fixed.
// Size shrinks by k[i] * f each step.
void StarLike(const Effect& e, int t, int shape, float smallMax) {
  static constexpr float a[3] = {0.4f, 0.75f, 1.2f}, k[3] = {0.02f, 0.03f, 0.04f}, l[3] = {20, 25, 30};
  const float b[3] = {smallMax, 0.75f, 1.2f};
  const int i = e.size;
  ParticleType_Shape(t, shape);
  ParticleType_Size(t, a[i], b[i], -k[i] * e.f, 0);
  ParticleType_Orientation(t, 0, 360, 0, 0, false);
  const int life = Near(l[i] / e.f);
  ParticleType_Life(t, life, life);
  ParticleSystem_Particles_Create_Color(e.ps, t, e.x, e.y, e.colour, 1);
}

// Alpha goes 0, 0.3, 0, so the cloud fades in and out over its 100 / f steps.
void Cloud(const Effect& e) {
  static constexpr float a[3] = {2, 4, 8};
  const int t = pt_cloud[e.size];
  ParticleType_Shape(t, 10);
  ParticleType_Size(t, a[e.size], a[e.size], 0, 0);
  ParticleType_Scale(t, 1, 0.5f);
  ParticleType_Alpha3(t, 0, 0.3f, 0);
  const int life = Near(100 / e.f);
  ParticleType_Life(t, life, life);
  ParticleSystem_Particles_Create_Color(e.ps, t, e.x, e.y, e.colour, 1);
}

// Ignores the effect position and returns with no particles when there is no room. With f 1, a
// room 480 high gives a life of 96 steps; x is the room width times 1.2 times fQZRandom(1), and y
// is fQZRandom(20) minus 30.
void Rain(const Effect& e) {
  static constexpr int n[3] = {2, 5, 9};
  if (Run_Room == nullptr) return;
  const int w = Run_Room->m_width, h = Run_Room->m_height;
  const int t = pt_rain;
  ParticleType_Shape(t, 3);
  ParticleType_Size(t, 0.2f, 0.3f, 0, 0);
  ParticleType_Orientation(t, 0, 0, 0, 0, true);
  ParticleType_Speed(t, 7 * e.f, 7 * e.f, 0, 0);
  ParticleType_Direction(t, 260, 260, 0, 0);
  ParticleType_Alpha1(t, 0.4f);
  const int life = Near(static_cast<float>(h) * 0.2f / e.f);
  ParticleType_Life(t, life, life);
  for (int k = 0; k < n[e.size]; ++k) {
    const float x = static_cast<float>(w * 1.2 * fQZRandom(1));
    const float y = static_cast<float>(fQZRandom(20) - 30);
    ParticleSystem_Particles_Create_Color(e.ps, t, x, y, e.colour, 1);
  }
}

// The snow life is 0.5 * h / f, so a room 480 high with f 1 gives 240 steps. Directions run from
// 240 to 300 with a wiggle of 20, and x is shifted 60 left of the rain's span.
void Snow(const Effect& e) {
  static constexpr int n[3] = {1, 3, 7};
  if (Run_Room == nullptr) return;
  const int w = Run_Room->m_width, h = Run_Room->m_height;
  const int t = pt_snow;
  ParticleType_Shape(t, 13);
  ParticleType_Size(t, 0.1f, 0.25f, 0, 0);
  ParticleType_Alpha1(t, 0.6f);
  ParticleType_Orientation(t, 0, 360, 0, 0, false);
  ParticleType_Speed(t, 2.5f * e.f, 3 * e.f, 0, 0);
  ParticleType_Direction(t, 240, 300, 0, 20);
  ParticleType_Life(t, Near(static_cast<float>(h) * 0.5f / e.f), Near(h * 0.5 / static_cast<double>(e.f)));
  for (int k = 0; k < n[e.size]; ++k) {
    const float x = static_cast<float>(w * 1.2 * fQZRandom(1) - 60);
    const float y = static_cast<float>(fQZRandom(20) - 30);
    ParticleSystem_Particles_Create_Color(e.ps, t, x, y, e.colour, 1);
  }
}

}  // namespace

// Returns 1 unless both the target and Fps exceed 30. For example, a room speed of 60 with Fps 58
// gives a ratio of about 1.03, below 1.2, so the factor is 30/60 = 0.5. With Fps 40 the ratio is
// 1.5, so the factor is 30/40 = 0.75.
float Effect_SpeedFactor() {
  double target;
  if (g_isVesk) {
    target = std::trunc(g_GameTimer.GetFPS());
  } else {
    target = Run_Room != nullptr ? std::trunc(static_cast<double>(Run_Room->m_speed)) : 0.0;
    if (!(target > 0)) return 1;
  }
  const auto fps = static_cast<double>(Fps);
  if (!(target > 30 && fps > 30)) return 1;
  return static_cast<float>(target / fps < 1.2 ? 30 / target : 30 / fps);
}

// CheckSystems runs before the kind check, so an out-of-range kind still makes the systems and
// types. Kind 11 reaches the default case, and the speed factor is computed once per call.
void Effect_Create(bool below, int kind, float x, float y, int size, unsigned colour) {
  CheckSystems();
  if (kind < 0 || kind > 11) return;
  const Effect e{below ? ps_below : ps_above, x, y, SizeIndex(size), colour, Effect_SpeedFactor()};
  switch (kind) {
    case 0: Explosion(e); break;
    case 1: Ring(e); break;
    case 2: Ellipse(e); break;
    case 3: Firework(e); break;
    case 4: SmokeLike(e, pt_smoke[e.size], false); break;
    case 5: SmokeLike(e, pt_smokeup[e.size], true); break;
    case 6: StarLike(e, pt_star[e.size], 4, 0.3f); break;
    case 7: StarLike(e, pt_spark[e.size], 9, 0.4f); break;
    case 8: StarLike(e, pt_flare[e.size], 8, 0.4f); break;
    case 9: Cloud(e); break;
    case 10: Rain(e); break;
    default: Snow(e); break;
  }
}

// Removes particles only; the two systems and the 35 types stay for later effects.
void Effect_Clear() {
  ParticleSystem_Particles_Clear(ps_below);
  ParticleSystem_Particles_Clear(ps_above);
}
