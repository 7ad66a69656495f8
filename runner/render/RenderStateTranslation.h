// The value mappings of the render-state translation (RenderStateTranslation.cpp). Results are GL
// enumerants; ConvertCull gives the front-face winding for the current orientation, -1 for none.
#pragma once

#include <cstdint>

#include "render/RenderStates.h"

unsigned int ConvertBlend(int value);
unsigned int ConvertBlendAlpha(int value);
unsigned int ConvertComparison(int value);
int ConvertCull(int mode);
float ConvertFogMode(int mode);
unsigned int ConvertStencilOp(int op);
// Applies the stored cull mode again (the front face depends on the render-target orientation).
void ReapplyCullMode();
// The value a render state last handed to the device through Graphics::SetRenderState: what the
// next draw is made with once the state manager's pending changes are flushed.
uint32_t DeviceRenderState(eRenderState state);
