// The sequence manager: the registry of sequence assets and of the sequence instances that play
// them, an object's id being its slot; every registered object is a collector root. It also keeps
// every live track by id (links resolve through it) and builds a room's sequence layer from the
// room record's list. Main thread only.
#pragma once

#include <cstdint>

#include "core/HashMap.h"
#include "sequence/Sequence.h"

class CRoom;
struct QZRoomSequences;
class CSequenceBaseTrack;

// A sequence element as playback reads it: its placement, its layer's offset and the properties
// the layer built-ins changed since the last update (parameter bits, TrackEval.h).
struct SequenceElementView {
  int32_t id;
  int32_t instanceIndex;
  float x, y, xscale, yscale, angle;
  uint32_t colour;  // red in bits 0 to 7
  float alpha;
  int32_t layerId;
  float layerX, layerY;
  uint32_t changed;
};

// What an instance track drives on its object instance (run/InstanceCommand.h applies it).
enum : uint32_t {
  kSeqPlacePosition = 1,
  kSeqPlaceAngle = 2,
  kSeqPlaceScale = 4,
  kSeqPlaceColour = 8,
  kSeqPlaceImageSpeed = 16,
  kSeqPlaceImageIndex = 32,
};

struct SeqInstancePlacement {
  uint32_t what;
  float x, y, angle, xscale, yscale;
  uint32_t blend;
  float alpha;
  float imageSpeed, imageIndex;
};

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
  // Runs the sequence's create (0), destroy (1), step (3, subtypes 0 to 2) or clean-up (12)
  // method for the instance; nothing for a null instance.
  void HandleInstanceEvent(CSequenceInstance* instance, int eventType, int eventNumber);
  // Runs the method of the event (step 3/0..2, async system 7/75, broadcast 7/76) for every playing
  // instance of the room's elements, in list order.
  void PerformInstanceEvents(CRoom* room, int eventType, int eventNumber);
  // The step's playback: moves every element's head, applies the tracks, fires the events passed.
  void UpdateInstancesForRoom(CRoom* room);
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
// sequence_instance_override_object) in their order.
void InitSequenceFunctions();
