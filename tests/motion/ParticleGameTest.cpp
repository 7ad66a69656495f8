// Particle systems across a real room change: the runner run as a process on a data file of two
// rooms whose object is wired to the "particles" test game. The data file names particle
// built-ins, so its loading shows they are registered.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datafile/DataFileWriter.h"
#include "datafile/Header.h"
#include "datafile/Objects.h"
#include "datafile/Rooms.h"
#include "support/Process.h"

namespace {

datafile::RoomEntry Room(const char* name, int instanceId, bool withFx) {
  datafile::RoomEntry room;
  room.name = name;
  datafile::RoomInstance instance;
  instance.object = 0;
  instance.id = instanceId;
  room.instances.push_back(instance);
  std::vector<datafile::RoomLayer> layers;
  datafile::RoomLayer instances;
  instances.name = "Instances";
  instances.id = 1;
  instances.instances = {instanceId};
  layers.push_back(instances);
  if (withFx) {
    datafile::RoomLayer fx;
    fx.name = "FX";
    fx.id = 2;
    fx.depth = 300;
    layers.push_back(fx);
  }
  room.layers = layers;
  return room;
}

TEST(ParticleGame, PersistentSystemsComeThroughARoomChangeAndRoomOwnedOnesEnd) {
  TempDir dir;
  datafile::Writer w;
  datafile::Gen8Header header;
  header.frameRate = 1000.0f;
  header.roomOrder = {0, 1};
  WriteHeader(w, header);
  datafile::ObjectEntry object;
  object.name = "maker";
  object.events = {{0, 0, 0}, {3, 2, 1}};
  WriteObjects(w, {object});
  WriteRooms(w, {Room("r0", 100001, true), Room("r1", 100002, false)});
  ASSERT_TRUE(datafile::WriteFile(dir.File("t.ios"), w.Finish()));
  ProcessResult r = RunTestGame("particles", {"-game", dir.File("t.ios"), "-headless"}, dir.Path());
  EXPECT_EQ(0, r.status) << r.output;
  EXPECT_NE(r.output.find("made 0 1 2"), std::string::npos) << r.output;
  // The second room has no "FX": the persistent system gets a new "FX" layer; the free one stays
  // at its depth 0; the room-owned one ended with the first room.
  EXPECT_NE(r.output.find("next room: carried 1 on FX, free at depth 0, owned 0"), std::string::npos) << r.output;
}

}  // namespace
