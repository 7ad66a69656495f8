// Frame pacing of the shell: the vertical-blank count and the wait for a number of blanks that the
// view runs before each swap.
//
// The blank count comes from the clock and the display's refresh rate (g_DisplayRefresh): blanks
// fall every 1/refresh seconds from a base, and the base moves to the moment a swap that waited for
// the display returned (a real blank). The count only grows and never stalls, so a wait always
// ends. The clock and the sleep are replaceable so tests can drive the wait. Main thread only.
#pragma once

#include <cstdint>

// The count at the end of the previous wait (0 before the first).
extern int32_t g_LastVSync;

// The shell's clock (monotonic microseconds) and sleep (Timing_Sleep, no spin) unless a test
// replaces them.
extern int64_t (*g_pShellClock)();
extern void (*g_pShellSleep)(int64_t us);

// What the waits' spins cost, for a benchmark that asks: while g_pVBlankSpinClock is set, each wait
// adds the time its spin took on that clock (microseconds; a thread CPU clock gives the CPU the spin
// burnt) to g_VBlankSpinMicroseconds. Unset (the default), nothing is read or counted.
extern int64_t (*g_pVBlankSpinClock)();
extern int64_t g_VBlankSpinMicroseconds;

// Blanks counted since the shell started (wraps as a 32-bit counter).
int32_t CurrVSync();
// Takes the moment now as a blank: called after a swap that waited for the display.
void VSync_SwapWaited();
// Starts the count again at 0 from now with g_LastVSync 0 (at launch, and for tests).
void VSync_Reset();

// Waits until `count` blanks have passed since the end of the previous wait: when two or more are
// still to come it spends the time up to about 2 ms before the last one freeing dead script objects
// and sleeping, then spins. Returns the count reached. A frame that took longer than `count`
// blanks does not wait at all.
int WaitForVBlank(int count);

// The frame bracket of a frame the shell draws itself, outside the runner's main loop (the message
// window, a high-score entry screen): beginFrame starts the view's frame without the splash, hands
// the view's input over (updateEvents) and starts the graphics frame; endFrame finishes the
// graphics frame with presentation and ends the view's frame with a flip.
void beginFrame();
void endFrame();
