// The call-tree profiler's brackets, nodes and graph; see Profiler.h.
#include "core/Profiler.h"

#include <cstdlib>
#include <cstring>

#include "core/Function.h"
#include "core/InternalCheck.h"
#include "core/ProfilerClock.h"
#include "core/RuntimeMode.h"
#include "core/Timing.h"

// The one profiler instance the main loop brackets and ProfileScope pushes into; its destructor
// runs Clean at static destruction.
CProfiler g_Profiler;
bool g_bProfile = false;
int64_t g_ProfileCodeTime = 0;
int64_t (*g_pProfilerClock)() = ProfilerClock_Now;
ProfilerHooks g_ProfilerHooks;

namespace {

// Starting capacities: the node array doubles when full, the stack grows by kStackGrowth entries,
// and the graph buffer (int32 words) doubles until a frame's record fits.
constexpr int kFirstNodes = 128;
constexpr int kFirstStack = 10;
constexpr int kStackGrowth = 10;
constexpr int kFirstGraph = 32768;
constexpr int kSavePathSize = 1024;

// Indexed by eProfileTag, so the order here must match the enum's, and the count must equal
// ePRF_TagCount.
const char* const kTagNames[ePRF_TagCount] = {
    "HandleCollision", "Collision_Instance", "Compute_BoundingBox", "PreciseCollision", "HandleStep",
    "HandleInstanceMovement", "PhysicsWorldUpdate", "UpdateActiveLists", "HandleAlarm", "HandleMouse",
    "HandleOther", "ParticleSystem_UpdateAll", "DrawRoom", "DrawTheRoom", "GraphicsFlush", "SpriteDraw",
    "SpriteDrawSimple", "SoundTick", "ProcessMessages", "Mainloop_Process", "RoomSpeedSync", "DoAStep",
    "RoundTrip", "ProfileCode", "TickDebugger", "Start_Frame", "End_Frame"};

template <typename T>
T* Grow(T* block, int capacity) {
  // realloc of a null block allocates a fresh one, so Init uses this for its first arrays too; a
  // failed allocation trips the internal check instead of returning null.
  T* grown = static_cast<T*>(std::realloc(block, sizeof(T) * static_cast<size_t>(capacity)));
  QZ_INTERNAL_CHECK(grown != nullptr);
  return grown;
}

}  // namespace

// Tags outside 0 to ePRF_TagCount - 1 print as "<?>".
const char* Profiler_TagName(int tag) { return tag >= 0 && tag < ePRF_TagCount ? kTagNames[tag] : "<?>"; }

CProfiler::~CProfiler() { Clean(); }

void CProfiler::Init(const char* dumpPath, int interval) {
  // Frees whatever an earlier Init left, so calling Init again does not leak the old arrays or
  // path.
  FreeData();
  m_initialised = true;
  m_enabled = m_paused = m_inFrame = false;
  m_dumpOn = dumpPath != nullptr;
  // The per-frame graph is kept only when there is no dump path, and also not when g_isVesk is
  // set.
  m_graphOn = dumpPath == nullptr && !g_isVesk;
  m_frames = 0;
  m_totalFrameTime = m_totalFrameInterval = m_totalStepTime = m_lastStepTime = 0;
  m_frameStart = m_stepStart = m_lastDumpTime = 0;
  m_overhead = 0;
  m_dumpInterval = interval;
  m_funcCount = the_numb;
  // Push checks script ids against this count, so it is read here, after the hooks are filled.
  m_scriptCount = g_ProfilerHooks.codeCount();
  m_stackCapacity = kFirstStack;
  m_pStack = Grow<ProfileStackEntry>(nullptr, m_stackCapacity);
  m_nodeCapacity = kFirstNodes;
  m_pNodes = Grow<ProfileNode>(nullptr, m_nodeCapacity);
  // ResetData writes the root into m_pNodes, so the node array must exist before this call.
  ResetData();
  g_bProfile = false;
  if (m_graphOn) {
    m_graphBufferSize = kFirstGraph;
    m_pGraphBuffer = Grow<int32_t>(nullptr, m_graphBufferSize);
  }
  // Only with a dump path is the clock calibrated and the profiler enabled at once; otherwise
  // Enable does both later.
  if (dumpPath != nullptr) {
    ProfilerClock_Calibrate();
    m_enabled = true;
    char placed[kSavePathSize];
    const char* path = dumpPath;
    // A name with no '/' goes to the hook, which writes the placed path into placed; strdup then
    // copies it, because placed lives only in this call.
    if (std::strchr(dumpPath, '/') == nullptr && g_ProfilerHooks.placeDumpPath != nullptr) {
      placed[0] = '\0';
      g_ProfilerHooks.placeDumpPath(dumpPath, placed, sizeof placed);
      path = placed;
    }
    m_pDumpPath = strdup(path);
  }
}

