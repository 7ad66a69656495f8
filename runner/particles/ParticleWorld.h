// Particle systems on the rooms' layers: placing a system's particle element on the current room's
// layers (newer data files) and the layer lookups of the built-ins. Without a current room nothing
// is placed (element ids stay -1) and no layer is found.
// Main thread only.
#pragma once

// Where a system's element went when asked onto a layer.
enum class ParticleLayerPlacement {
  Placed,     // on the layer, in the current room
  NoLayer,    // no target room, or it has no layer of that id
  OtherRoom,  // the target room of the layer functions is not the current room
  Refused,    // the layer refused the element (nothing was added)
};

struct ParticleLayerInfo {
  int id;
  int depth;
  bool dynamic;      // made at run time
  const char* name;  // may be null; valid until the layer changes
};

// A new particle element for system on a dynamic layer of that depth in the current room (made
// when none matches); its id, or -1 without a current room.
int ParticleWorld_AddAtDepth(int system, int depth);
// A new particle element for system on the layer of that id in the target room of the layer
// functions; on Placed, the element id and the layer's depth are written.
ParticleLayerPlacement ParticleWorld_AddToLayer(int system, int layer, int* element, int* depth);
// A new element on the current room's layer of that name, made at depth when the room has none;
// -1 when refused or without a room.
int ParticleWorld_AddToNamedLayer(int system, const char* name, int depth);
// Removes an element of the current room (nothing for an unknown id).
void ParticleWorld_RemoveElement(int element);
// The layer holding an element of the current room; false when there is none.
bool ParticleWorld_ElementLayer(int element, ParticleLayerInfo* out);
// The id of a layer of the target room, by name when name is not null (case-insensitive), else by
// id; -1 when missing.
int ParticleWorld_FindLayer(const char* name, int id);
