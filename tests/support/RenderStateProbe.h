// What the render-state test game asks of the render-state manager, kept out of the test game's
// own code, which sees only the compiled-code interface.
#pragma once

// How many render-state sets the manager holds saved.
double RenderStateProbe_SavedDepth();
// Changes the device's cull mode behind the manager's back, to another value than the manager's.
void RenderStateProbe_ChangeDeviceCullMode();
// True when the device's cull mode is the manager's again.
bool RenderStateProbe_DeviceCullModeIsManagers();
