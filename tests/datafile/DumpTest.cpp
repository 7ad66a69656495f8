// The data-file summary: what it lists for each kind of chunk, and how it reports a damaged file
// instead of reading outside it.
#include <gtest/gtest.h>

#include <string>

#include "datafile/DataFileWriter.h"
#include "datafile/Dump.h"
#include "datafile/Header.h"
#include "datafile/Objects.h"
#include "datafile/Rooms.h"
#include "datafile/Sounds.h"
#include "datafile/Sprites.h"
#include "datafile/TexturePageEntries.h"

using datafile::Bytes;

namespace {

// True when part occurs anywhere in the summary text.
bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Builds a file with one record of each kind listed here; slot 0 of the rooms is left empty so the
// summary's skipping of empty slots can be checked.
Bytes SmallGame() {
  datafile::Writer w;
  datafile::Gen8Header h;
  h.projectName = "Small";
  h.windowWidth = 320;
  h.windowHeight = 200;
  h.roomOrder = {1, 0};
  WriteHeader(w, h);
  // A single page entry is shared by all three sprite frames, which the summary reports as 3
  // frames.
  std::vector<datafile::Label> pages = datafile::WriteTexturePageEntries(w, {datafile::WholeFrame(0, 0, 0, 8, 8)});
  datafile::SpriteEntry s;
  s.name = "sBall";
  s.width = s.height = 8;
  s.originX = 4;
  s.frames = {pages[0], pages[0], pages[0]};
  datafile::WriteSprites(w, {s});
  datafile::SoundEntry snd;
  snd.name = "sndPop";
  snd.group = 2;
  snd.audioIndex = 0;
  datafile::WriteSounds(w, {snd});
  datafile::ObjectEntry parent, child;
  parent.name = "oParent";
  child.name = "oChild";
  child.parent = 0;
  child.sprite = 0;
  child.solid = true;
  datafile::WriteObjects(w, {parent, child});
  datafile::RoomEntry room;
  room.name = "rmOne";
  // The layer list is optional, so it is made present before a layer is added.
  room.layers.emplace();
  datafile::RoomLayer layer;
  layer.name = "layerThings";
  layer.depth = 100;
  layer.visible = false;
  room.layers->push_back(layer);
  datafile::WriteRooms(w, {std::nullopt, room});
  return w.Finish();
}

}  // namespace

TEST(Dump, ListsChunksWithTheirRecords) {
  std::string d = datafile::Dump(SmallGame());
  // The version and runtime generation come from the header's defaults; only the name, window and
  // room order are set above.
  EXPECT_TRUE(Has(d, "\"Small\" version 17, window 320x200, runtime generation 2, room order 1 0")) << d;
  EXPECT_TRUE(Has(d, "  0 sBall 8x8, 3 frames, origin 4,0")) << d;
  EXPECT_TRUE(Has(d, "  0 sndPop kind 101, group 2, audio 0")) << d;
  EXPECT_TRUE(Has(d, "  1 oChild parent 0 sprite 0 solid")) << d;
  EXPECT_TRUE(Has(d, "  (2 objects)")) << d;
  // The room sets no size, so 640x480 comes from the writer's defaults.
  EXPECT_TRUE(Has(d, "  1 rmOne 640x480")) << d;
  EXPECT_TRUE(Has(d, "    layer layerThings (instances, depth 100, hidden)")) << d;
  EXPECT_FALSE(Has(d, "  0 rmOne")) << "the empty room slot is not listed\n" << d;
}

TEST(Dump, ReportsDamageInsteadOfReadingOutsideTheFile) {
  EXPECT_TRUE(Has(datafile::Dump(Bytes{'N', 'O', 'P', 'E'}), "not a data file"));
  Bytes file = SmallGame();
  // A room record reference pointing far past the end.
  size_t room = datafile::FindChunk(file, "ROOM");
  // room + 8 is the second record reference, that of rmOne, after the count and the empty slot's
  // zero; the four bytes set it to 0x7FFFFFFF.
  file[room + 8] = 0xFF;
  file[room + 9] = 0xFF;
  file[room + 10] = 0xFF;
  file[room + 11] = 0x7F;
  std::string d = datafile::Dump(file);
  EXPECT_TRUE(Has(d, "a record of ROOM points outside the file")) << d;
  // A chunk longer than the file.
  datafile::Writer raw;
  raw.Chunk("DAFL", Bytes(12, 7));
  raw.Chunk("HELP", Bytes(64, 7));
  Bytes whole = raw.Finish();
  // Dropping the last 8 bytes leaves DAFL whole but cuts into HELP's 64 bytes.
  Bytes cut(whole.begin(), whole.end() - 8);
  std::string c = datafile::Dump(cut);
  EXPECT_TRUE(Has(c, "DAFL 12 bytes")) << c;
  EXPECT_TRUE(Has(c, "HELP runs past the end of the file")) << c;
}
