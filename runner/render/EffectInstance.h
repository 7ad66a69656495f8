// EffectInstance: the script object a layer holds as its effect. It pairs the host that does the
// work (a filter host or a struct made by the effect's constructor script) with the step frame it
// was last stepped in, so that an instance shared by several layers steps once per frame. So far
// it holds only its host (no definition or parameters yet). Main thread only.
#pragma once

#include <cstdint>

#include "core/ScriptObject.h"

struct GCContext;

class EffectInstance : public QZObjectBase {
 public:
  // A collector object of kind 22 holding host (stored through the write barrier).
  explicit EffectInstance(QZObjectBase* host);
  ~EffectInstance() override;
  // Marks the instance, then its host.
  bool Mark4GC(unsigned* bitmap, int bits) override;
  void Free(bool keepMap) override;
  void ThreadFree(bool keepMap, GCContext* context) override;
  void PreFree() override;

  QZObjectBase* m_pHost;
  void* m_pInfo;  // the effect's definition (none yet)
  int32_t m_EffectID;
  int32_t m_LastStepFrame;  // -1 when never stepped
};
