// Hostile data files: one good file with a record in every asset chunk, written with tools/datafile,
// and copies of it with one count or reference broken. Each copy must be refused at load, naming the
// broken chunk, with status 1 and no signal: never started to fail later at a draw or a lookup.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "datafile/Backgrounds.h"
#include "datafile/DataFileWriter.h"
#include "datafile/Fonts.h"
#include "datafile/Header.h"
#include "datafile/Objects.h"
#include "datafile/Rooms.h"
#include "datafile/Sounds.h"
#include "datafile/Sprites.h"
#include "datafile/TexturePageEntries.h"
#include "datafile/Textures.h"
#include "support/ImageEncode.h"
#include "support/Process.h"

namespace {

datafile::Bytes GoodFile() {
  datafile::Writer w;
  WriteHeader(w, datafile::Gen8Header{});
  const std::vector<datafile::Label> entries = WriteTexturePageEntries(w, {datafile::WholeFrame(0, 0, 0, 2, 2)});
  const uint32_t pixels[4] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFFFFFFFF};
  WriteTextures(w, {datafile::TexturePage{0, 0, testimg::EncodePNGRGBA(2, 2, pixels)}});
  datafile::SpriteEntry sprite;
  sprite.name = "spr";
  sprite.width = sprite.height = 2;
  sprite.frames = {entries[0]};
  WriteSprites(w, {sprite});
  datafile::BackgroundEntry background;
  background.name = "bg";
  background.pageEntry = entries[0];
  WriteBackgrounds(w, {background});
  datafile::FontEntry font;
  font.name = "fnt";
  font.faceName = "Sans";
  font.pageEntry = entries[0];
  WriteFonts(w, {font});
  datafile::SoundEntry sound;
  sound.name = "snd";
  WriteSounds(w, {sound});
  datafile::ObjectEntry object;
  object.name = "obj";
  WriteObjects(w, {object});
  datafile::RoomEntry room;
  room.name = "rm";
  WriteRooms(w, {room});
  return w.Finish();
}

// The offset of the data of the chunk with that id (after its id and length words).
size_t ChunkData(const datafile::Bytes& file, const char* id) {
  for (size_t at = 8; at + 8 <= file.size(); at += 8 + datafile::ReadU32(file, at + 4))
    if (std::memcmp(file.data() + at, id, 4) == 0) return at + 8;
  ADD_FAILURE() << "no chunk " << id;
  return 0;
}

void Put(datafile::Bytes& file, size_t at, uint32_t value) { std::memcpy(file.data() + at, &value, 4); }

std::string LoadOf(const datafile::Bytes& file, const TempDir& dir, int* status) {
  EXPECT_TRUE(datafile::WriteFile(dir.File("t.ios"), file));
  ProcessResult r = RunTestGame("none", {"-game", dir.File("t.ios"), "-headless"}, dir.Path());
  *status = r.status;
  return r.output;
}

TEST(DamagedChunk, EveryImpossibleCountOrReferenceRefusesTheFileNamingItsChunk) {
  TempDir dir;
  const datafile::Bytes good = GoodFile();
  int status = -1;
  const std::string loaded = LoadOf(good, dir, &status);
  ASSERT_EQ(0, status) << loaded;

  struct Case {
    std::string what;
    const char* chunk;
    datafile::Bytes file;
  };
  std::vector<Case> cases;
  const uint32_t size = static_cast<uint32_t>(good.size());
  // Each chunk opens with a record table: its count past the chunk's end, its first record at the
  // file's end and past it.
  for (const char* id : {"TPAG", "TXTR", "SPRT", "BGND", "FONT", "SOND", "OBJT", "ROOM", "STRG"}) {
    const size_t data = ChunkData(good, id);
    const uint32_t chunkLength = datafile::ReadU32(good, data - 4);
    const std::pair<const char*, std::pair<size_t, uint32_t>> breaks[] = {
        {"count one past the chunk", {data, chunkLength / 4}},
        {"count of 2^31", {data, 0x80000000u}},
        {"first record at the end", {data + 4, size}},
        {"first record past the end", {data + 4, size + 4096}},
        {"first record straddling the end", {data + 4, size - 2}},
    };
    for (const auto& [what, edit] : breaks) {
      // A text has no fixed size: one that starts two bytes before the end and ends there is whole.
      if (std::strcmp(id, "STRG") == 0 && edit.second == size - 2) continue;
      datafile::Bytes bad = good;
      Put(bad, edit.first, edit.second);
      cases.push_back({std::string(id) + ": " + what, id, bad});
    }
  }
  // A texture page whose image lies outside the file: refused at load, not at the page's first draw.
  {
    datafile::Bytes bad = good;
    const uint32_t record = datafile::ReadU32(good, ChunkData(good, "TXTR") + 4);
    Put(bad, record + 8, size + 16);  // flags, mip count, image offset
    cases.push_back({"TXTR: image past the end", "TXTR", bad});
  }
  // A sprite frame naming a page entry outside the file.
  {
    datafile::Bytes bad = good;
    const uint32_t record = datafile::ReadU32(good, ChunkData(good, "SPRT") + 4);
    // Extended layout: frame count at +84, then the frames' page-entry references.
    ASSERT_EQ(1u, datafile::ReadU32(good, record + 84));
    Put(bad, record + 88, size + 64);
    cases.push_back({"SPRT: frame past the end", "SPRT", bad});
  }
  // A string whose length word disagrees with its text.
  {
    datafile::Bytes bad = good;
    const uint32_t text = datafile::ReadU32(good, ChunkData(good, "STRG") + 4);
    Put(bad, text - 4, datafile::ReadU32(good, text - 4) + 1);
    cases.push_back({"STRG: length word one too long", "STRG", bad});
  }

  for (const Case& c : cases) {
    const std::string output = LoadOf(c.file, dir, &status);
    EXPECT_EQ(1, status) << c.what << "\n" << output;
    const std::string line = std::string("damaged at chunk \"") + c.chunk + "\" (offset " +
                             std::to_string(ChunkData(good, c.chunk) - 8) + ")";
    EXPECT_NE(std::string::npos, output.find(line)) << c.what << "\n" << output;
  }
}

}  // namespace
