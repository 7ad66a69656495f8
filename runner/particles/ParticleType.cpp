// The particle type table, particle creation and the colour rules; see ParticleType.h.
#include "particles/ParticleType.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/Colour.h"
#include "core/Random.h"
#include "particles/ParticleCounts.h"
#include "particles/ParticleMath.h"

bool types_created = false;

namespace {

// Slot table: a type's number is its index; a destroyed type leaves a null slot.
std::vector<RParticleType*> g_Types;

// A value between a and b, a when the range is not positive.
float Pick(double a, double b) {
  // The negated test also sends a NaN range to a, and an empty range draws no random number, so it
  // does not advance the random sequence. Example: Pick(2, 6) gives 2 + 4 * r, and Pick(5, 5)
  // gives 5.
  if (!(b - a > 0)) return static_cast<float>(a);
  return static_cast<float>(a + (b - a) * fQZRandom(1));
}

// The colour while the particle is new: the start colour of its mode.
void StartColour(const RParticleType& t, RParticle* p) {
  switch (t.colourMode) {
    case eParticleColour_One:
    case eParticleColour_Two:
    case eParticleColour_Three:
      p->colour = t.colour[0];
      break;
    case eParticleColour_RGB:
    case eParticleColour_HSV: {
      int v[3];
      // RGB and HSV keep min/max pairs at colour[2i] and colour[2i+1]. Each channel is picked in
      // its range and truncated, so a red range of 100 to 200 may give 150.7 and then 150.
      for (int i = 0; i < 3; ++i) v[i] = ParticleMath::TruncToInt(Pick(t.colour[2 * i], t.colour[2 * i + 1]));
      if (t.colourMode == eParticleColour_RGB) {
        // Red goes in the low byte, green in bits 8-15 and blue in bits 16-23.
        p->colour = static_cast<uint32_t>(v[0] & 0xFF) | static_cast<uint32_t>(v[1] & 0xFF) << 8 |
                    static_cast<uint32_t>(v[2] & 0xFF) << 16;
      } else {
        THSV hsv = Color_HSV(static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]));
        p->colour = Color_HSVToColor(hsv);
      }
      break;
    }
    case eParticleColour_Mix:
      // The blend fraction is drawn once, at creation. The update recomputes colours only for the
      // Two and Three modes, so a Mix particle keeps this colour.
      p->colour = Color_Merge(t.colour[0], t.colour[1], static_cast<float>(fQZRandom(1)));
      break;
    // Any other mode leaves the colour the record already holds.
    default:
      break;
  }
}

}  // namespace

// Both an index outside the table and a destroyed slot give null, so callers need only the one
// test.
RParticleType* ParticleType_Get(int ind) {
  if (ind < 0 || ind >= static_cast<int>(g_Types.size())) return nullptr;
  return g_Types[static_cast<size_t>(ind)];
}

int ParticleType_Create() {
  // The lowest empty slot is reused first. Example: with types 0, 1 and 2, destroying 1 makes the
  // next Create return 1.
  for (size_t i = 0; i < g_Types.size(); ++i) {
    if (g_Types[i] == nullptr) {
      g_Types[i] = new RParticleType();
      return static_cast<int>(i);
    }
  }
  g_Types.push_back(new RParticleType());
  return static_cast<int>(g_Types.size()) - 1;
}

bool ParticleType_Exists(int ind) { return ParticleType_Get(ind) != nullptr; }

void ParticleType_Clear(int ind) {
  if (RParticleType* t = ParticleType_Get(ind)) {
    // Clear keeps the additive blend flag and resets everything else to the defaults.
    const bool additive = t->additive;
    *t = RParticleType();
    t->additive = additive;
  }
}

void ParticleType_Destroy(int ind) {
  if (RParticleType* t = ParticleType_Get(ind)) {
    delete t;
    g_Types[static_cast<size_t>(ind)] = nullptr;
  }
}

void ParticleType_DestroyAll() {
  // Empty slots hold null, and deleting null does nothing.
  for (RParticleType* t : g_Types) delete t;
  g_Types.clear();
  g_Types.shrink_to_fit();
  types_created = false;
}

int CountParticleTypes() {
  int n = 0;
  for (const RParticleType* t : g_Types) n += t != nullptr ? 1 : 0;
  return n;
}

void ParticleType_Shape(int ind, int shape) {
  if (RParticleType* t = ParticleType_Get(ind)) {
    t->shape = shape;
    // Setting a shape drops the sprite (-1), so the shape is drawn. Setting a sprite does not
    // touch the shape.
    t->sprite = -1;
  }
}

void ParticleType_Sprite(int ind, int sprite, bool animate, bool stretch, bool random) {
  if (RParticleType* t = ParticleType_Get(ind)) {
    t->sprite = sprite;
    t->animate = animate;
    t->stretch = stretch;
    t->randomFrame = random;
  }
}

