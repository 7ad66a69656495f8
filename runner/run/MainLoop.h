// The main loop: one frame per call of MainLoop_Process (measure the time, wait out the rest of
// the frame while freeing dead script objects, run one step under the buffer lock, finish the
// graphics frame, then carry out the room change, restart, load or end that the step asked for),
// the run state (running, paused, pending room change), the frames-per-second counter, the start
// of the run and single-stepping for the debugger.
//
// The frame timing reads the clock and waits through two replaceable entries (g_pFrameClock,
// g_pFrameWait), so tests can drive it with a clock of their own. Main thread only.
#pragma once

#include <cstdint>

#include "draw/GraphicsHost.h"  // g_UseSleepTiming, g_DoReset

// New_Room: -1 none, a room index, or one of these requests. A pending end (-100, -400) is never
// replaced by a room request; -400 is carried out like -100.
constexpr int ROOM_NONE = -1;
constexpr int ROOM_ENDGAME = -100;
constexpr int ROOM_RESTARTGAME = -200;
constexpr int ROOM_LOADGAME = -300;
constexpr int ROOM_ABORTGAME = -400;
extern int New_Room;

// ---- Frame timing state (microseconds) ----------------------------------------------------------
extern int64_t g_curtime;
extern int64_t g_lasttime;
extern int Fps;                    // frames counted in the last whole second
extern int g_newfps;               // frames counted in the current second
extern int64_t g_lastfpstime;      // when the current second began
extern int g_RoomSpeed;            // the frame rate used this frame
extern int64_t g_GlobalGameFrame;  // frames run
extern bool g_bRoomSpeedSync;      // frame timing on (true at start)
extern bool g_ForceSleepTiming;    // never set
// The last frame left its pacing to the shell's wait for g_SyncInterval vertical blanks.
extern bool g_FrameVBlankPaced;

// The clock (microseconds) and the timed wait the frame timing uses; Timing_Time and Timing_Wait
// unless a test replaces them.
extern int64_t (*g_pFrameClock)();
extern void (*g_pFrameWait)(int64_t us, bool precise);

// One frame; returns the frame rate the shell should tick at (60 once the game has ended).
int MainLoop_Process();
// Starts the game once and enters the main loop.
void Run_Start();
void Run_Pause();
// While running and paused, runs one step for the debugger.
void Run_Step();
void SingleStep();
// Resets the frame counters and logs the main-loop banner.
void MainLoop_Init();
// Frees queued dead script objects for at most budget microseconds (the clock is read after every
// 8th object of a list); returns what is left of the budget, not below 0.
int64_t CleanUpStructs(int64_t budget);

// The frame-timing part of a frame, steps 2 to 5 of MainLoop_Process: the frame rate (from the game
// timer in the newer runtime, else the room's speed, a speed of 0 or less being set to 1 in the
// room), the sync interval against the display refresh, the timed wait (used to free dead objects)
// and the frames-per-second count. g_curtime must hold the frame's start. Returns the frame rate.
int MainLoop_FrameTiming();
// The decision of the sync interval alone: the interval for a display refresh and frame rate, and
// whether the vertical-blank wait replaces the timed wait.
struct SFrameSync {
  int interval;
  bool vblankPaced;
};
SFrameSync MainLoop_ChooseSync(double displayRefresh, int fps, int gameSync);
