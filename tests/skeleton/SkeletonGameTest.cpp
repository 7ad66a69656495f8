// Skeletal instances in a running game: the runner run as a process on a data file whose objects
// show skeletal sprites and are wired to the "skeleton" test game. position_meeting tests the
// skeleton's bounding polygon only for a sprite with precise collisions, and an animation event
// reaches the instance whose skeleton is posed, with its event_data map.
#include <gtest/gtest.h>

#include <string>

#include "datafile/DataFileWriter.h"
#include "datafile/Header.h"
#include "datafile/Objects.h"
#include "datafile/Rooms.h"
#include "datafile/Sprites.h"
#include "support/Process.h"

namespace {

// One bone with a triangular bounding box (-5, -5), (5, -5), (-5, 5) and a 1 s animation with an
// event key at 0.5 s (int 7, no string: the event's own "dflt" is taken).
const char kJson[] = R"({"bones": [{"name": "root"}],
  "slots": [{"name": "hit", "bone": "root", "attachment": "hit"}],
  "skins": [{"name": "default", "attachments": {
    "hit": {"hit": {"type": "boundingbox", "vertexCount": 3, "vertices": [-5, -5, 5, -5, -5, 5]}}}}],
  "events": {"hit": {"int": 3, "float": 1.5, "string": "dflt"}},
  "animations": {"walk": {"bones": {"root": {"rotate": [{"time": 0, "value": 0}, {"time": 1, "value": 0}]}},
                          "events": [{"time": 0.5, "name": "hit", "int": 7}]}}})";

datafile::SpriteEntry Skeletal(const char* name, int collisionKind) {
  datafile::SpriteEntry s;
  s.name = name;
  s.kind = 2;
  s.width = s.height = 16;
  s.boxRight = s.boxBottom = 15;
  s.collisionKind = collisionKind;
  s.speed = 30;
  s.skeleton.json = kJson;
  s.skeleton.atlas = "page.png\nsize: 16,16\n";
  return s;
}

TEST(SkeletonGame, CollisionsUseThePolygonsAndEventsReachTheInstance) {
  TempDir dir;
  datafile::Writer w;
  datafile::Gen8Header header;
  header.frameRate = 1000.0f;
  header.roomOrder = {0};
  WriteHeader(w, header);
  WriteSprites(w, {Skeletal("spr_precise", 1), Skeletal("spr_box", 0)});
  datafile::ObjectEntry precise, loose;
  precise.name = "bones";
  precise.sprite = 0;
  precise.events = {{3, 0, 0}, {7, 59, 1}};
  loose.name = "loose";
  loose.sprite = 1;
  WriteObjects(w, {precise, loose});
  datafile::RoomEntry room;
  room.name = "r0";
  datafile::RoomInstance a, b;
  a.object = 0;
  a.id = 100001;
  a.x = 100;
  a.y = 100;
  b.object = 1;
  b.id = 100002;
  b.x = 300;
  b.y = 100;
  room.instances = {a, b};
  datafile::RoomLayer layer;
  layer.name = "Instances";
  layer.id = 1;
  layer.instances = {100001, 100002};
  room.layers = {layer};
  WriteRooms(w, {room});
  ASSERT_TRUE(datafile::WriteFile(dir.File("t.ios"), w.Finish()));
  ProcessResult r = RunTestGame("skeleton", {"-game", dir.File("t.ios"), "-headless"}, dir.Path());
  EXPECT_EQ(0, r.status) << r.output;
  EXPECT_NE(r.output.find("meeting: precise outside 0 inside 1, box outside 1"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("animation event hit track 0 integer 7 float 1.5 string dflt"), std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("event_data afterwards -1"), std::string::npos) << r.output;
}

}  // namespace
