// The effects manager g_EffectsManager: the registry of effect definitions (by type name, read
// from the data file's "FEDS" chunk, from a game global named after the type with "_info", or
// made from the type name), the making of effect instances, and the run-time side of layer
// effects. It owns the hidden host instance effect constructors run on, attaches effects to the
// layers that ask for one at game start, steps the effects of a room's layers once per game step,
// sends them the room-start and room-end events, and lends temporary surfaces to filters: surfaces
// are pooled by exact size and survive one full step after their last release, so an effect used
// every frame reuses the same surface.
//
// It is part of the world: it reads rooms and their effect layers, makes its host as a script
// instance and takes its surfaces from the surface table directly. The layer drawer reaches an
// effect's host through GetEffectFromRValue. Main thread only.
#pragma once

#include <cstdint>

#include "core/HashMap.h"

class CRoom;
class EffectInstance;
class QZObjectBase;
struct EffectInfo;
struct RValue;

struct TempSurface {
  int32_t m_Width;
  int32_t m_Height;
  int32_t m_SurfaceID;
  int32_t m_ReleaseFrame;  // the frame counter at the last release; -1 when new
  bool m_InUse;
};

class EffectsManager {
 public:
  EffectsManager();
  ~EffectsManager();
  EffectsManager(const EffectsManager&) = delete;
  EffectsManager& operator=(const EffectsManager&) = delete;

  // ---- Definitions ----
  // The definition of a type: the registry's, else one read from the game global name + "_info",
  // else a default one (an effect whose constructor script is the name when it begins with
  // "effect_" or "_effect_", else a filter whose shader is name + "_shader"). Never null.
  EffectInfo* GetEffectInfo(const char* name);
  // A new definition from json under a copy of name (replacing and freeing an earlier one).
  EffectInfo* AddEffectInfo(const char* name, const char* json);
  // Puts info under a copy of name; an earlier definition of that name is freed.
  void InsertEffectInfo(const char* name, EffectInfo* info);
  // Removes and frees the definition of a name.
  void RemoveEffectInfo(const char* name);

  // ---- Instances ----
  // A new instance of a type (the flag is not used): a filter host over the definition's shader,
  // or the struct its constructor script makes; null when that shader or script does not exist
  // or the definition is neither. Parameters with defaults are set, the host is full-screen.
  EffectInstance* CreateNewEffectInstance(const char* typeName, bool singleLayer);
  // Attaches effects to the layers of every room / of one room (the running room when null).
  void SetupEffectInfo();
  void SetupRoomEffects(CRoom* room);
  // Takes the effects off one room's effect layers (the running room when null) / every room's.
  void CleanRoomEffects(CRoom* room);
  void ClearEffectsFromRooms();

  // ---- Run time ----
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

  CHashMap<const char*, EffectInfo*, 7> m_EffectInfo;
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

// Reads the data file's effect definitions chunk: word 1 the count, then one offset per
// definition of a pair of offsets (type name, JSON text). Entries whose offsets or texts do not
// lie whole in the file, and definitions without a name, are skipped. Returns the entry count.
int EffectDefs_Load(uint8_t* chunk, uint32_t size, uint8_t* fileBase);