void ParticleType_Size(int ind, float min, float max, float incr, float wiggle) {
  if (RParticleType* t = ParticleType_Get(ind)) {
    t->sizeMin = min;
    t->sizeMax = max;
    t->sizeIncr = incr;
    t->sizeWiggle = wiggle;
  }
}

void ParticleType_Scale(int ind, float xscale, float yscale) {
  if (RParticleType* t = ParticleType_Get(ind)) {
    t->xscale = xscale;
    t->yscale = yscale;
  }
}

void ParticleType_Life(int ind, int min, int max) {
  if (RParticleType* t = ParticleType_Get(ind)) {
    t->lifeMin = min;
    t->lifeMax = max;
  }
}

void ParticleType_Step(int ind, int number, int type) {
  if (RParticleType* t = ParticleType_Get(ind)) {
    t->stepNumber = number;
    t->stepType = type;
  }
}

void ParticleType_Death(int ind, int number, int type) {
  if (RParticleType* t = ParticleType_Get(ind)) {
    t->deathNumber = number;
    t->deathType = type;
  }
}

void ParticleType_Speed(int ind, float min, float max, float incr, float wiggle) {
  if (RParticleType* t = ParticleType_Get(ind)) {
    t->speedMin = min;
    t->speedMax = max;
    t->speedIncr = incr;
    t->speedWiggle = wiggle;
  }
}

void ParticleType_Direction(int ind, float min, float max, float incr, float wiggle) {
  if (RParticleType* t = ParticleType_Get(ind)) {
    t->dirMin = min;
    t->dirMax = max;
    t->dirIncr = incr;
    t->dirWiggle = wiggle;
  }
}

void ParticleType_Orientation(int ind, float min, float max, float incr, float wiggle, bool relative) {
  if (RParticleType* t = ParticleType_Get(ind)) {
    t->angMin = min;
    t->angMax = max;
    t->angIncr = incr;
    t->angWiggle = wiggle;
    t->angRelative = relative;
  }
}

void ParticleType_Gravity(int ind, float amount, float direction) {
  if (RParticleType* t = ParticleType_Get(ind)) {
    t->gravAmount = amount;
    t->gravDir = direction;
  }
}

namespace {
void SetColours(int ind, int mode, std::initializer_list<uint32_t> values) {
  if (RParticleType* t = ParticleType_Get(ind)) {
    t->colourMode = mode;
    int i = 0;
    // Values are written from index 0. Entries past the list keep whatever an earlier colour call
    // stored.
    for (uint32_t v : values) t->colour[i++] = v;
  }
}
// The ints are stored bit for bit in the unsigned colour array, which holds both colours and
// ranges.
uint32_t U(int v) { return static_cast<uint32_t>(v); }
}  // namespace

void ParticleType_Color1(int ind, uint32_t c1) { SetColours(ind, eParticleColour_One, {c1}); }
void ParticleType_Color2(int ind, uint32_t c1, uint32_t c2) { SetColours(ind, eParticleColour_Two, {c1, c2}); }
void ParticleType_Color3(int ind, uint32_t c1, uint32_t c2, uint32_t c3) {
  SetColours(ind, eParticleColour_Three, {c1, c2, c3});
}
void ParticleType_Color_Mix(int ind, uint32_t c1, uint32_t c2) { SetColours(ind, eParticleColour_Mix, {c1, c2}); }
void ParticleType_Color_RGB(int ind, int rmin, int rmax, int gmin, int gmax, int bmin, int bmax) {
  SetColours(ind, eParticleColour_RGB, {U(rmin), U(rmax), U(gmin), U(gmax), U(bmin), U(bmax)});
}
void ParticleType_Color_HSV(int ind, int hmin, int hmax, int smin, int smax, int vmin, int vmax) {
  SetColours(ind, eParticleColour_HSV, {U(hmin), U(hmax), U(smin), U(smax), U(vmin), U(vmax)});
}

void ParticleType_Alpha1(int ind, float a) { ParticleType_Alpha3(ind, a, a, a); }
// The middle alpha is the average. Example: Alpha2(1, 0) gives 1, 0.5 and 0.
void ParticleType_Alpha2(int ind, float a1, float a2) { ParticleType_Alpha3(ind, a1, (a1 + a2) * 0.5f, a2); }
void ParticleType_Alpha3(int ind, float a1, float a2, float a3) {
  if (RParticleType* t = ParticleType_Get(ind)) {
    t->alpha1 = a1;
    t->alpha2 = a2;
    t->alpha3 = a3;
  }
}

void ParticleType_Blend(int ind, bool additive) {
  if (RParticleType* t = ParticleType_Get(ind)) t->additive = additive;
}

