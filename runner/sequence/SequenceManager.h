// The sequence manager: the registry of sequence assets and of the sequence instances that play
// them, an instance's id being its slot.
//
// So far it holds only the instance slots that room layers ask for (least behaviour until the
// sequences unit exists: no sequence assets, so no sequence events run and rooms get no sequence
// layer from their sequence list). Owns its instances. Main thread only.
#pragma once

#include <cstdint>

class CRoom;
struct QZRoomSequences;
class CSequence;

class CSequenceInstance {
 public:
  int32_t m_id = -1;
  int32_t m_sequenceIndex = -1;
  float m_headPosition = 0.0f;
  float m_lastHeadPosition = 0.0f;
  float m_headDirection = 1.0f;
  float m_speedScale = 1.0f;
  bool m_paused = false;
  bool m_finished = false;
};

class CSequenceManager {
 public:
  CSequenceManager() = default;
  ~CSequenceManager() = default;  // emptied by Clean, not at exit
  CSequenceManager(const CSequenceManager&) = delete;
  CSequenceManager& operator=(const CSequenceManager&) = delete;

  // Builds the room's sequence layer from its sequence list.
  void BuildRoomSequences(CRoom* room, QZRoomSequences* list);
  // A new instance in the first free slot (the slot array doubles when full).
  CSequenceInstance* GetNewInstance();
  // The sequence of an index, null when out of range.
  CSequence* GetSequenceFromID(int id);
  // The instance of an id, or null.
  CSequenceInstance* GetInstanceFromID(int id);
  // Runs the sequence's create (0), destroy (1), step (3) or clean-up (12) method for the
  // instance when the sequence defines it; nothing for a null instance.
  void HandleInstanceEvent(CSequenceInstance* instance, int eventType, int eventNumber);
  // Frees the instance's slot.
  void FreeInstance(CSequenceInstance* instance);
  // Frees every instance.
  void Clean();

  CSequenceInstance** m_pInstances = nullptr;
  int32_t m_instanceCapacity = 0;
  int32_t m_numInstances = 0;
};

extern CSequenceManager g_SequenceManager;

// Registers the sequence and animation-curve built-ins (sequence_length ..
// sequence_instance_override_object), then, separately, the effect built-ins (fx_create ..
// layer_fx_is_enabled), each in their order.
void InitSequenceFunctions();
void InitEffectFunctions();
