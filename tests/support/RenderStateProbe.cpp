// See RenderStateProbe.h.
#include "support/RenderStateProbe.h"

#include "render/Graphics.h"
#include "render/RenderStateManager.h"
#include "render/RenderStateTranslation.h"

// Returns the manager's SaveDepth value unchanged.
double RenderStateProbe_SavedDepth() { return g_States.SaveDepth(); }

// Writes straight to the device, bypassing g_States. It sets clockwise when the manager holds none
// and none otherwise, so the device always ends up differing from the manager's value.
void RenderStateProbe_ChangeDeviceCullMode() {
  const uint32_t managed = g_States.GetRenderState(eRS_CullMode);
  Graphics::SetRenderState(eRS_CullMode, managed == eCull_None ? eCull_Clockwise : eCull_None);
}

// Compares the device's actual cull mode with the manager's record of it.
bool RenderStateProbe_DeviceCullModeIsManagers() {
  return DeviceRenderState(eRS_CullMode) == g_States.GetRenderState(eRS_CullMode);
}
