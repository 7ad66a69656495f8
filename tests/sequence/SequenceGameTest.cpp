// A sequence playing in a room of a running game: the runner run as a process on a data file
// whose room holds a sequence element on an assets layer, wired to the "sequence" test game. The
// element's instance track spawns its object at the first update, in the sequence; its message key
// broadcasts both texts in order, each with a "sequence event" map; the head moves a frame a step.
#include <gtest/gtest.h>

#include <string>

#include "datafile/DataFileWriter.h"
#include "datafile/Header.h"
#include "datafile/Objects.h"
#include "datafile/Rooms.h"
#include "datafile/Sequences.h"
#include "support/Process.h"

namespace {

TEST(SequenceGame, AnElementSpawnsItsInstanceBroadcastsItsMessagesAndPlays) {
  TempDir dir;
  datafile::Writer w;
  datafile::Gen8Header header;
  header.frameRate = 1000.0f;
  header.roomOrder = {0};
  WriteHeader(w, header);
  datafile::ObjectEntry controller, spawned;
  controller.name = "ctrl";
  controller.events = {{3, 0, 0}, {7, 76, 1}};
  spawned.name = "spawned";
  spawned.events = {{0, 0, 2}};
  WriteObjects(w, {controller, spawned});

  // One frame a game frame over 60 frames: the messages at frame 2, object 1 over the whole length.
  datafile::Sequence s;
  s.name = "seq";
  s.playback = 0;
  s.speed = 1;
  s.speedType = 1;
  s.length = 60;
  datafile::SeqChannel texts;
  texts.messages = {"hello", "world"};
  datafile::SeqKeyframe messageKey;
  messageKey.frame = 2;
  messageKey.channels = {texts};
  s.messageKeys = {messageKey};
  datafile::SeqTrack instances;
  instances.type = "InstanceTrack";
  instances.name = "inst";
  datafile::SeqChannel object;
  object.value = 1;
  datafile::SeqKeyframe whole;
  whole.frame = 0;
  whole.length = 60;
  whole.channels = {object};
  instances.keyframes = {whole};
  s.tracks = {instances};
  WriteSequences(w, {s});

  datafile::RoomEntry room;
  room.name = "r0";
  datafile::RoomInstance c;
  c.object = 0;
  c.id = 100001;
  room.instances = {c};
  datafile::RoomLayer objects;
  objects.name = "Instances";
  objects.id = 1;
  objects.instances = {100001};
  datafile::RoomLayer assets;
  assets.name = "seqs";
  assets.id = 2;
  assets.type = datafile::kLayerAssets;
  assets.depth = 100;
  datafile::LayerAsset element;
  element.name = "el";
  element.index = 0;
  element.x = 10;
  element.y = 20;
  assets.sequences = std::vector<datafile::LayerAsset>{element};
  room.layers = std::vector<datafile::RoomLayer>{objects, assets};
  WriteRooms(w, {room});
  ASSERT_TRUE(datafile::WriteFile(dir.File("t.ios"), w.Finish()));

  ProcessResult r = RunTestGame("sequence", {"-game", dir.File("t.ios"), "-headless"}, dir.Path());
  EXPECT_EQ(0, r.status) << r.output;
  const size_t spawnedAt = r.output.find("spawned in_sequence 1\n");
  const size_t hello = r.output.find("message hello type sequence event at step ");
  const size_t world = r.output.find("message world type sequence event at step ");
  EXPECT_NE(spawnedAt, std::string::npos) << r.output;
  ASSERT_NE(hello, std::string::npos) << r.output;
  ASSERT_NE(world, std::string::npos) << r.output;
  EXPECT_LT(hello, world) << r.output;
  EXPECT_EQ(r.output.find("spawned", spawnedAt + 1), std::string::npos) << "spawned once\n" << r.output;
  EXPECT_NE(r.output.find("head after 5 steps 5\n"), std::string::npos) << r.output;
}

}  // namespace
