// The main loop end to end: the runner run as a process on data files whose objects and rooms are
// wired to the "mainloop" test game's functions (stage order, room and game transitions, ending,
// variables), and the frame timing in process with the clock and display refresh injected.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Profiler.h"
#include "core/Timing.h"
#include "datafile/DataFileWriter.h"
#include "datafile/Header.h"
#include "datafile/Objects.h"
#include "datafile/Rooms.h"
#include "platform/Shell.h"
#include "render/Graphics.h"
#include "room/Room.h"
#include "run/Header.h"
#include "run/MainLoop.h"
#include "support/Process.h"

namespace {

using datafile::ObjectEntry;
using datafile::ObjectEvent;
using datafile::RoomEntry;
using datafile::RoomInstance;

// Event types and subtypes used below.
constexpr int kCreate = 0, kAlarm = 2, kStep = 3, kOther = 7, kDraw = 8;
// kBeginStep and kEndStep are Step subtypes; subtype 0 of kStep is the plain Step, as the event
// list of the first test uses it.
constexpr int kBeginStep = 1, kEndStep = 2;

// Describes the data file to write: a nullopt slot leaves a gap at that index, and RunGame copies
// frameRate into the header.
struct Game {
  std::vector<std::optional<ObjectEntry>> objects;
  std::vector<std::optional<RoomEntry>> rooms;
  float frameRate = 1000.0f;
};

// Writes the header, object and room chunks into one file in a fresh temporary directory, then
// runs the "mainloop" test game on it and hands back its exit status and output.
ProcessResult RunGame(const Game& game) {
  TempDir dir;
  datafile::Writer w;
  datafile::Gen8Header header;
  header.frameRate = game.frameRate;
  // The room order lists the rooms by slot, in the order the test added them; with two rooms it
  // becomes {0, 1}.
  for (size_t i = 0; i < game.rooms.size(); ++i) header.roomOrder.push_back(static_cast<int32_t>(i));
  WriteHeader(w, header);
  WriteObjects(w, game.objects);
  WriteRooms(w, game.rooms);
  EXPECT_TRUE(datafile::WriteFile(dir.File("t.ios"), w.Finish()));
  return RunTestGame("mainloop", {"-game", dir.File("t.ios")}, dir.Path());
}

// Each event is {type, subtype, code index}, and the code index names a function of the test game.
ObjectEntry Object(const char* name, std::vector<ObjectEvent> events, bool persistent = false) {
  ObjectEntry o;
  o.name = name;
  o.events = std::move(events);
  o.persistent = persistent;
  return o;
}

// Gives the instances consecutive ids from firstId: Room("r0", {0, 1}, 100001) places object 0 as
// 100001 and object 1 as 100002. The tests here pick ranges that do not overlap between rooms.
RoomEntry Room(const char* name, std::vector<int32_t> objects, int firstId, bool persistent = false) {
  RoomEntry r;
  r.name = name;
  r.persistent = persistent;
  for (int32_t object : objects) {
    RoomInstance inst;
    inst.object = object;
    inst.id = firstId++;
    r.instances.push_back(inst);
  }
  return r;
}

// The lines of the output that the test game logged, in order (other lines dropped).
std::vector<std::string> Lines(const std::string& output, const std::vector<std::string>& keep) {
  std::vector<std::string> lines;
  size_t at = 0;
  // If the output's last line has no newline, end falls back to the output's size, so that line is
  // still checked.
  while (at < output.size()) {
    size_t end = output.find('\n', at);
    if (end == std::string::npos) end = output.size();
    std::string line = output.substr(at, end - at);
    // rfind at position 0 is a prefix test. The break keeps a line once even when several prefixes
    // match: "alarm 0" is kept through "alarm".
    for (const std::string& k : keep)
      if (line.rfind(k, 0) == 0) {
        lines.push_back(line);
        break;
      }
    at = end + 1;
  }
  return lines;
}

// The search resumes one character past each match, so overlapping matches count: "aaa" holds "aa"
// twice.
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace

TEST(MainLoop, StagesRunInOrderAndAlarmsCountDown) {
  Game g;
  g.objects.push_back(Object("stages", {{kCreate, 0, 0},
                                        {kStep, kBeginStep, 1},
                                        {kAlarm, 0, 2},
                                        {kAlarm, 1, 3},
                                        {kStep, 0, 4},
                                        {kStep, kEndStep, 5},
                                        {kDraw, 0, 6}}));
  g.rooms.push_back(Room("r0", {0}, 100001));
  ProcessResult r = RunGame(g);
  // ASSERT stops the test when the run failed, before any line comparison; the output is printed
  // on failure.
  ASSERT_EQ(0, r.status) << r.output;
  // One full step runs Begin Step, alarm 0, Step, End Step and Draw in that order. In the second
  // step alarm 0 does not log again.
  std::vector<std::string> expected = {"begin step", "alarm 0", "step", "end step", "draw",
                                       "begin step", "step",    "end step"};
  // The second step asks for the end in its End Step, so its drawing is skipped.
  EXPECT_EQ(expected, Lines(r.output, {"begin step", "alarm", "step", "end step", "draw"})) << r.output;
  // Alarm 1 has an event, but it never logs during the run.
  EXPECT_EQ(0u, Count(r.output, "alarm 1")) << r.output;
}

TEST(MainLoop, RoomGotoInBeginStepEndsTheStep) {
  Game g;
  g.objects.push_back(Object("goer", {{kStep, kBeginStep, 7}, {kStep, 0, 8}}));
  g.objects.push_back(Object("ender", {{kStep, kEndStep, 16}}));
  g.rooms.push_back(Room("r0", {0}, 100001));
  g.rooms.push_back(Room("r1", {1}, 100002));
  ProcessResult r = RunGame(g);
  // Room 0's Begin Step goes to room 1, and room 1's End Step ends the game. Status 3 is the value
  // that the game-end test below also sees.
  EXPECT_EQ(3, r.status) << r.output;
  // A single "begin in room 0" shows room 0's step was not run again.
  EXPECT_EQ(1u, Count(r.output, "begin in room 0")) << r.output;
  // No "step in room" line appears, so the goto in Begin Step kept the plain Step of that frame
  // from running.
  EXPECT_EQ(0u, Count(r.output, "step in room")) << r.output;
}

TEST(MainLoop, PersistentRoomsAndInstancesSurviveChanges) {
  Game g;
  // Object 0: persistent traveller; object 1: a plain instance of the persistent room 0.
  g.objects.push_back(Object("traveller", {{kCreate, 0, 9}, {kOther, 4, 10}, {kOther, 5, 11}, {kStep, kEndStep, 15}},
                             true));
  g.objects.push_back(Object("plain", {{kCreate, 0, 12}, {kOther, 4, 13}}));
  // Room 0 is persistent and has creation code 14. It is entered twice, yet its creation code and
  // its plain instance's Create must each run only once.
  RoomEntry r0 = Room("r0", {0, 1}, 100001, true);
  r0.creationCode = 14;
  g.rooms.push_back(r0);
  g.rooms.push_back(Room("r1", {}, 100003));
  ProcessResult r = RunGame(g);
  ASSERT_EQ(0, r.status) << r.output;
  EXPECT_EQ(1u, Count(r.output, "create persistent")) << r.output;
  EXPECT_EQ(1u, Count(r.output, "create plain")) << r.output;
  EXPECT_EQ(1u, Count(r.output, "creation code of room 0")) << r.output;
  // The plain instance logs Room Start on both visits to room 0: it is kept with the room, not
  // created again.
  EXPECT_EQ(2u, Count(r.output, "plain room start 0")) << r.output;
  // The persistent traveller logs Start and End in every room of the path 0, 1, 0, with no line
  // repeated.
  std::vector<std::string> expected = {"persistent room start 0", "persistent room end 0", "persistent room start 1",
                                       "persistent room end 1",   "persistent room start 0", "persistent room end 0"};
  EXPECT_EQ(expected, Lines(r.output, {"persistent room"})) << r.output;
}

TEST(MainLoop, GameEndSetsTheExitStatusAndRefusesRoomChanges) {
  Game g;
  g.objects.push_back(Object("ender", {{kCreate, 0, 16}}));
  g.rooms.push_back(Room("r0", {0}, 100001));
  ProcessResult r = RunGame(g);
  // The ender's Create ends the game with 3. The marker line carries that value, and a later room
  // change is refused with the quoted message while the status stays 3.
  EXPECT_EQ(3, r.status) << r.output;
  EXPECT_NE(std::string::npos, r.output.find("###game_end###3\n")) << r.output;
  EXPECT_NE(std::string::npos, r.output.find("Unable to change room when exiting the game\n")) << r.output;
}

TEST(MainLoop, GotoMissingRoomReportsIt) {
  Game g;
  g.objects.push_back(Object("lost", {{kCreate, 0, 17}}));
  g.rooms.push_back(Room("r0", {0}, 100001));
  ProcessResult r = RunGame(g);
  EXPECT_NE(0, r.status) << r.output;
  // Only room 0 exists, so the goto to room 999 makes the run fail with this report.
  EXPECT_NE(std::string::npos, r.output.find("Unexisting room number: 999")) << r.output;
}

TEST(MainLoop, VariablesRaiseTheirEventsAndAsyncLoadIsScoped) {
  Game g;
  g.objects.push_back(Object("vars", {{kCreate, 0, 18}, {kOther, 6, 19}, {kOther, 70, 20}, {kStep, kEndStep, 21}}));
  g.rooms.push_back(Room("r0", {0}, 100001));
  ProcessResult r = RunGame(g);
  ASSERT_EQ(0, r.status) << r.output;
  EXPECT_EQ(1u, Count(r.output, "other 6")) << r.output;
  // Setting the room speed to a value <= 0 raises an error, and the game prints its message after
  // "caught: ".
  EXPECT_NE(std::string::npos, r.output.find("caught: Trying to set the room speed to a value <= 0.")) << r.output;
  size_t queued = r.output.find("queued map ");
  ASSERT_NE(std::string::npos, queued) << r.output;
  // 11 is the length of "queued map ". The id read up to the end of the line must match the one
  // the async event later sees, and async_load reads -1 once that event is over.
  std::string map = r.output.substr(queued + 11, r.output.find('\n', queued) - queued - 11);
  EXPECT_NE(std::string::npos, r.output.find("async event with map " + map + "\n")) << r.output;
  EXPECT_NE(std::string::npos, r.output.find("async_load afterwards -1\n")) << r.output;
}

// ---- Frame timing in process ----------------------------------------------------------------------

namespace {

// Fake time in microseconds. Each wait is recorded and moves the clock forward by its length, so
// waiting costs no real time but stays visible to the tests.
int64_t g_fakeNow = 0;
std::vector<int64_t> g_waits;
int64_t FakeClock() { return g_fakeNow; }
// The bool argument is ignored.
void FakeWait(int64_t us, bool) {
  g_waits.push_back(us);
  g_fakeNow += us;
}

// Swaps the fake clock and wait into the frame timing hooks and starts the clock at 5 s, with the
// last-frame and last-FPS times set to match. Sync is forced on with g_isVesk false, and a fresh
// CRoom is installed as Run_Room; TearDown undoes all of this.
class FrameTiming : public ::testing::Test {
 protected:
  void SetUp() override {
    g_pFrameClock = FakeClock;
    g_pFrameWait = FakeWait;
    g_fakeNow = 5'000'000;
    g_waits.clear();
    savedVesk_ = g_isVesk;
    g_isVesk = false;
    g_Sync = 1;
    g_bRoomSpeedSync = true;
    g_lasttime = g_fakeNow;
    g_lastfpstime = g_fakeNow;
    Fps = g_newfps = 0;
    room_ = new CRoom();
    Run_Room = room_;
  }
  void TearDown() override {
    // Run_Room is cleared before the room is deleted, so it never points at freed memory.
    Run_Room = nullptr;
    delete room_;
    g_pFrameClock = Timing_Time;
    g_pFrameWait = Timing_Wait;
    g_DisplayRefresh = 60.0;
    g_isVesk = savedVesk_;
  }
  // One frame whose step took stepUs.
  int Frame(int64_t stepUs) {
    // Adds the step's cost before timing, so MainLoop_FrameTiming sees stepUs elapsed. Its result
    // is the room speed it used, as the tests below check.
    g_fakeNow += stepUs;
    g_curtime = g_fakeNow;
    return MainLoop_FrameTiming();
  }
  CRoom* room_ = nullptr;
  bool savedVesk_ = false;
};

}  // namespace

TEST(FrameSync, VerticalBlanksPaceOnlyWholeMultiplesUpToFour) {
  struct Case {
    double refresh;
    int fps;
    bool paced;
    int interval;
  };
  // 120 Hz at 30 needs 4 blanks and is paced. 100 Hz at 20 would need 5 and falls back to interval
  // 1, unpaced. 60 Hz at 50 gives 1.2 and is not paced. 59.95 Hz at 30 still counts as 2.
  const Case cases[] = {
      {60, 30, true, 2}, {60, 60, true, 1}, {60, 50, false, 1}, {100, 20, false, 1},
      {120, 30, true, 4}, {59.95, 30, true, 2}, {60, 1000, false, 1},
  };
  for (const Case& c : cases) {
    SFrameSync s = MainLoop_ChooseSync(c.refresh, c.fps, 1);
    EXPECT_EQ(c.paced, s.vblankPaced) << c.refresh << " Hz at " << c.fps;
    EXPECT_EQ(c.interval, s.interval) << c.refresh << " Hz at " << c.fps;
  }
  EXPECT_EQ(3, MainLoop_ChooseSync(60, 30, 3).interval);  // the game's own interval wins when larger
}

TEST_F(FrameTiming, ThirtyOnSixtyHertzLeavesTheWaitToTheVerticalBlanks) {
  g_DisplayRefresh = 60.0;
  room_->m_speed = 30;
  // No timed wait is issued: two vertical blanks per frame do all the pacing.
  EXPECT_EQ(30, Frame(1000));
  EXPECT_TRUE(g_waits.empty());
  EXPECT_EQ(2, g_SyncInterval);
  EXPECT_TRUE(g_FrameVBlankPaced);
}

TEST_F(FrameTiming, FiftyOnSixtyHertzWaitsOutTheFrame) {
  g_DisplayRefresh = 60.0;
  room_->m_speed = 50;
  Frame(5000);
  ASSERT_EQ(1u, g_waits.size());
  EXPECT_EQ(15000, g_waits[0]);  // 20 ms frame, 5 ms of it spent in the step
  EXPECT_FALSE(g_FrameVBlankPaced);
}

TEST_F(FrameTiming, RoomSpeedZeroBecomesOne) {
  g_DisplayRefresh = 60.0;
  room_->m_speed = 0;
  // Speed 0 is raised to 1 in the room itself. With no time spent in the step, the frame then
  // waits a whole second, 1,000,000 us.
  EXPECT_EQ(1, Frame(0));
  EXPECT_EQ(1, room_->m_speed);
  ASSERT_EQ(1u, g_waits.size());
  EXPECT_EQ(1000000, g_waits[0]);
}

TEST_F(FrameTiming, FpsFollowsTheFramesOfTheLastSecond) {
  g_DisplayRefresh = 60.0;
  room_->m_speed = 50;  // timed wait: each frame takes 20 ms of fake time
  // The wait fills each frame to 20 ms. Starting at 5 s, 49 frames bring the clock to 5.98 s,
  // still inside the first second.
  for (int i = 0; i < 49; ++i) Frame(0);
  EXPECT_EQ(0, Fps);  // still inside the first second
  Frame(0);           // the frame ending on the second's boundary starts the next one
  EXPECT_EQ(49, Fps);
  for (int i = 0; i < 49; ++i) Frame(0);
  EXPECT_EQ(49, Fps);  // changes only once per second
  Frame(0);
  // The second counted covers the frame that ended at 6.0 s plus the 49 after it, 50 in all.
  EXPECT_EQ(50, Fps);
  // A slow second: frames of 100 ms.
  for (int i = 0; i < 10; ++i) Frame(100000);
  EXPECT_EQ(10, Fps);
}

TEST_F(FrameTiming, AProfiledFrameLeavesTheProfilersOwnTimeOutOfTheWait) {
  g_DisplayRefresh = 60.0;
  room_->m_speed = 50;
  g_Profiler.Init(nullptr, 0);
  g_Profiler.Enable(true);
  g_Profiler.BeginFrame();
  ASSERT_TRUE(g_bProfile);
  // Marks 2 ms of the 5 ms step as profiler time. It is reset to 0 after Clean so later tests
  // start clean.
  g_ProfileCodeTime = 2000;
  Frame(5000);
  g_Profiler.Clean();
  g_ProfileCodeTime = 0;
  ASSERT_EQ(1u, g_waits.size());
  EXPECT_EQ(17000, g_waits[0]);  // 20 ms - (5 ms elapsed - 2 ms of the profiler's)
}
