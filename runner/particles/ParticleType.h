// Particle types and the particle record. A type is a reusable set of settings (look, size, life,
// motion, colour and alpha over life, spawning on step and death) kept in a slot table: a type's
// number is its slot, a destroyed type leaves an empty slot that the next create reuses. Setters
// store their values unchecked (a minimum above its maximum, a negative life or an unknown shape
// are kept; the update and the drawing say what they do with them) and ignore a number outside
// the table or naming an empty slot. Particles are records owned by their system
// (ParticleSystem.h), made here from a type with their random start values. Angles are degrees
// counter-clockwise with y pointing down; colours are 0xBBGGRR. Main thread only.
#pragma once

#include <cstdint>

// How a type colours its particles over their life.
enum eParticleColourMode : int32_t {
  eParticleColour_One = 0,    // the first colour
  eParticleColour_Two = 1,    // first to second over the life
  eParticleColour_Three = 2,  // first to second to third
  eParticleColour_RGB = 3,    // red, green, blue each picked in a range
  eParticleColour_HSV = 4,    // hue, saturation, value each picked in a range
  eParticleColour_Mix = 5,    // a random merge of the first two
};

// The number of built-in shapes (0 pixel ... 13 snow).
constexpr int kParticleShapeCount = 14;

struct RParticleType {
  int32_t sprite = -1;  // drawn instead of the shape when it exists
  bool animate = true, stretch = false, randomFrame = false;
  int32_t shape = 0;
  float sizeMin = 1, sizeMax = 1, sizeIncr = 0, sizeWiggle = 0;
  float xscale = 1, yscale = 1;
  int32_t lifeMin = 100, lifeMax = 100;
  int32_t deathType = 0, deathNumber = 0;
  int32_t stepType = 0, stepNumber = 0;
  float speedMin = 0, speedMax = 0, speedIncr = 0, speedWiggle = 0;  // room units per step
  float dirMin = 0, dirMax = 0, dirIncr = 0, dirWiggle = 0;
  float gravAmount = 0, gravDir = 270;
  float angMin = 0, angMax = 0, angIncr = 0, angWiggle = 0;
  bool angRelative = false;  // the drawn angle adds the direction of motion
  int32_t colourMode = eParticleColour_One;
  // Modes 0-2 and 5 read the first three; mode 3 reads red min, red max, green min, green max,
  // blue min, blue max; mode 4 hue, saturation and value the same way.
  uint32_t colour[6] = {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0, 0, 0};
  float alpha1 = 1, alpha2 = 1, alpha3 = 1;  // at the start, the middle and the end of life
  bool additive = false;
};

// One cache line: the update reads and writes nearly every field of each record.
struct RParticle {
  int32_t type;
  int32_t age;   // steps lived; the particle dies when it reaches its life
  int32_t life;  // steps to live
  float x, y;
  float xprevious, yprevious;  // the position before the latest motion step
  float speed;
  // The direction of motion as a unit vector (x right, y up), so that moving needs no angle
  // conversions; ParticleDirection gives it in degrees.
  float dirX, dirY;
  float angle;
  uint32_t colour;
  float alpha;
  float size;
  int32_t startFrame;
  int32_t seed;  // 0 to 99999: the phase of the particle's wiggles
};
static_assert(sizeof(RParticle) == 64);

// The type table. A slot's record, or null for a number outside the table or an empty slot.
RParticleType* ParticleType_Get(int ind);

int ParticleType_Create();
bool ParticleType_Exists(int ind);
// Every setting back to its default except the additive flag.
void ParticleType_Clear(int ind);
void ParticleType_Destroy(int ind);
// Frees every type and the table; the legacy effects make their types again on their next use.
void ParticleType_DestroyAll();
// Sets the shape and drops the sprite.
void ParticleType_Shape(int ind, int shape);
void ParticleType_Sprite(int ind, int sprite, bool animate, bool stretch, bool random);
void ParticleType_Size(int ind, float min, float max, float incr, float wiggle);
void ParticleType_Scale(int ind, float xscale, float yscale);
void ParticleType_Life(int ind, int min, int max);
void ParticleType_Step(int ind, int number, int type);
void ParticleType_Death(int ind, int number, int type);
void ParticleType_Speed(int ind, float min, float max, float incr, float wiggle);
void ParticleType_Direction(int ind, float min, float max, float incr, float wiggle);
void ParticleType_Orientation(int ind, float min, float max, float incr, float wiggle, bool relative);
void ParticleType_Gravity(int ind, float amount, float direction);
void ParticleType_Color1(int ind, uint32_t c1);
void ParticleType_Color2(int ind, uint32_t c1, uint32_t c2);
void ParticleType_Color3(int ind, uint32_t c1, uint32_t c2, uint32_t c3);
void ParticleType_Color_Mix(int ind, uint32_t c1, uint32_t c2);
void ParticleType_Color_RGB(int ind, int rmin, int rmax, int gmin, int gmax, int bmin, int bmax);
void ParticleType_Color_HSV(int ind, int hmin, int hmax, int smin, int smax, int vmin, int vmax);
void ParticleType_Alpha1(int ind, float a);
// The middle alpha is the mean of the two.
void ParticleType_Alpha2(int ind, float a1, float a2);
void ParticleType_Alpha3(int ind, float a1, float a2, float a3);
void ParticleType_Blend(int ind, bool additive);

// Whether the legacy effects' 35 types are made; ParticleType_DestroyAll clears it.
extern bool types_created;

// A random value between min and max: distribution 1 gathers in the middle of the range, 2 at its
// ends, anything else is even. min when the range is not positive, without drawing.
float MyRandom(float min, float max, int distribution);
// Fills a particle from a type with its random start values; nothing for a missing type.
void CreateParticle(float x, float y, int type, RParticle* particle);
// Sets the particle's colour from its type and age.
void Compute_Color(RParticle* particle);
// The particle's direction of motion in degrees, in [0, 360).
float ParticleDirection(const RParticle& particle);
// Sets the particle's direction of motion from degrees.
void ParticleSetDirection(RParticle& particle, float degrees);
// A motion vector as a heading in [0, 360) and a length, and back (y pointing down).
void Vector_To_Direction(float vx, float vy, float& direction, float& length);
void Direction_To_Vector(float direction, float length, float& vx, float& vy);
// Compute_Color with the type in hand (the update's form).
void ParticleType_ComputeColour(const RParticleType& type, RParticle* particle);
