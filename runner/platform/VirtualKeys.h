// Virtual keys: rectangles on the GUI layer that act as a key (or a mouse button of device 0) while
// a pointer is held on them. The table of 128 slots is merged into the input state once per step,
// drawn once per frame when shown, emptied at every room end and carried in saved games. Only slots
// 0 to 31 can register a press. Main thread only.
#pragma once

#include <cstdint>

class IBuffer;

struct SVirtualKeyDef {
  int16_t flags;   // bit 0 in use, bit 1 visible
  int16_t id;      // the slot's index; the script handle is id + 1
  int32_t left, top, right, bottom;  // GUI rectangle: left <= x < right, top <= y < bottom
  int32_t width, height;
  int32_t reserved0, reserved1;
  int32_t key;     // key code 0-255; 0 makes the key a mouse button
  int32_t button;  // button 1-5 of device 0 when key is 0
};

extern SVirtualKeyDef* g_pVirtualKeys;
extern int32_t g_NumSoftwareKeys;
extern int32_t g_LastVirtualKeys;

// The table: made zero-filled with each slot numbered (IO_Init), freed (IO_Quit).
void VirtualKeys_Create();
void VirtualKeys_Free();
// The first free slot, or null when all are in use (or there is no table).
SVirtualKeyDef* AllocateVirtualKey();
void FreeVirtualKey(SVirtualKeyDef* key);
void FreeVirtualKey(int index);
void DeleteAllVirtualKeys();
// Hit-tests the pending pointer events (consuming them) and merges the keys under a pointer into
// the input state: pressed on the step a pointer lands, down from the next step, released when it
// leaves.
void ProcessVirtualKeys();
// Draws the visible keys as white rectangles over the GUI layer.
void IO_Render();
// The saved form: 852, the slot count, then 44 bytes per slot. DeSerialise reads nothing more and
// answers false unless the block starts with 852; a count above the table's slots is clamped.
void VirtualKeys_Serialise(IBuffer* buffer);
bool VirtualKeys_DeSerialise(IBuffer* buffer);
