// What the object runtime needs of instances (CInstance objects, kind OBJECT_KIND_INSTANCE)
// before the instances unit exists: an instance's id, an object by index, the lookup of a present instance by id, and
// the collection of a with-statement's instance targets.
//
// The instances unit installs its functions into g_InstanceSource at start-up; until then every
// entry answers as a game with no instances would (no id, no instance found, nothing collected),
// so callers never test for null. Main thread only.
#pragma once

class CObjectKQ;
class QZObjectBase;

struct SInstanceSource {
  // The instance's id (100000 and above).
  int (*GetId)(QZObjectBase* instance);
  // The instance with that id when it exists and is neither marked for deletion nor deactivated.
  QZObjectBase* (*FindPresent)(int id);
  // Appends (WithList_Append) the current room's active instances, skipping those marked for
  // deletion or deactivated, in the room's list order.
  void (*AddRoomInstances)();
  // The three steps of collecting an object's instances (AddActiveInstances and kin).
  void (*AddActive)(CObjectKQ* object);
  void (*AddChanging)(CObjectKQ* object);
  void (*AddDeactivating)(CObjectKQ* object);
  // The object with that index, or null.
  CObjectKQ* (*Object)(int index);
};

extern SInstanceSource g_InstanceSource;

// Restores the entries of a game with no instances.
void InstanceSource_Reset();
