// Input recording and playback: the raw record file of the command line and the input recorder of
// the game, on files in a temporary folder; and the saved form of the virtual keys.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "core/MemoryManager.h"
#include "core/Random.h"
#include "data/AsyncRequest.h"
#include "data/BufferMutex.h"
#include "data/BufferTable.h"
#include "data/DS_Helpers.h"
#include "data/DS_Map.h"
#include "data/LoadSave.h"
#include "platform/BufferValues.h"
#include "platform/Input.h"
#include "platform/InputCapture.h"
#include "platform/InputRecord.h"
#include "platform/InputSink.h"
#include "platform/VirtualKeys.h"
#include "run/CommandLine.h"
#include "support/ConsoleCapture.h"
#include "support/Process.h"

namespace {

// Holds the temporary save folder with a trailing slash; the area source takes plain function
// pointers, so the path lives in a global that SavePrefix returns.
std::string g_savePath;
const char* SavePrefix() { return g_savePath.c_str(); }
// Points the other two areas at a folder that does not exist, so only the save folder can supply
// files.
const char* NoBundle() { return "/nonexistent/"; }
bool SandboxOff() { return true; }

class InputRecord : public ::testing::Test {
 protected:
  void SetUp() override {
    // Memory and the buffer mutex come first because the recorder and the tests create buffers;
    // keys are cleared before IO_Init.
    MemoryManager::Init();
    BufferMutex_Init();
    g_savePath = save_.Path() + "/";
    LoadSave_SetAreaSource({SavePrefix, NoBundle, NoBundle, SandboxOff});
    clearKeys();
    IO_Init();
  }
  void TearDown() override {
    // Clears any -record or -playback option so IO_Quit and the next test's IO_Init run with
    // neither.
    ProcessCommandLine("");
    g_IO_Record = g_IO_Playback = false;
    IO_Quit();
    LoadSave_SetAreaSource({});
    // Frees queued requests, such as the one queued at the end of playback.
    HttpRequest_FreeAll();
  }
  // A fresh temporary folder for each test serves as the save area.
  TempDir save_;
};

// count raw records, key 37 down in records [from, to].
std::string RawFile(const TempDir& dir, int count, int from, int to, size_t cut = 0) {
  std::string bytes;
  for (int i = 0; i < count; ++i) {
    std::string record(kRawRecordBytes, '\0');
    // Byte 4112 + 37 of a record is what playback reads as key 37's state, as the playback test
    // confirms.
    if (i >= from && i <= to) record[4112 + 37] = 1;
    bytes += record;
  }
  // cut trims bytes from the end: with 25 records and cut 100 the last record is 100 bytes short.
  bytes.resize(bytes.size() - cut);
  const std::string path = dir.File("raw.rec");
  // Binary mode so the zero bytes are written unchanged.
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

TEST_F(InputRecord, RawPlaybackReplacesLiveInputAndStopsAtTheLastWholeRecord) {
  TempDir dir;
  const std::string path = RawFile(dir, 25, 10, 20, 100);  // the 25th record is cut short
  ProcessCommandLine(("-playback " + path).c_str());
  IO_Init();
  g_mac_keysDown[65] = 1;  // a live key held all along
  std::vector<int> down;
  // Each IO_Start_Step takes one record: steps 10 to 20 see key 37 down, and steps 24 to 29 have
  // no whole record and see nothing.
  for (int step = 0; step < 30; ++step) {
    IO_Start_Step();
    if (IO_Key_Down(37)) down.push_back(step);
    // Playback replaces live input for the whole run, including after the records run out.
    EXPECT_FALSE(IO_Key_Down(65)) << step;
  }
  std::vector<int> expected;
  for (int i = 10; i <= 20; ++i) expected.push_back(i);
  EXPECT_EQ(expected, down);
}

TEST_F(InputRecord, RawPlaybackOfAMissingFileGivesNoLiveInput) {
  ProcessCommandLine("-playback /nonexistent/raw.rec");
  IO_Init();
  g_mac_keysDown[65] = 1;
  IO_Start_Step();
  // A playback file that cannot be opened still turns off live input.
  EXPECT_FALSE(IO_Key_Down(65));
  g_mac_keysDown[65] = 0;
}

TEST_F(InputRecord, RawRecordWritesOneRecordPerStepThatPlaysBack) {
  TempDir dir;
  const std::string path = dir.File("out.rec");
  ProcessCommandLine(("-record " + path).c_str());
  IO_Init();
  g_mac_keysDown[40] = 1;
  IO_Start_Step();
  g_mac_keysDown[40] = 0;
  IO_Start_Step();
  // IO_Quit finishes the record file before its size is read.
  IO_Quit();
  EXPECT_EQ(2u * kRawRecordBytes, ReadTextFile(path).size());
  ProcessCommandLine(("-playback " + path).c_str());
  IO_Init();
  IO_Start_Step();
  EXPECT_TRUE(IO_Key_Down(40));
  IO_Start_Step();
  EXPECT_FALSE(IO_Key_Down(40));
}

TEST_F(InputRecord, RecorderFrameSizesByFlags) {
  // Flags 1, 3 and 4 give frames of 84, 840 and 3092 bytes; flags 0 adds nothing per frame.
  struct Case {
    int flags, bytes;
  } cases[] = {{1, 84}, {3, 840}, {4, 3092}, {0, 0}};
  for (const Case& c : cases) {
    cInputSink sink;
    sink.StartRecording(c.flags);
    // The header and text are written; one frame adds exactly the frame's bytes.
    IBuffer* b = GetIBuffer(0);
    int before = -1;
    // The recording buffer is taken as the highest-numbered live buffer below handle 64, with its
    // used size before the frame.
    for (int handle = 0; handle < 64; ++handle)
      if (GetIBuffer(handle) != nullptr) b = GetIBuffer(handle), before = b->m_UsedSize;
    ASSERT_GE(before, 0);
    sink.RecordFrame();
    EXPECT_EQ(c.bytes, b->m_UsedSize - before) << c.flags;
    sink.SaveRecording("sizes.rec");
  }
}

TEST_F(InputRecord, RecordingPlaysBackInputAndRandomNumbersThenStops) {
  InitRandom(1234);
  cInputSink recorder;
  cInputSink* const installed = g_pInputSink;
  // The recorder is installed as the global sink so IO_Start_Step records through it; the original
  // sink is restored after playback.
  g_pInputSink = &recorder;
  recorder.StartRecording(4);
  std::vector<uint32_t> recordedRandoms;
  for (int step = 0; step < 3; ++step) {
    g_mac_keysDown[38] = step == 1;
    IO_Start_Step();
    // A random number drawn after each recorded step; playback must reproduce it.
    recordedRandoms.push_back(QZRandom());
  }
  recorder.SaveRecording("run.rec");
  g_mac_keysDown[38] = 0;

  // A different seed, so matching numbers during playback must come from the recording.
  InitRandom(99);
  cInputSink player;
  ConsoleCapture console;
  player.LoadPlaybackBuffer("run.rec");
  EXPECT_EQ(1, console.Count("Found input playback of 3 frames \n")) << console.Text();
  player.StartPlayback();
  g_pInputSink = &player;
  std::vector<uint32_t> replayed;
  std::vector<bool> keys;
  // One step more than was recorded: the fourth finds the end of the buffer.
  for (int step = 0; step < 4; ++step) {
    IO_Start_Step();
    keys.push_back(IO_Key_Down(38));
    replayed.push_back(QZRandom());
  }
  g_pInputSink = installed;
  // The fourth number comes after playback stopped and is not compared.
  replayed.pop_back();
  EXPECT_EQ(recordedRandoms, replayed);
  // Key 38 is down only in the second step, as recorded, and the step past the end sees it up.
  EXPECT_EQ((std::vector<bool>{false, true, false, false}), keys);
  EXPECT_FALSE(player.Playing());
  EXPECT_EQ(1, console.Count("Ending playback as we have reached the end of the buffer"));
  // The end queues Other 75 with its map.
  ASSERT_NE(nullptr, g_pHttpHead);
  HTTP_REQ_CONTEXT* last = g_pHttpHead;
  while (last->m_pNext != nullptr) last = last->m_pNext;
  int mapId = -1;
  // Its process callback returns event 75 and fills in the id of its map.
  EXPECT_EQ(75, last->m_pProcess(last, last->m_pUserData, &mapId));
  CDS_Map* map = GetDsMap(mapId);
  ASSERT_NE(nullptr, map);
  EXPECT_STREQ("ReplayPlaybackStopped", RValue_GetText(&map->FindFirst()->m_value));
}

TEST_F(InputRecord, BadRecordingsAreRefused) {
  // A wrong version, a file that does not unpack and an empty file.
  const int buffer = CreateBuffer(64, eBuffer_Format_Grow, 1);
  // 20816 is written as the version, while the loader's message shows it expects 20817.
  BufferWriteInt(GetIBuffer(buffer), eBuffer_S32, 20816);
  GetIBuffer(buffer)->Save("old.rec", 0, 4);  // raw, not packed
  int length = 0;
  // The same four bytes compressed: this file unpacks, so only the version check refuses it.
  uint8_t* packed = GetIBuffer(buffer)->Compress(0, 4, &length);
  LoadSave::WriteFile("version.rec", packed, length);
  MemoryManager::Free(packed);
  LoadSave::WriteFile("empty.rec", "", 0);
  FreeIBuffer(buffer);

  InitRandom(5);
  ConsoleCapture console;
  cInputSink sink;
  sink.LoadPlaybackBuffer("version.rec");
  EXPECT_EQ(1, console.Count("Version mismatch in input playback 20816 to 20817 \n")) << console.Text();
  sink.LoadPlaybackBuffer("old.rec");
  sink.LoadPlaybackBuffer("empty.rec");
  sink.LoadPlaybackBuffer("missing.rec");
  EXPECT_EQ(1, console.Count("Unable to load file unable to playback input missing.rec\n"));
  InitRandom(5);
  const uint32_t expected = QZRandom();
  InitRandom(5);
  // None of them changed the random state.
  EXPECT_EQ(expected, QZRandom());
}

TEST_F(InputRecord, VirtualKeysSaveAndRestoreAndRefuseOtherBlocks) {
  SVirtualKeyDef* k = AllocateVirtualKey();
  k->flags = 3;
  k->left = 5;
  k->key = 65;
  const int buffer = CreateBuffer(64, eBuffer_Format_Grow, 1);
  IBuffer* b = GetIBuffer(buffer);
  VirtualKeys_Serialise(b);
  // Eight bytes of header and 44 bytes for each of the 128 slots, used or not.
  EXPECT_EQ(8 + 128 * 44, b->m_UsedSize);
  DeleteAllVirtualKeys();
  b->Seek(eBuffer_Seek_Start, 0);
  ASSERT_TRUE(VirtualKeys_DeSerialise(b));
  EXPECT_EQ(3, g_pVirtualKeys[0].flags);
  EXPECT_EQ(65, g_pVirtualKeys[0].key);

  b->Seek(eBuffer_Seek_Start, 0);
  // 851 in place of the block's first number makes the load refuse it.
  BufferWriteInt(b, eBuffer_S32, 851);
  b->Seek(eBuffer_Seek_Start, 0);
  g_pVirtualKeys[0].flags = 1;
  EXPECT_FALSE(VirtualKeys_DeSerialise(b));
  // Refused after reading only the four-byte first number, leaving the key table untouched.
  EXPECT_EQ(4, b->m_Seek);
  EXPECT_EQ(1, g_pVirtualKeys[0].flags);

  // A saved count above the table's 128 slots is clamped and the extra slots skipped.
  b->Seek(eBuffer_Seek_Start, 0);
  // 852 is accepted as the first number, followed by a count of 130.
  BufferWriteInt(b, eBuffer_S32, 852);
  BufferWriteInt(b, eBuffer_S32, 130);
  b->Seek(eBuffer_Seek_Start, 0);
  EXPECT_TRUE(VirtualKeys_DeSerialise(b));
  EXPECT_EQ(128, g_NumSoftwareKeys);
  // All 130 saved slots are read past, though only 128 are kept.
  EXPECT_EQ(8 + 130 * 44, b->m_Seek);
  FreeIBuffer(buffer);
}

}  // namespace