void CProfiler::ResetData() {
  m_nodeCount = 1;
  // Node 0 is the root: key 0, no children, no sibling; it sits in no child list, so ChildNode
  // never matches it.
  m_pNodes[0] = ProfileNode{0, 0, 0, -1, -1, 0};
  m_currentNode = 0;
  m_stackCount = 0;
  m_frames = 0;
  m_totalFrameTime = m_totalFrameInterval = m_totalStepTime = 0;
}

void CProfiler::BeginFrame() {
  if (!m_enabled) {
    g_bProfile = false;
    // A zero start tells the next profiled BeginFrame not to add the gap since this frame to
    // m_totalFrameInterval.
    m_frameStart = 0;
    return;
  }
  g_bProfile = !m_paused;
  if (m_paused) {
    m_frameStart = 0;
    return;
  }
  // Anchoring first makes the frame's start a fresh Timing_Time reading, so only times inside the
  // frame are interpolated.
  ProfilerClock_Anchor();
  const int64_t now = g_pProfilerClock();
  m_inFrame = true;
  // Publishes the overhead gathered since the previous BeginFrame, then counting restarts from
  // zero.
  g_ProfileCodeTime = m_overhead;
  m_overhead = 0;
  m_stackCount = 0;
  m_currentNode = 0;
  if (m_frameStart != 0) m_totalFrameInterval += now - m_frameStart;
  m_frameStart = now;
}

int CProfiler::ChildNode(uint32_t key) {
  int last = -1;
  // A linear search of the current node's children; a new child is linked after the last one, so
  // children stay in creation order.
  for (int i = m_pNodes[m_currentNode].firstChild; i >= 0; i = m_pNodes[i].nextSibling) {
    if (m_pNodes[i].key == key) return i;
    last = i;
  }
  // Growing may move the array, but only indices are kept, so last stays valid.
  if (m_nodeCount == m_nodeCapacity) {
    m_nodeCapacity *= 2;
    m_pNodes = Grow(m_pNodes, m_nodeCapacity);
  }
  const int node = m_nodeCount++;
  m_pNodes[node] = ProfileNode{key, 0, 0, -1, -1, 0};
  if (last < 0) {
    m_pNodes[m_currentNode].firstChild = node;
  } else {
    m_pNodes[last].nextSibling = node;
  }
  return node;
}

void CProfiler::Push(int kind, int id) {
  const int64_t t0 = g_pProfilerClock();
  if (!(id >= 0)) QZInternalCheckFailed("_id>=0", __FILE__, __LINE__);
  if (!((kind == TYPE_SCRIPT && id < m_scriptCount) || (kind == TYPE_FUNCTION && id < m_funcCount) ||
        (kind == TYPE_ENGINE && id < ePRF_TagCount))) {
    QZInternalCheckFailed(
        "(_type == TYPE_SCRIPT && _id < m_scriptCount ) || ( _type == TYPE_FUNCTION && _id < m_funcCount ) || "
        "(_type == TYPE_ENGINE && _id < ePRF_TagCount )",
        __FILE__, __LINE__);
  }
  // Kind goes in the top 4 bits and id in the low 28: a script (kind 1) with id 5 gives
  // 0x10000005, the DoAStep tag (kind 6, index 21) gives 0x60000015.
  const uint32_t key = (static_cast<uint32_t>(kind) << 28) | (static_cast<uint32_t>(id) & 0x0FFFFFFFu);
  m_currentNode = ChildNode(key);
  if (m_stackCount == m_stackCapacity) {
    m_stackCapacity += kStackGrowth;
    m_pStack = Grow(m_pStack, m_stackCapacity);
  }
  ProfileStackEntry& entry = m_pStack[m_stackCount++];
  entry.kind = kind;
  entry.id = id;
  entry.node = m_currentNode;
  const int64_t t1 = g_pProfilerClock();
  // Push's own time from t0 to t1 is added to m_overhead, and start is stored less the overhead so
  // far; Pop subtracts the overhead at its own time, removing what was added in between. Example:
  // t0 1000 with overhead 0 stores 1000, Push costs 2 so overhead becomes 2, and a Pop at 1050
  // gives 1050 - 2 - 1000 = 48.
  entry.start = t0 - m_overhead;
  m_overhead += t1 - t0;
}

void CProfiler::Pop() {
  const int64_t t = g_pProfilerClock();
  if (m_stackCount <= 0) QZInternalCheckFailed("pNode != NULL", __FILE__, __LINE__);
  const ProfileStackEntry& entry = m_pStack[--m_stackCount];
  // The duration in microseconds, cut to 32 bits; it feeds both the all-frames total and this
  // frame's share, which AppendGraphFrame later clears.
  const int32_t d = static_cast<int32_t>(t - m_overhead - entry.start);
  ProfileNode& node = m_pNodes[entry.node];
  node.calls += 1;
  node.time += static_cast<uint64_t>(static_cast<int64_t>(d));
  node.frameTime += d;
  // The parent becomes current again; with the stack empty that is the root.
  m_currentNode = m_stackCount > 0 ? m_pStack[m_stackCount - 1].node : 0;
}