// Distributions 1 and 2 match eEmitter_Gaussian and eEmitter_InvGaussian in ParticleSystem.h. Any
// other value is uniform over the range.
float MyRandom(float min, float max, int distribution) {
  const float range = max - min;
  if (!(range > 0)) return min;
  if (distribution == 1 || distribution == 2) {
    double x;
    do {
      // This is rejection sampling. x is uniform in [-3, 3) and is kept with chance exp(-x²/2),
      // which gives a normal curve cut off at ±3.
      x = (fQZRandom(1) - 0.5) * 6;
    } while (!(fQZRandom(1) < std::exp(-0.5 * x * x)));
    // The Gaussian shifts x into [0, 6), centred at 3. The inverse moves negative x to [3, 6), so
    // the peak sits at both ends. Example: x = -0.5 gives 5.5, which is 0.917 of the range, and x
    // = 0.5 stays at 0.083.
    if (distribution == 2) x = x < 0 ? x + 6 : x;
    else x += 3;
    // 0.16666667 is 1/6; it maps [0, 6) onto [0, 1) of the range.
    return min + range * static_cast<float>(x) * 0.16666667f;
  }
  return min + range * static_cast<float>(fQZRandom(1));
}

void CreateParticle(float x, float y, int type, RParticle* p) {
  const RParticleType* t = ParticleType_Get(type);
  // A missing type leaves the record untouched. Callers such as Spawn check the type first.
  if (t == nullptr) return;
  p->type = type;
  p->x = p->xprevious = x;
  p->y = p->yprevious = y;
  p->speed = Pick(t->speedMin, t->speedMax);
  ParticleSetDirection(*p, Pick(t->dirMin, t->dirMax));
  p->angle = Pick(t->angMin, t->angMax);
  // Life is truncated. Example: Pick(10, 20) may give 14.9, and the particle then lives 14
  // updates.
  p->life = ParticleMath::TruncToInt(Pick(t->lifeMin, t->lifeMax));
  p->age = 0;
  StartColour(*t, p);
  p->alpha = t->alpha1;
  p->size = Pick(t->sizeMin, t->sizeMax);
  p->startFrame = t->randomFrame ? static_cast<int32_t>(QZRandom(10000)) : 0;
  // The seed phases the speed and direction wiggles, so particles born together do not wiggle in
  // step.
  p->seed = static_cast<int32_t>(QZRandom(100000));
}

void ParticleType_ComputeColour(const RParticleType& t, RParticle* p) {
  // A new particle, or one with no positive life, gets its start colour.
  if (p->age == 0 || p->life <= 0) {
    StartColour(t, p);
    return;
  }
  // life > 0 here, so the fractions are finite (std::min rather than a call to fmin).
  if (t.colourMode == eParticleColour_Two) {
    // The fraction age/life is capped at 1. Example: at age 10 of life 40 the colour is a quarter
    // of the way to the second colour.
    p->colour = Color_Merge(t.colour[0], t.colour[1], std::min(1.0f, static_cast<float>(p->age) / p->life));
  } else if (t.colourMode == eParticleColour_Three) {
    // f runs from 0 to 2 over the life. Example: at age 30 of life 40, f = 1.5, so the colour is
    // halfway from the second colour to the third.
    const float f = std::min(2.0f, 2.0f * static_cast<float>(p->age) / p->life);
    p->colour = f < 1 ? Color_Merge(t.colour[0], t.colour[1], f) : Color_Merge(t.colour[1], t.colour[2], f - 1);
  }
}

void Compute_Color(RParticle* p) {
  if (const RParticleType* t = ParticleType_Get(p->type)) ParticleType_ComputeColour(*t, p);
}

float ParticleDirection(const RParticle& p) {
  float direction = 0, length = 0;
  // dirY points up, as in Move, which subtracts dy from y. Vector_To_Direction takes y pointing
  // down, hence the sign. Example: straight up (0, 1) gives 90.
  Vector_To_Direction(p.dirX, -p.dirY, direction, length);
  return direction;
}

void ParticleSetDirection(RParticle& p, float degrees) {
  const float r = degrees * ParticleMath::kDegToRad;
  p.dirX = std::cos(r);
  p.dirY = std::sin(r);
}

void Vector_To_Direction(float vx, float vy, float& direction, float& length) {
  float heading;
  if (vx != 0) {
    const float a = std::atan2(vy, vx) * 180.0f / ParticleMath::kPi;
    // The result is counter-clockwise degrees on a y-down screen. Example: (1, -1) gives a = -45
    // and heading 45; (-1, 1) gives a = 135 and heading 225.
    heading = a <= 0 ? -a : 360 - a;
  } else {
    // With vx = 0, a positive (downward) vy is 270. Anything else, the zero vector included, is
    // 90.
    heading = vy > 0 ? 270.0f : 90.0f;
  }
  // This wraps the heading into [0, 360).
  direction = heading - std::floor(heading / 360) * 360;
  length = std::sqrt(vx * vx + vy * vy);
}

void Direction_To_Vector(float direction, float length, float& vx, float& vy) {
  const float r = direction * ParticleMath::kPi / 180;
  vx = std::cos(r) * length;
  // y is negated for the y-down screen: a direction of 90 gives vy = -length, which points up.
  vy = -length * std::sin(r);
}
