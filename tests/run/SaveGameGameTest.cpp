// The runner as a process: game_save writes the save into the save area, and game_load, called
// in another room, brings back the saved room, score and instance at the next step without running
// Create or Room Start again.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "datafile/DataFileWriter.h"
#include "datafile/Header.h"
#include "datafile/Objects.h"
#include "datafile/Rooms.h"
#include "support/Process.h"

namespace {

// Each new search starts one past the previous match, so overlapping occurrences are counted too.
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

datafile::RoomEntry Room(const char* name, int32_t object, int32_t id) {
  datafile::RoomEntry r;
  r.name = name;
  datafile::RoomInstance inst;
  inst.object = object;
  inst.id = id;
  r.instances.push_back(inst);
  return r;
}

TEST(SaveGameGame, ALoadInAnotherRoomBringsBackTheSavedRoomAtTheNextStep) {
  TempDir dir;
  datafile::Writer w;
  datafile::Gen8Header header;
  header.frameRate = 1000.0f;
  header.roomOrder = {0, 1};
  WriteHeader(w, header);
  // Event numbers as the data file stores them; Room Start is the Other event with subtype 4.
  constexpr int kCreate = 0, kStep = 3, kOther = 7, kRoomStart = 4;
  datafile::ObjectEntry saver, loader;
  saver.name = "saver";
  saver.events = {{kCreate, 0, 0}, {kOther, kRoomStart, 1}, {kStep, 0, 2}};
  loader.name = "loader";
  loader.events = {{kCreate, 0, 0}, {kOther, kRoomStart, 1}, {kStep, 0, 3}};
  WriteObjects(w, {saver, loader});
  WriteRooms(w, {Room("r0", 0, 100001), Room("r1", 1, 100002)});
  ASSERT_TRUE(datafile::WriteFile(dir.File("t.ios"), w.Finish()));

  // Runs the built game as a separate process, with its save area under the temporary folder.
  ProcessResult r = RunTestGame("savegame", {"-game", dir.File("t.ios")}, dir.Path());
  ASSERT_EQ(0, r.status) << r.output;
  EXPECT_NE(r.output.find("after load: room 0 score 5 x 10"), std::string::npos) << r.output;
  // Two of each means one per room entered, r0 and then r1; restoring r0 from the save runs
  // neither event again.
  EXPECT_EQ(Count(r.output, "create"), 2u) << "the load runs no Create event\n" << r.output;
  EXPECT_EQ(Count(r.output, "room start"), 2u) << "the load runs no Room Start event\n" << r.output;

  std::string save;
  // The save may sit in a subfolder of the save area, so the whole tree is searched for slot.sav.
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir.Path()))
    if (e.path().filename() == "slot.sav") save = ReadTextFile(e.path().string());
  ASSERT_GE(save.size(), 4u) << r.output;
  int32_t version = 0;
  // The first four bytes hold the save format version, read in host byte order.
  std::memcpy(&version, save.data(), 4);
  EXPECT_EQ(version, 852);
}

}  // namespace
