// The frame's draw events end to end: the runner run as a process on data files whose objects are
// wired to the "roomdraw" test game (draw handlers that log the event and the view being drawn),
// in a room with layers, with views off and with two visible views, and a Draw End handler that
// leaves a surface target set.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datafile/DataFileWriter.h"
#include "datafile/Header.h"
#include "datafile/Objects.h"
#include "datafile/Rooms.h"
#include "support/Process.h"

namespace {

using datafile::ObjectEntry;
using datafile::ObjectEvent;
using datafile::RoomEntry;
using Lines = std::vector<std::string>;

// kStep and kDraw are event types. kEndStep is the step subtype that the added stopping handler
// goes on.
constexpr int kStep = 3, kDraw = 8, kEndStep = 2;
// These are action numbers for the roomdraw test game. Each draw entry gets kLogDraw, the added
// step entry gets kEndInSecondStep, and one test puts kKeepTarget in place of a draw entry.
constexpr int kLogDraw = 0, kEndInSecondStep = 1, kKeepTarget = 2;
// Lists the draw subtypes in the order a frame without views is expected to run them; the first
// test's expected lines follow this order.
constexpr int kDrawSubtypes[] = {76, 72, 0, 73, 77, 74, 64, 75};

// Builds a data file with a header at frame rate 1000 and room order [0], and one object "logger"
// with the given events plus the step entry. Room "r0" has one instance, 100001, placed on layer
// "Instances". It then runs the roomdraw game on that file from the temporary directory and
// returns its status and output.
ProcessResult RunRoom(const std::vector<ObjectEvent>& events, const std::vector<datafile::RoomView>& views) {
  TempDir dir;
  datafile::Writer w;
  datafile::Gen8Header header;
  header.frameRate = 1000.0f;
  header.roomOrder.push_back(0);
  WriteHeader(w, header);
  ObjectEntry object;
  object.name = "logger";
  object.events = events;
  object.events.push_back({kStep, kEndStep, kEndInSecondStep});
  WriteObjects(w, {object});
  RoomEntry room;
  room.name = "r0";
  room.views = views;
  // viewFlags is 1 only when views are given, so an empty list runs the room with views off.
  room.viewFlags = views.empty() ? 0u : 1u;
  datafile::RoomInstance instance;
  instance.object = 0;
  instance.id = 100001;
  room.instances.push_back(instance);
  datafile::RoomLayer layer;
  layer.name = "Instances";
  layer.id = 1;
  layer.instances = {100001};
  room.layers = std::vector<datafile::RoomLayer>{layer};
  WriteRooms(w, {room});
  EXPECT_TRUE(datafile::WriteFile(dir.File("t.ios"), w.Finish()));
  return RunTestGame("roomdraw", {"-game", dir.File("t.ios")}, dir.Path());
}

std::vector<ObjectEvent> LoggedDrawEvents() {
  std::vector<ObjectEvent> events;
  for (int subtype : kDrawSubtypes) events.push_back({kDraw, subtype, kLogDraw});
  return events;
}

// Splits the output at newlines, allowing a last line with no newline, and keeps only lines that
// begin "draw ". rfind from position 0 acts as a prefix test.
Lines DrawLines(const std::string& output) {
  Lines lines;
  size_t at = 0;
  while (at < output.size()) {
    size_t end = output.find('\n', at);
    if (end == std::string::npos) end = output.size();
    const std::string line = output.substr(at, end - at);
    if (line.rfind("draw ", 0) == 0) lines.push_back(line);
    at = end + 1;
  }
  return lines;
}

// Returns an enabled view whose view and port are both 320x240 at port x portX, so it draws at
// scale 1.
datafile::RoomView View(int portX) {
  datafile::RoomView v;
  v.enabled = true;
  v.viewW = v.portW = 320;
  v.viewH = v.portH = 240;
  v.portX = portX;
  return v;
}

TEST(RoomDrawGame, AFrameRunsTheDrawEventsInOrderAndTheViewEventsOncePerVisibleView) {
  ProcessResult r = RunRoom(LoggedDrawEvents(), {});
  ASSERT_EQ(0, r.status) << r.output;
  EXPECT_EQ(DrawLines(r.output), (Lines{"draw 76 view 0", "draw 72 view 0", "draw 0 view 0", "draw 73 view 0",
                                        "draw 77 view 0", "draw 74 view 0", "draw 64 view 0", "draw 75 view 0"}))
      << r.output;

  // The middle view is default-constructed and not enabled. Subtypes 72, 0 and 73 run once for
  // view 0 and once for view 2; the others run once per frame.
  r = RunRoom(LoggedDrawEvents(), {View(0), datafile::RoomView{}, View(320)});
  ASSERT_EQ(0, r.status) << r.output;
  EXPECT_EQ(DrawLines(r.output),
            (Lines{"draw 76 view 0", "draw 72 view 0", "draw 0 view 0", "draw 73 view 0", "draw 72 view 2",
                   "draw 0 view 2", "draw 73 view 2", "draw 77 view 0", "draw 74 view 0", "draw 64 view 0",
                   "draw 75 view 0"}))
      << r.output;
}

TEST(RoomDrawGame, ADrawEventLeavingASurfaceTargetSetIsReportedAndTheFrameGetsNoGui) {
  std::vector<ObjectEvent> events = LoggedDrawEvents();
  // Index 3 of kDrawSubtypes is 73, so that draw entry sets a surface target and keeps it instead
  // of logging.
  events[3] = {kDraw, 73, kKeepTarget};
  ProcessResult r = RunRoom(events, {});
  EXPECT_NE(r.output.find("Unbalanced surface stack. You MUST use surface_reset_target() for each set."),
            std::string::npos)
      << r.output;
  const Lines lines = DrawLines(r.output);
  // The lines logged before the unbalanced entry still appear: the first three, in order.
  ASSERT_GE(lines.size(), 3u) << r.output;
  EXPECT_EQ(Lines(lines.begin(), lines.begin() + 3), (Lines{"draw 76 view 0", "draw 72 view 0", "draw 0 view 0"}));
  // Subtype 64 never appears in any frame's output; this is how the test sees that the frame got
  // no GUI.
  for (const std::string& line : lines) EXPECT_EQ(line.find("draw 64"), std::string::npos) << r.output;
}

}  // namespace
