// Layer_GCProxy: the small collector object that keeps a layer's begin script, end script and
// effect values alive. Layers are not collector objects; a layer gets a proxy when an object value
// is first stored into one of those three values, and the proxy stays a root (in the global
// container) while its layer lives. Destroying the layer detaches the proxy, which the collector
// then frees like any unreachable object (on the main thread or the "GC Thread").
#pragma once

#include "core/ScriptObject.h"

class CLayer;
struct GCContext;

// The collector kind of the proxy.
constexpr int32_t OBJECT_KIND_LAYER_GCPROXY = 7;

class Layer_GCProxy : public QZObjectBase {
 public:
  explicit Layer_GCProxy(CLayer* layer);
  ~Layer_GCProxy() override;

  // Marks the proxy and, when marked now and still attached, its layer's three values.
  bool Mark4GC(unsigned* bitmap, int bits) override;
  void Free(bool keepMap) override;
  void ThreadFree(bool keepMap, GCContext* context) override;

  // Forgets the layer and leaves the root container (main thread).
  void Detach();

  CLayer* m_pLayer;
};
