// Particle systems: live particles (records by value, oldest first) and emitters that create
// them in a region, kept in a slot table where a system's number is its slot and a destroyed
// system leaves an empty slot. Once per step the run loop updates every system whose automatic
// update is on (ParticleSystem_UpdateAll): particles age and die, spawn on step and death, move,
// grow and change colour and alpha, and the emitters' streams add new particles.
//
// With a data file of the newer generation every system is an element of a room layer, placed
// through the layer hooks of ParticleWorld.h; with the older generation the room drawing
// interleaves systems with the instances by depth. Every operation taking a system number ignores
// a number outside the table or naming an empty slot (answering -1, 0 or false where it has a
// result); emitter operations likewise ignore emitter numbers outside the system's emitters.
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "particles/ParticleType.h"

// eEmitterShape and eEmitterDistribution.
enum : int32_t { eEmitter_Rectangle = 0, eEmitter_Ellipse = 1, eEmitter_Diamond = 2, eEmitter_Line = 3 };
enum : int32_t { eEmitter_Linear = 0, eEmitter_Gaussian = 1, eEmitter_InvGaussian = 2 };

struct RParticleEmitter {
  bool inUse;
  int32_t number;  // particles streamed every update; negative -n: one with chance 1/n
  float xmin, xmax, ymin, ymax;
  int32_t distribution;
  int32_t shape;
  int32_t type;  // the type streamed
};

struct RParticleSystem {
  // particles.size() is the capacity; the first count entries are live, oldest first. The array
  // grows in steps of 100 (or to what a burst needs) and is never shrunk by the update, so a
  // steady system does not allocate.
  std::vector<RParticle> particles;
  int32_t count = 0;
  std::vector<RParticleEmitter> emitters;
  bool oldToNew = true;  // drawing order: oldest first
  float depth = 0;
  float x = 0, y = 0;  // drawing offset
  bool automaticUpdate = true, automaticDraw = true;
  int32_t elementId = -1;  // the system's particle element in the current room
  bool roomOwned = false;  // destroyed at the end of its room
};

// The system table: the slot's system, or null.
RParticleSystem* ParticleSystem_Get(int ps);
// The table's length (systems and empty slots).
int ParticleSystem_TableLength();

// A new system on a layer (layer -1: at depth 0 of the current room); -1 when the layer is not in
// the target room or refuses the system.
int ParticleSystem_Create(int layer, bool persistent);
bool ParticleSystem_Exists(int ps);
// Removes every particle and emitter and restores the defaults; with relink, a system not on a
// layer of depth exactly 0 is moved to depth 0 of the current room.
void ParticleSystem_Clear(int ps, bool relink);
void ParticleSystem_Destroy(int ps);
void ParticleSystem_DestroyAll();
void ParticleSystem_DrawOrder(int ps, bool oldtonew);
void ParticleSystem_Position(int ps, float x, float y);
void ParticleSystem_AutomaticUpdate(int ps, bool on);
void ParticleSystem_AutomaticDraw(int ps, bool on);

// Creates number particles of a type at (x, y); a bad system or type is reported on the debug
// console and creates nothing.
void ParticleSystem_Particles_Create(int ps, int type, float x, float y, int number);
// The same, then each new particle takes the colour.
void ParticleSystem_Particles_Create_Color(int ps, int type, float x, float y, uint32_t colour, int number);
void ParticleSystem_Particles_Clear(int ps);
int ParticleSystem_Particles_Count(int ps);

// Emitters (ParticleEmitter.cpp).
int ParticleSystem_Emitter_Create(int ps);
void ParticleSystem_Emitter_Clear(int ps, int em);
void ParticleSystem_Emitter_Destroy(int ps, int em);
bool ParticleSystem_Emitter_Exists(int ps, int em);
void ParticleSystem_Emitter_DestroyAll(int ps);
void ParticleSystem_Emitter_Region(int ps, int em, float xmin, float xmax, float ymin, float ymax, int shape,
                                   int distribution);
// number particles in the emitter's region now; negative -n: one with chance 1/n.
void ParticleSystem_Emitter_Burst(int ps, int em, int type, int number);
void ParticleSystem_Emitter_Stream(int ps, int em, int type, int number);

// One update of one system, and of every system with automatic update on (once per step, after
// the End Step events).
void ParticleSystem_Update(int ps);
void ParticleSystem_UpdateAll();

// Layers and depth (ParticleLayers.cpp). The id of the layer holding the system's element, or -1.
int ParticleSystem_GetLayer(int ps);
// Moves the system to a layer of the current room; where that fails (no such layer, another
// room, refused) the system is placed at its depth in the current room instead.
void ParticleSystem_Layer(int ps, int layer);
// Sets the depth now; the element moves when the run loop applies its deferred changes.
void ParticleSystem_Depth(int ps, float depth);
void ParticleSystem_ChangeDepth(int ps);
// Applies the queued depth changes and empties the queue (after each stage of the step).
void ParticleSystem_ApplyDepthChanges();
// Drops a destroyed system from the queue, so that a new system in its slot is not moved.
void ParticleSystem_ForgetDepthChange(int ps);
// Room end: room-owned systems are destroyed, persistent ones leave their layers remembering a
// named layer. Room start: systems without an element are put back on their layer or depth.
void ParticleSystem_RemoveAllFromLayers();
void ParticleSystem_AddAllToLayers();

// Drawing (ParticleDraw.cpp). Draws the system now, whatever its automatic draw flag.
void ParticleSystem_Draw(int ps);
// Draws one system when it draws automatically (its layer element's drawing).
void ParticleSystem_AutoDraw(int ps);
// Depth-ordered drawing of the older generation: the largest depth of an automatically drawn
// system (-1e9 for none), the largest below depth (-1e9 for none), and drawing those within 0.01
// of depth.
float ParticleSystem_LargestDepth();
float ParticleSystem_NextDepth(float depth);
void ParticleSystem_DrawDepth(float depth);

// Start-up and shut-down: frees every type and system (and at shut-down the shape textures).
void INITIALIZE_Particle_Main();
void FINALIZE_Particle_Main();

// For the particle units: makes room for number more particles in the system (growing the array
// by 100, or to what number needs) and returns how many fit under the per-system limit.
int ParticleSystem_Reserve(RParticleSystem& system, int number);
// Appends one particle of type at (x, y) (room must have been reserved).
RParticle& ParticleSystem_Append(RParticleSystem& system, int type, float x, float y);
// The most particles one system holds; creation beyond it is dropped, and an update that fills the
// system stops spawning until its next update.
constexpr int kMaxParticlesPerSystem = 1 << 20;
