// The main loop, frame timing and the run state; see MainLoop.h.
#include "run/MainLoop.h"

#include <cmath>

#include "audio/Audio.h"
#include "core/Console.h"
#include "core/Error.h"
#include "core/InternalCheck.h"
#include "core/MemoryManager.h"
#include "core/Profiler.h"
#include "core/QZKQLException.h"
#include "core/RValue.h"
#include "core/ScriptObject.h"
#include "core/Thread.h"
#include "core/Timing.h"
#include "data/BufferMutex.h"
#include "draw/DrawFrame.h"
#include "render/Graphics.h"
#include "render/ViewPresent.h"
#include "room/Room.h"
#include "run/CommandLine.h"
#include "run/EventData.h"
#include "run/Header.h"
#include "run/NetworkHooks.h"
#include "run/RoomTransition.h"
#include "run/RunGlobals.h"
#include "run/ShellHooks.h"
#include "run/Step.h"

int New_Room = ROOM_NONE;

namespace {
void AbortGame() { New_Room = ROOM_ABORTGAME; }
// An aborting error ends the game at the next room change.
[[maybe_unused]] const bool g_abortSet = (g_ErrorHooks.AbortGame = AbortGame, true);
}  // namespace

int64_t g_curtime = 0;
int64_t g_lasttime = 0;
int Fps = 0;
int g_newfps = 0;
int64_t g_lastfpstime = 0;
int g_RoomSpeed = 60;
int64_t g_GlobalGameFrame = 0;
bool g_bRoomSpeedSync = true;
bool g_ForceSleepTiming = false;
bool g_FrameVBlankPaced = false;

int64_t (*g_pFrameClock)() = Timing_Time;
void (*g_pFrameWait)(int64_t us, bool precise) = Timing_Wait;

namespace {

constexpr int kDefaultFrameRate = 60;
constexpr int64_t kMaxWait = 1000000;

// The frame rate the shell ticks at: the game timer's in the newer runtime, else the room's speed
// (0 or less being set to 1 in the room), else 60.
int ShellFrameRate() {
  if (g_isVesk) return static_cast<int>(g_GameTimer.GetFPS());
  if (Run_Room == nullptr) return kDefaultFrameRate;
  if (Run_Room->m_speed <= 0) Run_Room->m_speed = 1;
  return Run_Room->m_speed;
}

// Carries out the pending room change of the step that just ran; false when the game ended.
bool ApplyRoomChange() {
  switch (New_Room) {
    case ROOM_ENDGAME:
    case ROOM_ABORTGAME:
      Run_Running = false;
      return false;
    case ROOM_LOADGAME:
      LoadGame();
      break;
    case ROOM_RESTARTGAME:
      Run_EndGame();
      g_ShellRunHooks.restartGamepads();
      g_NetworkRunHooks.restartedTarget();
      StartGame();
      break;
    case ROOM_NONE:
      break;
    default:
      SwitchRoom(New_Room);
      break;
  }
  return true;
}

// Deletes the objects waiting on the free lists, in kind order, until the budget (microseconds
// from start) is spent; the clock is read after every 8th object of a list.
void FreeDeadObjects(int64_t start, int64_t budget) {
  for (int kind = 0; kind < OBJECT_KIND_COUNT; ++kind) {
    int count = 0;
    while (QZObjectBase* obj = QZObjectBase::TakeFree(kind)) {
      delete obj;
      if ((++count & 7) == 0 && g_pFrameClock() - start > budget) return;
    }
  }
}

// The end of every frame that was not the game's last: the profiler closes the frame, then the
// debugger link is served (paused frames included).
void FinishProfiledFrame() {
  g_Profiler.EndFrame();
  g_NetworkRunHooks.tickDebugger();
}

}  // namespace

SFrameSync MainLoop_ChooseSync(double displayRefresh, int fps, int gameSync) {
  SFrameSync sync{gameSync, false};
  if (fps <= 0) return sync;
  double r = displayRefresh / fps;
  double f = r - std::floor(r);
  if (std::fmin(f, 1.0 - f) >= 0.1) return sync;
  double n = f > 1.0 - f ? std::ceil(r) : std::floor(r);
  // Only a whole multiple of 1 to 4 lets the vertical blanks pace the frames.
  if (n < 1.0 || n > 4.0) return sync;
  sync.interval = std::max(static_cast<int>(n), gameSync);
  sync.vblankPaced = true;
  return sync;
}

