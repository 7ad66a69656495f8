// The effects manager g_EffectsManager: the run-time side of layer effects. It owns the hidden
// host instance effect constructors run on, steps the effects of a room's layers once per game
// step, sends them the room-start and room-end events, and lends temporary surfaces to filters:
// surfaces are pooled by exact size and survive one full step after their last release, so an
// effect used every frame reuses the same surface.
//
// What it needs from above this layer (the rooms' effect layers, surfaces, the host instance) comes
// through g_EffectsWorld, set at start-up by the run layer; until then no room has effect layers
// and no surface can be made. No layer gets an effect yet (effect definitions and instances are
// not built); the layer drawer reaches an effect's host through GetEffectFromRValue.
// Main thread only.
#pragma once

#include <cstdint>

class CRoom;
class QZObjectBase;
struct RValue;

// One effect layer of a room as the manager sees it.
struct EffectLayerState {
  RValue* effect;               // the layer's effect value
  uint8_t* effectEnabled;       // the flag the drawer tests
  uint8_t effectToBeEnabled;    // the flag game code sets, copied into the former once per step
  bool visible;
};

struct EffectsWorldHooks {
  // Visits every existing layer among the room's effect layers (the running room when null).
  void (*forEachEffectLayer)(CRoom* room, void (*visit)(EffectLayerState& layer, void* context), void* context);
  // Surfaces (their ids, as the surface table hands them out).
  int (*createSurface)(int width, int height);
  bool (*surfaceExists)(int id);
  void (*freeSurface)(int id);
  // The hidden host instance (a collector object) and its end.
  QZObjectBase* (*newHostInstance)();
  void (*deleteHostInstance)(QZObjectBase* instance);
};
extern EffectsWorldHooks g_EffectsWorld;

struct TempSurface {
  int32_t m_Width;
  int32_t m_Height;
  int32_t m_SurfaceID;
  int32_t m_ReleaseFrame;  // the frame counter at the last release; -1 when new
  bool m_InUse;
};

class EffectsManager {
 public:
  // Game start: a new host instance (rooted), then initialised. Once until Clean.
  void Init();
  // Game end: the host leaves the roots, every pooled surface is freed.
  void Clean();
  // Once per step: steps each enabled, visible layer effect once, then frees temporary surfaces
  // released more than a step ago and advances the frame counter.
  void StepEffectsForRoom(CRoom* room);
  // Calls the named member function of every layer effect's host (visible layers only when asked).
  void ExecuteEffectEventsForRoom(const char* event, CRoom* room, bool visibleOnly);

  // True when the value is an object of the effect-instance kind (22).
  bool IsRValueAnEffect(const RValue* value) const;
  // The host of an effect-instance value, else null.
  QZObjectBase* GetEffectFromRValue(const RValue* value) const;

  // A surface of exactly w x h: a free pooled one whose surface still exists, else a new one.
  int AcquireTempSurface(int width, int height);
  void ReleaseTempSurface(int id);
  void CleanupOldTempSurfaces();

  QZObjectBase* m_pHostInstance = nullptr;
  int32_t m_FrameCounter = 0;
  TempSurface** m_pTempSurfaces = nullptr;
  int32_t m_NumTempSurfaces = 0;
  int32_t m_TempSurfaceCapacity = 0;
  bool m_Initialised = false;
};

extern EffectsManager g_EffectsManager;

// Calls object's member `name` with object as self when it holds a function; nothing otherwise.
void CallObjectFunc(QZObjectBase* object, const char* name, int argc, RValue* args);
