// The world's answers to the layer built-ins: live instances by id, their layer placement, object
// ancestry, depth changes and activation, queued in the step's change arrays; see
// LayerFunctionWorldHooks.h and room/LayerFunctionWorld.h.
#include "run/LayerFunctionWorldHooks.h"

#include "draw/Transform3D.h"
#include "room/LayerFunctionWorld.h"
#include "run/Instance.h"
#include "run/Object.h"

namespace {

CInstance* FindInstance(int id) {
  CInstance* instance = CInstance::ms_ID2Instance.Find(id);
  return instance != nullptr && !instance->IsMarked() ? instance : nullptr;
}

bool OnLayer(CInstance* instance, int32_t* layerId) {
  *layerId = instance->i_layer;
  return (instance->i_flags & INSTANCE_FLAG_ON_LAYER) != 0;
}

void LeaveLayer(CInstance* instance) {
  instance->i_flags &= ~INSTANCE_FLAG_ON_LAYER;
  instance->i_layer = -1;
}

bool IsObject(CInstance* instance, int object) {
  const CObjectKQ* own = instance->i_pObject;
  return own != nullptr && (instance->i_objindex == object || own->IsDecendentOf(object));
}

void ChangeDepth(CInstance* instance, float depth) {
  instance->i_depth = depth;
  g_InstanceChangeDepth.AddUnique(instance);
}

bool Deactivated(CInstance* instance) { return instance->IsDeactivated(); }

void SetDeactivated(CInstance* instance, bool deactivated) {
  instance->SetDeactivated(deactivated);
  g_InstanceActivateDeactive.AddUnique(instance);
}

// An instance draws at its depth; code run outside an instance at the current drawing depth.
float DrawDepth(CInstance* self) { return self != nullptr ? self->i_depth : GR_Depth; }

}  // namespace

void LayerFunctionWorld_Install() {
  g_LayerFunctionWorld = {FindInstance, OnLayer, LeaveLayer, IsObject, ChangeDepth, Deactivated, SetDeactivated, DrawDepth};
}
