// Runtime errors through the whole runner: the "errors" test game's Step handler of oTest adds a
// number to a string and nothing catches it. Without a handler the error window shows the framed
// long text, the log gets "ERROR!!! :: " and the process ends with status 1; with a handler that
// returns 3 the status is 3 and nothing is shown or logged.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datafile/DataFileWriter.h"
#include "datafile/Header.h"
#include "datafile/Objects.h"
#include "datafile/Rooms.h"
#include "support/Process.h"

namespace {

constexpr int kCreate = 0, kStep = 3;
constexpr int kStepCode = 0, kSetHandlerCode = 1, kChurnThenFailCode = 2;  // code indices of the "errors" test game

const char kComposed[] =
    "ERROR in\naction number 1\nof  Step Event0\nfor object oTest:\n\n\nunable to add a number to string";
const std::string kWindowRule(43, '_');

// Runs the "errors" game on a data file with one room holding one oTest with the given events.
ProcessResult RunErrorGame(std::vector<datafile::ObjectEvent> events, const std::vector<std::string>& args = {}) {
  TempDir dir;
  datafile::Writer w;
  datafile::Gen8Header header;
  header.frameRate = 1000.0f;
  header.roomOrder.push_back(0);
  WriteHeader(w, header);
  datafile::ObjectEntry object;
  object.name = "oTest";
  object.events = std::move(events);
  WriteObjects(w, {object});
  datafile::RoomEntry room;
  room.name = "rTest";
  datafile::RoomInstance inst;
  inst.object = 0;
  inst.id = 100001;
  room.instances.push_back(inst);
  WriteRooms(w, {room});
  EXPECT_TRUE(datafile::WriteFile(dir.File("t.ios"), w.Finish()));
  std::vector<std::string> all = {"-game", dir.File("t.ios")};
  all.insert(all.end(), args.begin(), args.end());
  return RunTestGame("errors", all, dir.Path());
}

TEST(ErrorProcess, UncaughtStepErrorIsShownLoggedAndEndsWithStatusOne) {
  ProcessResult r = RunErrorGame({{kStep, 0, kStepCode}});
  EXPECT_EQ(1, r.status) << r.output;
  const std::string hashes(92, '#');
  size_t log = r.output.find("ERROR!!! :: " + hashes + "\n" + kComposed + hashes + "\n");
  EXPECT_NE(std::string::npos, log) << r.output;
  // The error window (standard error without a message box) lays the same text out in CRLF lines.
  EXPECT_NE(std::string::npos, r.output.find(kWindowRule + "\r\n" + hashes + "\r\nERROR in\r\naction number 1\r\n"))
      << r.output;
}

TEST(ErrorProcess, NoErrorsSwitchLogsWithoutAWindow) {
  ProcessResult r = RunErrorGame({{kStep, 0, kStepCode}}, {"-noerrors"});
  EXPECT_EQ(1, r.status) << r.output;
  EXPECT_NE(std::string::npos, r.output.find(std::string("ERROR!!! :: ")));
  EXPECT_NE(std::string::npos, r.output.find(kComposed)) << r.output;
  EXPECT_EQ(std::string::npos, r.output.find(kWindowRule)) << r.output;
}

TEST(ErrorProcess, HeadlessLogsWithoutAWindow) {
  ProcessResult r = RunErrorGame({{kStep, 0, kStepCode}}, {"-headless"});
  EXPECT_EQ(1, r.status) << r.output;
  EXPECT_NE(std::string::npos, r.output.find(std::string("ERROR!!! :: "))) << r.output;
  EXPECT_NE(std::string::npos, r.output.find(kComposed)) << r.output;
  EXPECT_EQ(std::string::npos, r.output.find(kWindowRule)) << r.output;
}

// -headless switches the collector off: five steps of struct churn run no collection, where the
// same game with a window collects.
TEST(ErrorProcess, HeadlessRunsNoCollection) {
  ProcessResult headless = RunErrorGame({{kStep, 0, kChurnThenFailCode}}, {"-headless"});
  EXPECT_EQ(1, headless.status) << headless.output;
  EXPECT_NE(std::string::npos, headless.output.find("gc_frame : 0,")) << headless.output;
  ProcessResult windowed = RunErrorGame({{kStep, 0, kChurnThenFailCode}}, {"-noerrors"});
  EXPECT_EQ(1, windowed.status) << windowed.output;
  EXPECT_NE(std::string::npos, windowed.output.find("gc_frame : ")) << windowed.output;
  EXPECT_EQ(std::string::npos, windowed.output.find("gc_frame : 0,")) << windowed.output;
}

TEST(ErrorProcess, UnhandledExceptionHandlerSetsTheStatusWithoutAWindow) {
  ProcessResult r = RunErrorGame({{kCreate, 0, kSetHandlerCode}, {kStep, 0, kStepCode}});
  EXPECT_EQ(3, r.status) << r.output;
  EXPECT_EQ(std::string::npos, r.output.find(kWindowRule)) << r.output;
  EXPECT_EQ(std::string::npos, r.output.find("ERROR!!!")) << r.output;
}

}  // namespace
