// The defaults of the layer built-ins' instance hooks; see LayerFunctionWorld.h.
#include "room/LayerFunctionWorld.h"

namespace {

CInstance* NoInstance(int) { return nullptr; }
// Writes -1 to *layerId even while reporting "not on a layer", so callers can read the id either
// way.
bool NotOnLayer(CInstance*, int32_t* layerId) {
  *layerId = -1;
  return false;
}
void Nothing(CInstance*) {}
bool NotObject(CInstance*, int) { return false; }
void NoDepth(CInstance*, float) {}
bool NotDeactivated(CInstance*) { return false; }
void NoActivation(CInstance*, bool) {}
float DepthZero(CInstance*) { return 0.0f; }

}  // namespace

// Entries are positional and follow the member order of LayerFunctionWorld, from findInstance to
// drawDepth.
LayerFunctionWorld g_LayerFunctionWorld = {NoInstance, NotOnLayer,     Nothing,      NotObject,
                                           NoDepth,    NotDeactivated, NoActivation, DepthZero};
