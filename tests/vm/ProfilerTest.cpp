// The call-tree profiler with its clock injected: frames and steps, nodes under their parents, the
// graph the debugger reads, the debugger's block, pausing, and the checks that stop the process;
// then its dump written by the runner as a process. Also the debugger's tag queue.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/DebuggerTags.h"
#include "core/Profiler.h"
#include "core/ProfilerClock.h"
#include "core/Timing.h"
#include "data/Buffer.h"
#include "datafile/DataFileWriter.h"
#include "datafile/Header.h"
#include "datafile/Objects.h"
#include "datafile/Rooms.h"
#include "support/Process.h"

namespace {

int64_t g_now = 0;
int64_t FakeClock() { return g_now; }

class Profiler : public ::testing::Test {
 protected:
  void SetUp() override {
    savedClock_ = g_pProfilerClock;
    g_pProfilerClock = FakeClock;
    g_now = 1'000'000;
    savedHooks_ = g_ProfilerHooks;
    g_ProfilerHooks.codeCount = [] { return 10; };
    g_Profiler.Init(nullptr, 0);  // no dump path: the graph is kept (older runtime)
    g_Profiler.Enable(true);
  }
  void TearDown() override {
    g_Profiler.Clean();
    g_ProfilerHooks = savedHooks_;
    g_pProfilerClock = savedClock_;
  }
  // Push with the clock standing still, so the profiler's own time is 0.
  void Node(int kind, int id, int64_t spend) {
    g_Profiler.Push(kind, id);
    g_now += spend;
    g_Profiler.Pop();
  }
  std::vector<int32_t> Graph() const {
    return {g_Profiler.m_pGraphBuffer, g_Profiler.m_pGraphBuffer + g_Profiler.m_graphBufferOffset};
  }
  ProfilerHooks savedHooks_;
  int64_t (*savedClock_)() = nullptr;
};

TEST_F(Profiler, AFrameWithOnlyTheRootAppendsItsTimesAndOneNode) {
  g_Profiler.BeginFrame();
  EXPECT_TRUE(g_bProfile);
  g_now += 700;
  g_Profiler.EndFrame();
  EXPECT_EQ((std::vector<int32_t>{700, 0, 1}), Graph());
  EXPECT_EQ(1, g_Profiler.m_frames);
}

TEST_F(Profiler, NodesNestUnderTheirParentsAndTheGraphLinksThem) {
  g_Profiler.BeginFrame();
  g_Profiler.BeginStep();  // [DoAStep]
  Node(TYPE_SCRIPT, 3, 100);
  Node(TYPE_ENGINE, ePRF_HandleStep, 0);
  g_Profiler.Push(TYPE_ENGINE, ePRF_HandleStep);
  Node(TYPE_SCRIPT, 3, 50);  // the same script under another parent: a node of its own
  g_Profiler.Pop();
  Node(TYPE_SCRIPT, 3, 25);  // again under DoAStep: the first node counts it
  g_Profiler.EndStep();
  g_Profiler.EndFrame();

  ASSERT_EQ(5, g_Profiler.m_nodeCount);
  const ProfileNode* n = g_Profiler.m_pNodes;
  EXPECT_EQ((1u << 28 | 3u), n[2].key);
  EXPECT_EQ(2u, n[2].calls);
  EXPECT_EQ(125u, n[2].time);
  EXPECT_EQ(n[2].key, n[4].key);
  EXPECT_EQ(50u, n[4].time);
  EXPECT_EQ(175, g_Profiler.m_lastStepTime);
  // Per node: id + kind x 100000, frame time, next sibling << 16 | first child.
  const std::vector<int32_t> graph = Graph();
  ASSERT_EQ(3u + 15u, graph.size());
  EXPECT_EQ((std::vector<int32_t>{175, 175, 5}), std::vector<int32_t>(graph.begin(), graph.begin() + 3));
  EXPECT_EQ((std::vector<int32_t>{0, 0, static_cast<int32_t>(0xFFFF0000u | 1)}),
            std::vector<int32_t>(graph.begin() + 3, graph.begin() + 6));
  EXPECT_EQ((std::vector<int32_t>{600021, 175, static_cast<int32_t>(0xFFFF0000u | 2)}),
            std::vector<int32_t>(graph.begin() + 6, graph.begin() + 9));
  EXPECT_EQ((std::vector<int32_t>{100003, 125, (3 << 16) | 0xFFFF}), std::vector<int32_t>(graph.begin() + 9, graph.begin() + 12));
  EXPECT_EQ(0, n[2].frameTime);  // handed to the graph and cleared
}

TEST_F(Profiler, ItsOwnTimeIsLeftOutAndPublishedForPacing) {
  int64_t (*costly)() = [] { return g_now += 10; };  // every reading costs 10 us
  g_Profiler.BeginFrame();
  g_pProfilerClock = costly;
  g_Profiler.Push(TYPE_SCRIPT, 1);
  g_pProfilerClock = FakeClock;
  g_now += 100;
  g_Profiler.Pop();
  EXPECT_EQ(100u, g_Profiler.m_pNodes[1].time);
  g_Profiler.EndFrame();
  g_Profiler.BeginFrame();
  EXPECT_EQ(10, g_ProfileCodeTime);  // the push's two readings, 10 us apart
}

TEST_F(Profiler, TheDebuggerBlockWaitsForTheFrameAndThenResets) {
  Buffer_Standard out(256, 0, 1);
  g_Profiler.BeginFrame();
  Node(TYPE_SCRIPT, 2, 40);
  g_Profiler.WriteProfileData(&out);  // a frame in progress: only the 0
  EXPECT_EQ(4, out.m_Seek);
  int32_t frames = -1;
  std::memcpy(&frames, out.m_pData, 4);
  EXPECT_EQ(0, frames);
  EXPECT_EQ(2, g_Profiler.m_nodeCount);  // kept

  g_Profiler.EndFrame();
  out.Seek(0, 0);
  g_Profiler.WriteProfileData(&out);
  // frames, three times, node count, two nodes of 20 bytes, the graph flag and 3 + 6 graph values
  EXPECT_EQ(4 + 12 + 4 + 40 + 4 + 36, out.m_Seek);
  std::memcpy(&frames, out.m_pData, 4);
  EXPECT_EQ(1, frames);
  float frameMs = 0;
  std::memcpy(&frameMs, out.m_pData + 4, 4);
  EXPECT_FLOAT_EQ(0.04f, frameMs);
  uint32_t idCode = 0;
  std::memcpy(&idCode, out.m_pData + 20 + 20, 4);
  EXPECT_EQ(100002u, idCode);
  EXPECT_EQ(1, g_Profiler.m_nodeCount);
  EXPECT_EQ(0, g_Profiler.m_frames);
  EXPECT_EQ(0, g_Profiler.m_graphBufferOffset);
}

TEST_F(Profiler, PausingStopsProfilingAtOnceAndPausedFramesRecordNothing) {
  g_Profiler.BeginFrame();
  g_Profiler.Pause(true);
  EXPECT_FALSE(g_bProfile);
  g_Profiler.EndFrame();
  g_Profiler.BeginFrame();
  EXPECT_FALSE(g_bProfile);
  g_Profiler.EndFrame();
  EXPECT_EQ(0, g_Profiler.m_frames);
  EXPECT_EQ(0, g_Profiler.m_graphBufferOffset);
  g_Profiler.Pause(false);
  g_Profiler.Enable(false);
  g_Profiler.BeginFrame();
  EXPECT_FALSE(g_bProfile);
}

using ProfilerDeathTest = Profiler;
// A reading of the profiler's default clock with the runner's clock read just before and after
// it, taken again while those two are apart (the test lost the processor between them).
struct BracketedReading {
  int64_t before = 0, reading = 0, after = 0;
};
BracketedReading ReadBracketed() {
  BracketedReading r;
  for (int i = 0; i < 1000; ++i) {
    r.before = Timing_Time();
    r.reading = ProfilerClock_Now();
    r.after = Timing_Time();
    if (r.after - r.before <= 5) break;
  }
  return r;
}

// The default clock keeps to Timing_Time: each anchor reads it, and the readings between anchors
// advance at its rate.
TEST(ProfilerClock, KeepsToTheRunnersClock) {
  if (g_TimingStart == 0) Timing_Init();
  ProfilerClock_Calibrate();
  for (int i = 0; i < 3; ++i) {
    ProfilerClock_Anchor();
    const BracketedReading start = ReadBracketed();
    EXPECT_GE(start.reading, start.before - 2);
    EXPECT_LE(start.reading, start.after + 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const BracketedReading end = ReadBracketed();
    // 20 ms on, within 1% of the runner's clock.
    const int64_t slack = (end.after - start.before) / 100 + 2;
    EXPECT_GE(end.reading, end.before - slack);
    EXPECT_LE(end.reading, end.after + slack);
  }
}

TEST_F(ProfilerDeathTest, IdsOutOfRangeAndUnbalancedPopsStopTheProcess) {
  EXPECT_DEATH(g_Profiler.Push(TYPE_ENGINE, ePRF_TagCount), "_type == TYPE_ENGINE && _id < ePRF_TagCount");
  EXPECT_DEATH(g_Profiler.Push(TYPE_SCRIPT, 10), "_type == TYPE_SCRIPT && _id < m_scriptCount");
  EXPECT_DEATH(g_Profiler.Push(TYPE_FUNCTION, -1), "_id>=0");
  EXPECT_DEATH(g_Profiler.Pop(), "pNode != NULL");
}

TEST(DebugTags, TheQueueHoldsAtMost4096AndThenOnlyFlagsTheOverflow) {
  for (int i = 0; i <= kDebugTagLimit; ++i) Debug_AddTag(eTagNameType_Game, "tag %d", i);
  EXPECT_EQ(kDebugTagLimit, g_DebugTagCount);
  EXPECT_TRUE(g_bDebugTagsOverflowed);
  EXPECT_STREQ("tag 4095", g_DebugTags[4095].text);
  EXPECT_EQ(2u, g_DebugTags[0].kind);
  Debug_FreeTags();
  g_DebugTagCount = 0;
  g_bDebugTagsOverflowed = false;
  const std::string longText(600, 'x');
  Debug_AddTag(eTagNameType_Message, "%s", longText.c_str());
  EXPECT_EQ(511u, std::strlen(g_DebugTags[0].text));
  Debug_FreeTags();
  g_DebugTagCount = 0;
}

// ---- The dump, from the runner as a process ----

// The "mainloop" game's stage object ends the game in its second End Step.
std::string WriteStagesGame(const TempDir& dir, uint8_t debugByte) {
  datafile::Writer w;
  datafile::Gen8Header header;
  header.debug = debugByte;
  header.frameRate = 1000.0f;
  header.roomOrder = {0};
  WriteHeader(w, header);
  datafile::ObjectEntry stages;
  stages.name = "stages";
  stages.events = {{0, 0, 0}, {3, 1, 1}, {2, 0, 2}, {2, 1, 3}, {3, 0, 4}, {3, 2, 5}, {8, 0, 6}};
  WriteObjects(w, {stages});
  datafile::RoomEntry room;
  room.name = "r0";
  datafile::RoomInstance inst;
  inst.object = 0;
  inst.id = 100001;
  room.instances.push_back(inst);
  WriteRooms(w, {room});
  const std::string path = dir.File("t.ios");
  EXPECT_TRUE(datafile::WriteFile(path, w.Finish()));
  return path;
}

std::string Find(const std::string& folder, const std::string& name) {
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
    if (e.path().filename() == name) return e.path().string();
  return "";
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

TEST(ProfilerDump, ADebuggingGameLeavesItsDumpInTheSaveArea) {
  TempDir game, save;
  const std::string path = WriteStagesGame(game, 0);
  ProcessResult r = RunTestGame("mainloop", {"-game", path, "-profiledump", "prof.txt", "1"}, save.Path());
  ASSERT_EQ(0, r.status) << r.output;
  const std::string dump = Find(save.Path(), "prof.txt");
  ASSERT_NE("", dump) << r.output;
  EXPECT_NE(r.output.find("Dumping profile data to "), std::string::npos) << r.output;
  const std::vector<std::string> lines = SplitLines(ReadTextFile(dump));
  ASSERT_GE(lines.size(), 9u);
  EXPECT_EQ(path + " (MacOSX)", lines[0]);
  EXPECT_EQ("", lines[1]);  // the header's own "\n", then the formatter's
  char expected[128];
  std::snprintf(expected, sizeof expected, "%-30s %d", "Frame Count:", 2);
  EXPECT_EQ(expected, lines[2]);
  std::snprintf(expected, sizeof expected, "%-50s %-12s %-12s %s", "CALL", "MS/FRAME", "MS/CALL", "CALLS/FRAME");
  EXPECT_EQ(expected, lines[7]);
  bool step = false;
  for (const std::string& line : lines) {
    if (line.rfind("[DoAStep] ", 0) == 0) {
      step = true;
      EXPECT_EQ("1.000", line.substr(line.size() - 5)) << line;
    }
  }
  EXPECT_TRUE(step) << ReadTextFile(dump);
}

TEST(ProfilerDump, ANonDebuggingGameAndAMissingFolderWriteNoFile) {
  TempDir game, save;
  const std::string path = WriteStagesGame(game, 1);
  ProcessResult r = RunTestGame("mainloop", {"-game", path, "-profiledump", "prof.txt", "1"}, save.Path());
  ASSERT_EQ(0, r.status) << r.output;
  EXPECT_EQ("", Find(save.Path(), "prof.txt"));

  const std::string debugging = WriteStagesGame(game, 0);
  r = RunTestGame("mainloop", {"-game", debugging, "-profiledump", save.File("missing/prof.txt")}, save.Path());
  ASSERT_EQ(0, r.status) << r.output;  // the game runs to its end
  EXPECT_NE(r.output.find("...FAILED to open file\n"), std::string::npos) << r.output;
  EXPECT_EQ("", Find(save.Path(), "prof.txt"));
}

}  // namespace
