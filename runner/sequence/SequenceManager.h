// The sequence manager: the registry of sequence assets and of the sequence instances that play
// them, an object's id being its slot; every registered object is a collector root. It also keeps
// every live track by id (links resolve through it), builds a room's sequence layer from the
// room record's list, and holds the seams through which sequences reach rooms and instances,
// which sit above this layer. Main thread only.
#pragma once

#include <cstdint>

#include "core/HashMap.h"
#include "sequence/Sequence.h"

class CRoom;
struct QZRoomSequences;
class CSequenceBaseTrack;

// What sequences ask of rooms and layers; room sets them at start-up (defaults: no layers).
struct SequenceRoomHooks {
  // Adds a layer of depth 0 named "Sequence" to the room (raising the layer id watermark); the
  // layer, or null.
  void* (*addSequenceLayer)(CRoom* room);
  // Adds an unbuilt sequence element playing the sequence at (0, 0) to that layer.
  void (*addSequenceElement)(CRoom* room, void* layer, int sequenceId);
};
extern SequenceRoomHooks g_SequenceRoomHooks;

// What sequence instances ask of object instances; run sets them at start-up (defaults: none).
struct SequenceInstanceHooks {
  // Creates an instance of the object at (0, 0), at depth 0 when layerId is -1, else on that
  // layer, running its create events, with owner as its creator; its id, or -1.
  int (*create)(int object, int layerId, QZObjectBase* owner);
  // The live instance of an id as a collected object, or null.
  QZObjectBase* (*find)(int id);
  // Destroys the instance with its events.
  void (*destroy)(int id);
  // Sets in_sequence and sequence_instance (owner null clears both).
  void (*setInSequence)(int id, QZObjectBase* owner);
};
extern SequenceInstanceHooks g_SequenceInstanceHooks;

typedef CHashMap<int, CSequenceBaseTrack*, 7> SequenceTrackMap;

class CSequenceManager {
 public:
  CSequenceManager() = default;
  ~CSequenceManager();
  CSequenceManager(const CSequenceManager&) = delete;
  CSequenceManager& operator=(const CSequenceManager&) = delete;

  // A new sequence in the first empty slot (the table doubles when full), a collector root.
  CSequence* GetNewSequence();
  // Empties the sequence's slot and lets the collector have it; nothing for one in no slot.
  void FreeSequence(CSequence* sequence);
  bool IsLiveSequence(const CSequence* sequence) const;
  CSequence* GetSequenceFromName(const char* name) const;
  CSequence* GetSequenceFromID(int id) const {
    return id >= 0 && id < m_sequenceTableLength ? m_pSequences[id] : nullptr;
  }

  CSequenceInstance* GetNewInstance();
  // Releases the instance's spawned instances and emitters, then its slot.
  void FreeInstance(CSequenceInstance* instance);
  CSequenceInstance* GetInstanceFromID(int id) const {
    return id >= 0 && id < m_instanceTableLength ? m_pInstances[id] : nullptr;
  }

  // Adds the room's "Sequence" layer with one element per listed sequence that exists.
  void BuildRoomSequences(CRoom* room, QZRoomSequences* list);
  // Runs the sequence's create (0), destroy (1), step (3) or clean-up (12) method for the
  // instance; nothing for a null instance (the events are not wired yet).
  void HandleInstanceEvent(CSequenceInstance* instance, int eventType, int eventNumber);
  // Lets every sequence and instance go and frees both tables.
  void Clean();

  CSequence** m_pSequences = nullptr;
  CSequenceInstance** m_pInstances = nullptr;
  int32_t m_numSequences = 0;
  int32_t m_sequenceTableLength = 0;
  int32_t m_numInstances = 0;
  int32_t m_instanceTableLength = 0;
  SequenceTrackMap m_trackMap;
};

extern CSequenceManager g_SequenceManager;

bool Sequence_Exists(int id);
const char* Sequence_Name(int id);  // null for a bad id or empty slot
int Sequence_Find(const char* name);  // -1 when none

// Shut-down: frees the registry and empties the curve manager.
void FINALIZE_Sequence_Main();

// Registers the sequence and animation-curve built-ins (sequence_length ..
// sequence_instance_override_object), then, separately, the effect built-ins (fx_create ..
// layer_fx_is_enabled), each in their order.
void InitSequenceFunctions();
void InitEffectFunctions();
