// Full screen from game code in the whole runner, on SDL's offscreen driver: window_set_fullscreen
// takes the window to the display's size at the next device reset and back to the game's size.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datafile/DataFileWriter.h"
#include "datafile/Header.h"
#include "datafile/Objects.h"
#include "datafile/Rooms.h"
#include "support/Process.h"

namespace {

// The logged line that starts with what, without its start.
std::string Line(const std::string& output, const std::string& what) {
  const size_t at = output.find(what + " ");
  if (at == std::string::npos) return "(none)";
  const size_t from = at + what.size() + 1;
  return output.substr(from, output.find('\n', from) - from);
}

TEST(FullScreenRun, TheWindowGoesToFullScreenAndBack) {
  TempDir dir;
  datafile::Writer w;
  datafile::Gen8Header header;
  header.windowWidth = 640;
  header.windowHeight = 480;
  header.screenFlags = 0x80;  // full-screen switching allowed
  header.roomOrder.push_back(0);
  std::vector<std::optional<datafile::ObjectEntry>> objects(1);
  objects[0].emplace();
  objects[0]->name = "window";
  objects[0]->events = {{3, 0, 0}};  // Step: code 0
  std::vector<std::optional<datafile::RoomEntry>> rooms(1);
  rooms[0].emplace();
  rooms[0]->name = "room";
  rooms[0]->width = 640;
  rooms[0]->height = 480;
  datafile::RoomInstance instance;
  instance.object = 0;
  instance.id = 100001;
  rooms[0]->instances.push_back(instance);
  WriteHeader(w, header);
  WriteObjects(w, objects);
  WriteRooms(w, rooms);
  ASSERT_TRUE(datafile::WriteFile(dir.File("t.ios"), w.Finish()));
  ProcessResult r = RunTestGame("window", {"-game", dir.File("t.ios")}, dir.Path());
  ASSERT_EQ(0, r.status) << r.output;
  EXPECT_EQ("640x480 fullscreen=0", Line(r.output, "window-at-start")) << r.output;
  const std::string full = Line(r.output, "window-full-screen");
  EXPECT_NE("640x480 fullscreen=1", full) << r.output;
  EXPECT_EQ("fullscreen=1", full.substr(full.find(' ') + 1)) << r.output;
  EXPECT_EQ("640x480 fullscreen=0", Line(r.output, "window-windowed")) << r.output;
}

}  // namespace
