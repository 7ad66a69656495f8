// The call-tree profiler: every byte-code run, built-in call from byte code and instrumented
// engine stage enters a node under the current one, and the node counts calls and microseconds.
// The main loop brackets each frame and step; callers test g_bProfile before Push and pair every
// Push with one Pop. The profiler subtracts its own cost from every interval it reports and
// publishes it (g_ProfileCodeTime) so that frame pacing ignores it.
//
// Results leave two ways, both written by the interpreter layer through g_ProfilerHooks: the text
// dump of "-profiledump" (every few seconds and at game end) and the binary block the debugger
// fetches with its ping (WriteProfileData, defined beside the dump). Main thread only; no locks.
#pragma once

#include <cstdint>

class Buffer_Standard;

// Node kinds: the high 4 bits of a node key.
enum eProfileType { TYPE_FUNCTION = 0, TYPE_SCRIPT = 1, TYPE_ENGINE = 6 };

// Engine tags (kind 6); the dump prints their names in brackets.
enum eProfileTag {
  ePRF_HandleCollision,
  ePRF_Collision_Instance,
  ePRF_Compute_BoundingBox,
  ePRF_PreciseCollision,
  ePRF_HandleStep,
  ePRF_HandleInstanceMovement,
  ePRF_PhysicsWorldUpdate,
  ePRF_UpdateActiveLists,
  ePRF_HandleAlarm,
  ePRF_HandleMouse,
  ePRF_HandleOther,
  ePRF_ParticleSystem_UpdateAll,
  ePRF_DrawRoom,
  ePRF_DrawTheRoom,
  ePRF_GraphicsFlush,
  ePRF_SpriteDraw,
  ePRF_SpriteDrawSimple,
  ePRF_SoundTick,
  ePRF_ProcessMessages,
  ePRF_Mainloop_Process,
  ePRF_RoomSpeedSync,
  ePRF_DoAStep,
  ePRF_RoundTrip,
  ePRF_ProfileCode,
  ePRF_TickDebugger,
  ePRF_Start_Frame,
  ePRF_End_Frame,
  ePRF_TagCount
};
// The engine tag's name as the dump prints it (inside the brackets).
const char* Profiler_TagName(int tag);

struct ProfileNode {
  uint32_t key;         // kind << 28 | id
  uint64_t calls;
  uint64_t time;        // microseconds, all frames
  int32_t firstChild;   // -1 none; children in creation order
  int32_t nextSibling;  // -1 none
  int32_t frameTime;    // microseconds in the current frame
};

struct ProfileStackEntry {
  int32_t kind;
  int32_t id;
  int32_t node;
  int64_t start;
};

class CProfiler {
 public:
  CProfiler() = default;
  ~CProfiler();
  CProfiler(const CProfiler&) = delete;
  CProfiler& operator=(const CProfiler&) = delete;

  // At the first room start (unless the header marks a debug build): dumpPath and interval are
  // the "-profiledump" settings (null and 0 without them). With a path the profiler is enabled at
  // once; a path without a folder lands in the save area.
  void Init(const char* dumpPath, int interval);
  void BeginFrame();
  void EndFrame();
  void BeginStep();
  void EndStep();
  void Push(int kind, int id);
  void Pop();
  // Pausing and disabling clear g_bProfile at once.
  void Pause(bool paused);
  void Enable(bool enabled);
  // Drops every measurement and starts a new root.
  void ResetData();
  // The debugger's block (frames, times, nodes, graph); after a complete block the graph is
  // emptied and the data reset. A frame in progress writes only the int32 0.
  void WriteProfileData(Buffer_Standard* buffer);
  // At game end: the dump, when initialised, dumping and given a path.
  void ProfileDump();
  // At shut-down: frees everything and clears initialised and enabled.
  void Clean();

  bool m_initialised = false;
  bool m_enabled = false;
  bool m_paused = false;
  bool m_inFrame = false;
  bool m_graphOn = false;
  bool m_dumpOn = false;
  char* m_pDumpPath = nullptr;
  int64_t m_lastDumpTime = 0;
  const char** m_pScriptNames = nullptr;  // by code entry index, made at the first dump
  int m_scriptNameCount = 0;
  int m_dumpInterval = 0;                 // seconds
  int m_frames = 0;
  int m_funcCount = 0;
  int m_scriptCount = 0;
  int64_t m_frameStart = 0;
  int64_t m_totalFrameTime = 0;
  int64_t m_totalFrameInterval = 0;
  int64_t m_stepStart = 0;
  int64_t m_totalStepTime = 0;
  int64_t m_lastStepTime = 0;
  int m_currentNode = 0;
  int32_t* m_pGraphBuffer = nullptr;
  int m_graphBufferSize = 0;
  int m_graphBufferOffset = 0;
  ProfileStackEntry* m_pStack = nullptr;
  int m_stackCount = 0;
  int m_stackCapacity = 0;
  ProfileNode* m_pNodes = nullptr;
  int m_nodeCount = 0;
  int m_nodeCapacity = 0;
  int64_t m_overhead = 0;  // the profiler's own time in the current frame

 private:
  int ChildNode(uint32_t key);
  void AppendGraphFrame(int64_t frameTime);
  void FreeData();
};

extern CProfiler g_Profiler;
extern bool g_bProfile;
// The profiler's own time in the last profiled frame, published by BeginFrame.
extern int64_t g_ProfileCodeTime;
// The profiler's clock (microseconds): Timing_Time read through ProfilerClock_Now
// (core/ProfilerClock.h); tests put their own.
extern int64_t (*g_pProfilerClock)();

// What the profiler asks of the layers above, filled by the interpreter layer at start-up (no-op
// defaults: no code entries, no dump, the path kept as given).
struct ProfilerHooks {
  // The number of code entry indices (the limit of script ids).
  int (*codeCount)() = [] { return 0; };
  // The dump path placed in the save area when it has no folder; writes into out (size bytes).
  void (*placeDumpPath)(const char* path, char* out, int size) = nullptr;
  // Writes the text dump of the profiler's data to its path.
  void (*writeDump)(CProfiler& profiler) = [](CProfiler&) {};
  // Writes the debugger's block.
  void (*writeData)(CProfiler& profiler, Buffer_Standard* buffer) = [](CProfiler&, Buffer_Standard*) {};
};
extern ProfilerHooks g_ProfilerHooks;

// Brackets a profiler node for a scope when the frame is profiled (popped on every way out).
class ProfileScope {
 public:
  ProfileScope(int kind, int id) : m_on(g_bProfile) {
    if (m_on) g_Profiler.Push(kind, id);
  }
  ~ProfileScope() {
    if (m_on) g_Profiler.Pop();
  }
  ProfileScope(const ProfileScope&) = delete;
  ProfileScope& operator=(const ProfileScope&) = delete;

 private:
  bool m_on;
};