int MainLoop_FrameTiming() {
  int fps;
  bool timingOn = true;
  if (g_isVesk) {
    g_GameTimer.Update();
    if (g_GameTimer.m_FrameRate > 0.0) {
      fps = static_cast<int>(g_GameTimer.m_FrameRate);
      if (fps <= 0) fps = 1;
    } else {
      fps = kDefaultFrameRate;
      timingOn = false;
    }
  } else if (Run_Room != nullptr) {
    if (Run_Room->m_speed <= 0) Run_Room->m_speed = 1;
    fps = Run_Room->m_speed;
  } else {
    fps = kDefaultFrameRate;
  }
  g_RoomSpeed = fps;

  // Computed in single precision, as the frame timing always was. The profiler's own time in
  // the last frame is not the game's: pacing ignores it.
  const int64_t elapsed = g_curtime - g_lasttime - (g_bProfile ? g_ProfileCodeTime : 0);
  float waitF = 1000000.0f / static_cast<float>(fps) - static_cast<float>(elapsed);
  int64_t wait = waitF > 0.0f ? static_cast<int64_t>(waitF) : 0;
  if (wait > kMaxWait) wait = kMaxWait;
  if (!timingOn) wait = 0;

  g_FrameVBlankPaced = false;
  if (g_bRoomSpeedSync) {
    if (!g_UseSleepTiming && !g_ForceSleepTiming) {
      g_SyncInterval = g_Sync;
      if (timingOn) {
        SFrameSync sync = MainLoop_ChooseSync(g_DisplayRefresh, fps, g_SyncInterval);
        if (sync.vblankPaced) {
          g_SyncInterval = sync.interval;
          g_FrameVBlankPaced = true;
          wait = 0;
        }
      }
    }
    ProfileScope sync(TYPE_ENGINE, ePRF_RoomSpeedSync);
    if (wait > 0) {
      int64_t start = g_pFrameClock();
      FreeDeadObjects(start, wait);
      int64_t rest = start + wait - g_pFrameClock();
      if (rest > 0) g_pFrameWait(rest, true);
    }
  }

  int64_t now = g_pFrameClock();
  g_lasttime = now;
  if (now < g_lastfpstime) g_lastfpstime = now;
  if (now / 1000000 > g_lastfpstime / 1000000) {
    Fps = g_newfps;
    g_newfps = 0;
    g_lastfpstime = now;
  }
  ++g_newfps;
  return fps;
}

int64_t CleanUpStructs(int64_t budget) {
  int64_t start = g_pFrameClock();
  FreeDeadObjects(start, budget);
  int64_t left = budget - (g_pFrameClock() - start);
  return left > 0 ? left : 0;
}

int MainLoop_Process() {
  NurseryReset();
  g_Profiler.BeginFrame();
  MemoryManager::Memory_Tick();
  g_curtime = g_pFrameClock();
  if (g_curtime < g_lasttime) g_lasttime = g_curtime;

  struct Unlock {
    Mutex* mutex = nullptr;
    ~Unlock() {
      if (mutex != nullptr) mutex->Unlock();
    }
  } unlock;
  try {
    MainLoop_FrameTiming();
    QZ_INTERNAL_CHECK(g_pBufferMutex != NULL);
    g_pBufferMutex->Lock();
    unlock.mutex = g_pBufferMutex;
    Audio_Tick();
    if (Run_Paused) {
      FinishProfiledFrame();
    } else {
      if (g_DoReset >= 2) {
        GR_D3D_PartialReset();
        --g_DoReset;
      } else if (g_DoReset == 1) {
        GR_D3D_Reset();
        g_DoReset = 0;
      }
      GR_D3D_Start_Frame();
      const bool profiled = g_bProfile;
      if (profiled) g_Profiler.BeginStep();
      DoAStep();
      if (profiled) g_Profiler.EndStep();
      g_ShellRunHooks.drawVirtualKeys();
      // A frame after which a room switch is pending is not shown.
      GR_D3D_Finish_Frame(New_Room < 0 && Draw_Automatic);
      if (!ApplyRoomChange()) {
        // The game's last frame is not counted as a frame of the game, but its step was profiled:
        // the profiler closes the frame so that its figures per frame stay whole.
        g_Profiler.EndFrame();
        return kDefaultFrameRate;
      }
      FinishProfiledFrame();
    }
  } catch (const QZKQLException& e) {
    if (unlock.mutex != nullptr) unlock.mutex->Unlock();
    unlock.mutex = nullptr;
    QZCatchKQLException(e);
  }
  if (unlock.mutex != nullptr) unlock.mutex->Unlock();
  unlock.mutex = nullptr;
  ++g_GlobalGameFrame;
  return ShellFrameRate();
}

void MainLoop_Init() {
  int64_t now = g_pFrameClock();
  g_lasttime = now;
  Fps = 0;
  g_newfps = 0;
  g_lastfpstime = now;
  g_ShellRunHooks.processMessages();
  rel_csol->Output("**********************************.\n");
  rel_csol->Output("Entering main loop.\n");
  rel_csol->Output("**********************************.\n");
  g_KQL_LastTime = now;
}

void Run_Start() {
  BufferMutex_Init();
  // A game ended during start-up (game_end in a global script) never starts a room.
  if (!Run_Running && New_Room != ROOM_ENDGAME && New_Room != ROOM_ABORTGAME) {
    Run_Running = true;
    StartGame();
  }
  Run_Paused = false;
  MainLoop_Init();
  if (g_DebugBuild == 0) g_Profiler.Init(g_pProfileDumpFile, g_pProfileDumpFile != nullptr ? g_ProfileDumpInterval : 0);
}

void Run_Pause() { Run_Paused = true; }

void Run_Step() {
  if (Run_Running && Run_Paused) SingleStep();
}

void SingleStep() {
  try {
    g_ShellRunHooks.processMessages();
    DoAStep();
    if (New_Room == ROOM_NONE && Draw_Automatic) {
      GR_D3D_Finish_Frame(true);
      GR_D3D_Start_Frame();
    }
    ApplyRoomChange();
    g_ShellRunHooks.processMessages();
  } catch (const QZKQLException& e) {
    QZCatchKQLException(e);
  }
}
