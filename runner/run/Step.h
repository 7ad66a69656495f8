// The step: DoAStep raises the events of one frame in a fixed order on the running room's
// instances (Begin Step, timelines, alarms, keyboard, mouse, Step, movement, other, asynchronous,
// collisions, End Step, drawing), applies the deferred instance work between stages
// (UpdateActiveLists) and ends early when an event asked for a room change. The keyboard, mouse,
// other and asynchronous stages are in StepInput.h.
//
// The main loop calls DoAStep once per frame under the buffer lock. Main thread only.
#pragma once

class CInstance;

void DoAStep();

// The deferred instance work, in this order: activation changes (the room's lists rebuilt),
// object changes, depth changes, particle depth changes; then the audio sub-tick.
void UpdateActiveLists();
void ProcessActivateDeactiveLists();
void ChangeInstanceTypes();
void ChangeInstanceDepths();
// Drops an instance that is being freed from the three deferred-work arrays.
void RemoveFromActiveLists(CInstance* instance);
// The window's size changed: the next step raises Draw 65 (the size itself is not kept).
void Run_ResizeEvent(int width, int height);
extern bool g_ResizePending;

// Step s (0 step, 1 begin, 2 end) on every instance of an object that has it.
void HandleStep(int subtype);
// Counts down the alarms of instances whose object has the alarm's event; raises the event when
// an alarm reaches 0 (an alarm at 0 becomes -1 without an event).
void HandleAlarm();
// Runs the due moments of every running timeline and advances its position.
void HandleTimeLine();
// The joystick stage: nothing on this platform.
void HandleJoystick();
