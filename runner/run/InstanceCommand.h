// The instance commands game code and sequence tracks use: creating (at a depth or on a layer),
// copying, destroying, changing the object of, deactivating and activating instances.
//
// Commands run the instance's own events in a fixed order (Pre-create before Create, Destroy
// before Clean Up) and never free an instance: a destroyed instance is marked and counted, and
// the room removes it later. Activation changes only flags and the pending activation array; the
// room lists move at the end of the stage. Events run synchronously, so a Create event may itself
// create, destroy or change instances before the command returns. Main thread only.
#pragma once

#include <cstdint>

class CInstance;
class QZObjectBase;
struct SeqInstancePlacement;

// With no current room, or an object that does not exist (reported "Creating instance for
// non-existing object: <n>"), these create nothing and return null.
CInstance* Command_Create(int object, float x, float y);
CInstance* Command_Create_Depth(int object, float x, float y, int depth, QZObjectBase* owner);
// A layer id that names no layer prints "Specified layer does not exist" on the debug console; a
// name that matches none is reported as an error. Both return null.
CInstance* Command_Create_Layer(int object, float x, float y, int layerId, QZObjectBase* owner);
CInstance* Command_Create_Layer(int object, float x, float y, const char* layerName, QZObjectBase* owner);
// A copy of self with the next id (no events unless runEvents); null with no current room.
CInstance* Command_InstanceCopy(CInstance* self, bool runEvents);
// Destroy and Clean Up once, then marked for removal.
void Command_Destroy(CInstance* instance);
// Every present instance of the target: with Destroy through Command_Destroy, else Clean Up only.
void DoInstanceDestroy(CInstance* self, CInstance* other, int target, bool runDestroy);
void Command_DestroyAt(float x, float y);
void Command_Change(CInstance* instance, int object, bool runEvents);
void Command_ChangeAt(float x, float y, int object, bool runEvents);

// A cache of the current room's active or inactive instances, rebuilt when its dirty flag is set
// or a visitor is given. Callers walk it by index and re-read the count after each instance.
struct SInstanceCache {
  CInstance** m_pItems = nullptr;
  int32_t m_count = 0;
  int32_t m_capacity = 0;
  void Append(CInstance* instance);
};
extern SInstanceCache g_ActiveList;
extern SInstanceCache g_DeactiveList;
typedef void (*InstanceVisitor)(CInstance* instance);
SInstanceCache* GetActiveList(InstanceVisitor visitor);
SInstanceCache* GetDeactiveList(InstanceVisitor visitor);

// The region of the last region call: right = left + width, bottom = top + height.
extern float g_RegionLeft, g_RegionTop, g_RegionRight, g_RegionBottom;
extern bool g_RegionInside;
void Region_Set(float left, float top, float width, float height, bool inside);
// Deactivates the instance when its box meets the region (inside) or lies wholly outside it.
void InstanceRegionDeactivate(CInstance* instance);
// Activates a deactivated instance by the same rule (by position when it has no sprite or mask).
void InstanceRegionActivate(CInstance* instance);

// The object instances of sequences' instance tracks, by id. A dead or destroyed id is ignored.
// Creates an instance of the object at (0, 0), at depth 0 when layerId is -1, else on that layer,
// running its create events, with owner as its creator; its id, or -1.
int SeqInstance_Create(int object, int layerId, QZObjectBase* owner);
// The live instance of an id as a collected object, or null.
QZObjectBase* SeqInstance_Find(int id);
// Destroys the instance with its events.
void SeqInstance_Destroy(int id);
// Sets in_sequence and sequence_instance (owner null clears both).
void SeqInstance_SetInSequence(int id, QZObjectBase* owner);
// Sets or clears visible.
void SeqInstance_SetVisible(int id, bool visible);
// Applies what an instance track drives (the fields whose kSeqPlace bits are set).
void SeqInstance_Place(int id, const SeqInstancePlacement* placement);
// The instance's sprite index, -1 when none.
int SeqInstance_Sprite(int id);
