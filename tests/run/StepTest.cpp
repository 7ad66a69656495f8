// The step around its stages: the blocks it marks for the performance overlay (in process), the
// render states start-up saves and the step forces back onto the device, and a sprite's message
// that asks for a room change in the step it still moves (the runner as a process on data files
// wired to the "step" test game's functions).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datafile/DataFileWriter.h"
#include "datafile/Header.h"
#include "datafile/Objects.h"
#include "datafile/Rooms.h"
#include "datafile/Sequences.h"
#include "datafile/Sprites.h"
#include "draw/GraphicsPerf.h"
#include "run/MainLoop.h"
#include "run/Step.h"
#include "support/Process.h"

namespace {

size_t Occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

ProcessResult RunStepGame(const std::vector<std::optional<datafile::SpriteEntry>>& sprites,
                          const std::vector<std::optional<datafile::ObjectEntry>>& objects,
                          const std::vector<std::optional<datafile::RoomEntry>>& rooms) {
  TempDir dir;
  datafile::Writer w;
  datafile::Gen8Header header;
  header.frameRate = 1000.0f;
  for (size_t i = 0; i < rooms.size(); ++i) header.roomOrder.push_back(static_cast<int32_t>(i));
  WriteHeader(w, header);
  if (!sprites.empty()) WriteSprites(w, sprites);
  WriteObjects(w, objects);
  WriteRooms(w, rooms);
  EXPECT_TRUE(datafile::WriteFile(dir.File("t.ios"), w.Finish()));
  return RunTestGame("step", {"-game", dir.File("t.ios"), "-headless"}, dir.Path());
}

datafile::RoomEntry StepRoom(const char* name, int32_t object, int32_t id, int32_t x) {
  datafile::RoomEntry r;
  r.name = name;
  datafile::RoomInstance inst;
  inst.object = object;
  inst.id = id;
  inst.x = x;
  r.instances = {inst};
  return r;
}

}  // namespace

TEST(Step, MarksItsStageGroupsForTheOverlayInOrder) {
  New_Room = ROOM_NONE;
  GraphicsPerf::BeginFrame();
  DoAStep();
  std::vector<std::string> labels;
  for (int i = 1; i < GraphicsPerf::BlockCount(); ++i) labels.emplace_back(GraphicsPerf::BlockLabel(i));
  const std::vector<std::string> expected = {"Garbage Collector", "IO&Zuva", "Update", "Draw", "Scroll",
                                             "Garbage Collector"};
  EXPECT_EQ(expected, labels);
  EXPECT_EQ(1, GraphicsPerf::OpenDepth()) << "every block but the frame's is closed";
}

// A state changed on the device behind the manager's back between start-up and the first step is
// the manager's again when the step's events run; start-up left its states saved.
TEST(Step, ForcesTheRenderStatesStartUpSavedBackOntoTheDevice) {
  datafile::ObjectEntry probe;
  probe.name = "probe";
  probe.events = {{0, 0, 0}, {3, 1, 1}};
  ProcessResult r = RunStepGame({}, {probe}, {StepRoom("r0", 0, 100001, 0)});
  EXPECT_EQ(0, r.status) << r.output;
  EXPECT_EQ(1u, Occurrences(r.output, "saved render states 1\n")) << r.output;
  EXPECT_EQ(1u, Occurrences(r.output, "device cull mode is the manager's: 1\n")) << r.output;
}

// The sprite's own sequence passes its message key as it animates; the message asks for room 1.
// The instance still moves by its hspeed in that step, and the room changes once.
TEST(Step, ASpriteMessageThatChangesTheRoomStillMovesItsInstance) {
  datafile::Sequence own;
  own.speed = 1;
  own.speedType = 1;  // frames a game frame
  own.length = 4;
  datafile::SeqChannel text;
  text.messages = {std::string("go")};
  datafile::SeqKeyframe key;
  key.frame = 1;
  key.channels = {text};
  own.messageKeys = {key};
  datafile::SpriteEntry sprite;
  sprite.name = "sprWalker";
  sprite.sequenceRecord = own;

  datafile::ObjectEntry walker, second;
  walker.name = "walker";
  walker.sprite = 0;
  walker.events = {{0, 0, 2}, {7, 76, 3}, {7, 5, 4}};
  second.name = "second";
  second.events = {{0, 0, 5}};
  ProcessResult r = RunStepGame({sprite}, {walker, second},
                                {StepRoom("r0", 0, 100001, 10), StepRoom("r1", 1, 100002, 0)});
  EXPECT_EQ(0, r.status) << r.output;
  ASSERT_EQ(1u, Occurrences(r.output, "message at x ")) << r.output;
  const size_t at = r.output.find("message at x ") + 13;
  const double x = std::stod(r.output.substr(at));
  EXPECT_NE(std::string::npos, r.output.find("room end at x " + std::to_string(static_cast<int>(x) + 3) + "\n"))
      << r.output;
  EXPECT_EQ(1u, Occurrences(r.output, "room 1 started\n")) << r.output;
}
