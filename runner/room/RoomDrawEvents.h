// Draw events, layer scripts, layer shaders and layer effects. Every draw event other than the
// plain Draw event is raised by ExecuteDrawEvent (the pre-draw event by ExecutePreDrawEvent, which
// can also clear the window right before the first handler runs). In a room with layers the
// events run layer by layer from the largest depth to the smallest, each layer wrapped in the
// bracket the layer drawing uses too: the effect's "layer_begin", the layer's shader, its begin
// script, then the handlers, its end script, the shader reset and the effect's "layer_end".
//
// Which layers an event visits: all visible ones once a layer has been given a runnable script
// (the shared script instance exists); otherwise none when no live instance answers the event,
// only the layer of the one instance when exactly one does, and all visible ones when more do.
// Main thread only.
#pragma once

class CLayer;
struct RValue;
struct tagQZRECT;

// Runs a layer's begin or end script value: a method with the camera manager's script instance as
// self, or a script index (-1 none) on the shared layer script instance marked with the layer.
void ExecuteLayerScript(int layerId, RValue* script, int eventType, int eventNumber);
// Calls a method of the layer's effect with the layer id; nothing for a null layer or name, a
// disabled effect or a value that is no effect.
void ExecuteEffectFunction(CLayer* layer, const char* name, int eventType, int eventNumber);
// shader_set / shader_reset for a layer shader; nothing for -1.
void SetLayerShader(int shader);
void ResetLayerShader(int shader);
// The two halves of the layer bracket.
void OpenLayerBracket(CLayer* layer, int eventType, int eventNumber);
void CloseLayerBracket(CLayer* layer, int eventType, int eventNumber);
// The forced drawing depth (stored as it is) or the layer's depth (clamped).
void SetLayerDrawDepth(const CLayer* layer);

void ExecuteDrawEvent(tagQZRECT* rect, int eventType, int eventNumber);
// False when a walk of the event would run nothing (no live instance has it and no layer script
// is set), so it can neither draw nor change the target.
bool DrawEventRuns(int eventType, int eventNumber);
// As ExecuteDrawEvent without setting drawing depths; with clear, the current target is cleared
// with the window colour just before the first handler runs. True when that clear happened.
bool ExecutePreDrawEvent(tagQZRECT* rect, int eventType, int eventNumber, bool clear);
