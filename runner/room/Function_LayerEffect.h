// The effect built-ins: fx_create makes an effect instance (an FX object) of a named type, the fx
// getters and setters read and write its parameters and its single-layer flag, and the layer
// effect built-ins attach an effect to a layer of the target room, take it off, and switch it on
// and off. Main thread only.
#pragma once

// Registers fx_create .. layer_fx_is_enabled, in that order.
void InitEffectFunctions();