void CProfiler::BeginStep() {
  // The step start is on the same overhead-free scale EndStep uses, so the step's time leaves out
  // the profiler's own cost.
  m_stepStart = g_pProfilerClock() - m_overhead;
  m_lastStepTime = 0;
  Push(TYPE_ENGINE, ePRF_DoAStep);
}

void CProfiler::EndStep() {
  Pop();
  m_lastStepTime = g_pProfilerClock() - m_overhead - m_stepStart;
  m_totalStepTime += m_lastStepTime;
}

void CProfiler::AppendGraphFrame(int64_t frameTime) {
  // Three header words (frame time, last step time, node count) plus three words per node.
  const int need = 3 * m_nodeCount + 3;
  while (m_graphBufferOffset + need > m_graphBufferSize) {
    m_graphBufferSize *= 2;
    m_pGraphBuffer = Grow(m_pGraphBuffer, m_graphBufferSize);
  }
  int32_t* out = m_pGraphBuffer + m_graphBufferOffset;
  *out++ = static_cast<int32_t>(frameTime);
  *out++ = static_cast<int32_t>(m_lastStepTime);
  *out++ = m_nodeCount;
  // With only the root, the frame is stored as its header alone.
  if (m_nodeCount >= 2) {
    for (int i = 0; i < m_nodeCount; ++i) {
      // Each node becomes three words: id plus kind times 100000 (a script id 5 gives 100005, the
      // DoAStep tag 600021); this frame's time, which is then zeroed; and the links, nextSibling
      // in the high 16 bits and firstChild in the low 16, so -1 shows as 0xFFFF: no sibling with
      // child 3 gives 0xFFFF0003.
      ProfileNode& node = m_pNodes[i];
      *out++ = static_cast<int32_t>((node.key & 0x0FFFFFFFu) + (node.key >> 28) * 100000u);
      *out++ = node.frameTime;
      node.frameTime = 0;
      *out++ = static_cast<int32_t>((static_cast<uint32_t>(node.nextSibling) << 16) |
                                    (static_cast<uint32_t>(node.firstChild) & 0xFFFFu));
    }
  }
  m_graphBufferOffset = static_cast<int>(out - m_pGraphBuffer);
  if (!(m_graphBufferOffset <= m_graphBufferSize))
    QZInternalCheckFailed("m_graphBufferOffset <= m_graphBufferSize", __FILE__, __LINE__);
}

void CProfiler::EndFrame() {
  // m_inFrame is cleared even on an unprofiled frame; everything after runs only when BeginFrame
  // turned profiling on.
  m_inFrame = false;
  if (!g_bProfile) return;
  const int64_t now = g_pProfilerClock();
  m_frames += 1;
  // The frame's length less the profiler's own time within it.
  const int64_t frameTime = now - m_frameStart - m_overhead;
  m_totalFrameTime += frameTime;
  if (m_graphOn) AppendGraphFrame(frameTime);
  if (m_dumpOn && m_dumpInterval >= 1) {
    // The first profiled frame only starts the dump clock; after that a dump is written once more
    // than m_dumpInterval seconds have passed, so an interval of 5 dumps after more than 5,000,000
    // microseconds.
    if (m_lastDumpTime == 0) {
      m_lastDumpTime = now;
    } else if (now - m_lastDumpTime > static_cast<int64_t>(m_dumpInterval) * 1000000) {
      g_ProfilerHooks.writeDump(*this);
      m_lastDumpTime = now;
    }
  }
}

void CProfiler::Pause(bool paused) {
  // Unpausing leaves g_bProfile alone; the next BeginFrame turns it back on.
  m_paused = paused;
  if (paused) g_bProfile = false;
}

void CProfiler::Enable(bool enabled) {
  // Calibration runs once per process, so enabling again costs nothing more.
  if (enabled) ProfilerClock_Calibrate();
  m_enabled = enabled;
  if (!enabled) g_bProfile = false;
}

void CProfiler::WriteProfileData(Buffer_Standard* buffer) { g_ProfilerHooks.writeData(*this, buffer); }

void CProfiler::ProfileDump() {
  if (m_initialised && m_dumpOn && m_pDumpPath != nullptr) g_ProfilerHooks.writeDump(*this);
}

void CProfiler::FreeData() {
  std::free(m_pStack);
  std::free(m_pNodes);
  std::free(m_pGraphBuffer);
  std::free(m_pScriptNames);
  std::free(m_pDumpPath);
  m_pStack = nullptr;
  m_pNodes = nullptr;
  m_pGraphBuffer = nullptr;
  m_pScriptNames = nullptr;
  m_pDumpPath = nullptr;
  m_stackCount = m_stackCapacity = m_nodeCount = m_nodeCapacity = 0;
  m_graphBufferSize = m_graphBufferOffset = m_scriptNameCount = 0;
}

void CProfiler::Clean() {
  // Returns at once when not initialised, so the destructor after an explicit Clean does nothing.
  if (!m_initialised) return;
  m_initialised = m_enabled = false;
  g_bProfile = false;
  FreeData();
}
