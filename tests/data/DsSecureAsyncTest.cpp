// Secure map files and buffers, the container functions native extensions call, and
// asynchronous buffer files with their groups, through real save and bundle areas.
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <string>
#include <thread>

#include "core/FilePath.h"
#include "data/AsyncRequest.h"
#include "data/Buffer.h"
#include "data/BufferAsync.h"
#include "data/DS_Extension.h"
#include "data/FileAreaFixture.h"
#include "data/FileWriter.h"
#include "data/JsonConvert.h"
#include "data/Function_DataStructures.h"

namespace {

const char kNoSuch[] = "Data structure with index does not exist.";

// Holds the save area's writer between a file's temporary and its rename while g_hold is set.
std::atomic<bool> g_hold{false};
bool HoldBeforeRename(const char*, const char*) {
  while (g_hold.load()) usleep(1000);
  return true;
}
bool CrashBeforeRename(const char*, const char*) { return false; }

class SecureAsyncTest : public FileAreaTest {
 protected:
  void SetUp() override {
    FileAreaTest::SetUp();
    int id;
    if (!Code_Function_Find("ds_map_create", &id)) InitDataStructuresFunctions();
  }
  void TearDown() override {
    g_hold = false;
    // The writer may still be writing a save this test handed over; it reads the hook then.
    FileWriter_Wait(FileWriter_LastTicket());
    g_pWriteFileBeforeRename = nullptr;
    BufferAsync_Reset();
    HttpRequest_FreeAll();
    FreeAllDataStructures();
    FileAreaTest::TearDown();
  }
  static int Num(const Val& v) { return static_cast<int>(v.Num()); }
  int Create(int size, int kind) { return Num(Call("buffer_create", {size, kind, 1})); }
  // Polls every request as the step's asynchronous stage does; the number still not done.
  static int Pending() {
    int n = 0;
    for (HTTP_REQ_CONTEXT* r = g_pHttpHead; r != nullptr; r = r->m_pNext) {
      r->m_pPoll(r);
      if (r->m_status != HTTP_STATUS_FINISHED) ++n;
    }
    return n;
  }
  // Once the writer has written every save handed over, runs the newest request as the step's
  // asynchronous stage would and gives its event map as "id status error" (the request is gone
  // afterwards).
  std::string Deliver() {
    HTTP_REQ_CONTEXT* r = g_pHttpHead;
    if (r == nullptr) return "none";
    FileWriter_Wait(FileWriter_LastTicket());
    r->m_pPoll(r);
    EXPECT_EQ(r->m_status, HTTP_STATUS_FINISHED);
    HttpRequest_Unlink(r);
    int map = -1;
    EXPECT_EQ(r->m_pProcess(r, r->m_pUserData, &map), 72);
    std::string s;
    for (const char* key : {"id", "status", "error"})
      s += (s.empty() ? "" : " ") + std::to_string(Num(Call("ds_map_find_value", {map, key})));
    DestroyDsMap(map);
    delete r;
    return s;
  }
};

TEST_F(SecureAsyncTest, SecureMapFilesRoundTripAndRefuseAnyOtherTag) {
  int m = Num(Call("ds_map_create", {}));
  Call("ds_map_add", {m, "name", "Ada"});
  Call("ds_map_add", {m, "level", 3});
  EXPECT_EQ(Call("ds_map_secure_save", {m, "slot.dat"}).Num(), 0.0);
  std::string file = ReadBytes(SavePath("slot.dat"));
  char* json = nullptr;
  DSMapToJSON(m, &json);
  size_t length = strlen(json);
  MemoryManager::Free(json);
  ASSERT_EQ(file.size(), 80 + 4 * ((length + 1 + 2) / 3));
  for (int i = 0; i < 80; i++) EXPECT_TRUE(isdigit(file[i]) || (file[i] >= 'a' && file[i] <= 'f')) << i;

  int back = Num(Call("ds_map_secure_load", {"slot.dat"}));
  ASSERT_GE(back, 0);
  EXPECT_NE(back, m);
  EXPECT_EQ(Call("ds_map_find_value", {back, "name"}).Text(), "Ada");
  EXPECT_EQ(Call("ds_map_find_value", {back, "level"}).Num(), 3.0);
  EXPECT_EQ(Call("ds_map_size", {m}).Num(), 2.0);

  for (int at : {0, 1, 40, 79}) {
    std::string damaged = file;
    damaged[at] = damaged[at] == '0' ? '1' : '0';
    WriteBytes(SavePath("bad.dat"), damaged);
    EXPECT_EQ(Call("ds_map_secure_load", {"bad.dat"}).Num(), -1.0) << at;
  }
  WriteBytes(SavePath("short.dat"), file.substr(0, 50));
  EXPECT_EQ(Call("ds_map_secure_load", {"short.dat"}).Num(), -1.0);
  EXPECT_EQ(Call("ds_map_secure_load", {"missing.dat"}).Num(), -1.0);

  // A handle that names no map saves an empty map.
  Call("ds_map_destroy", {m});
  Call("ds_map_secure_save", {m, "empty.dat"});
  int empty = Num(Call("ds_map_secure_load", {"empty.dat"}));
  ASSERT_GE(empty, 0);
  EXPECT_EQ(Call("ds_map_size", {empty}).Num(), 0.0);
}

TEST_F(SecureAsyncTest, SecureMapBuffersReadBackOnceTheCursorIsAtTheStart) {
  int m = Num(Call("ds_map_create", {}));
  Call("ds_map_add", {m, "k", "v"});
  int b = Create(1, 1);
  EXPECT_EQ(Call("ds_map_secure_save_buffer", {m, b}).Num(), 0.0);
  EXPECT_EQ(Call("ds_map_secure_load_buffer", {b}).Num(), -1.0);  // the cursor is past the data
  Call("buffer_seek", {b, 0, 0});
  int back = Num(Call("ds_map_secure_load_buffer", {b}));
  ASSERT_GE(back, 0);
  EXPECT_EQ(Call("ds_map_find_value", {back, "k"}).Text(), "v");
  EXPECT_EQ(Call("ds_map_secure_load_buffer", {99}).Num(), -1.0);
  g_fSuppressErrors = true;
  EXPECT_EQ(Call("ds_map_secure_save_buffer", {m, 99}).Num(), -1.0);
}

TEST_F(SecureAsyncTest, ExtensionContainerFunctionsBehaveAsTheBuiltIns) {
  int m = dsMapCreate();
  dsMapAddInt(m, "n", 3);
  Val n = Call("ds_map_find_value", {m, "n"});
  EXPECT_EQ(n.Kind(), VALUE_REAL);
  EXPECT_EQ(n.Num(), 3.0);
  dsMapAddString(m, "k", "a");
  dsMapAddString(m, "k", "b");
  EXPECT_EQ(Call("ds_map_find_value", {m, "k"}).Text(), "a");
  dsMapAddInt64(m, "big", 1LL << 40);
  EXPECT_EQ(Call("ds_map_find_value", {m, "big"}).Kind(), VALUE_INT64);

  int l = dsListCreate();
  dsListAddDouble(l, 2.5);
  dsListAddString(l, "s");
  dsListAddMap(l, m);
  EXPECT_EQ(dsListGetSize(l), 3);
  EXPECT_EQ(Call("ds_list_is_map", {l, 2}).Num(), 1.0);
  EXPECT_EQ(dsListGetValueString(l, 0), nullptr);
  EXPECT_STREQ(dsListGetValueString(l, 1), "s");
  EXPECT_EQ(dsListGetValueDouble(l, 0), 2.5);
  EXPECT_EQ(dsListGetValueDouble(l, 99), 0.0);
  dsMapAddList(m, "list", dsListCreate());
  EXPECT_EQ(Call("ds_map_is_list", {m, "list"}).Num(), 1.0);
  // Clearing the list destroys the map it owns.
  dsListClear(l);
  EXPECT_EQ(Call("ds_exists", {m, 1}).Num(), 0.0);

  Call("ds_list_destroy", {l});
  std::string error;
  try {
    dsListGetSize(l);
  } catch (const QZKQLException&) {
    error = Error_LastMessage();
  }
  EXPECT_EQ(error, kNoSuch);
  g_fSuppressErrors = true;
  EXPECT_EQ(dsListGetSize(l), 0);
}

TEST_F(SecureAsyncTest, AsyncSaveWritesIntoItsGroupFolderAndReportsOnce) {
  int b = Create(10, 0);
  for (int i = 0; i < 10; i++) Call("buffer_poke", {b, i, 1, 'a' + i});
  int id = Num(Call("buffer_save_async", {b, "ten.bin", 0, 10}));
  // The bytes are taken at the call: later changes do not reach the file.
  Call("buffer_poke", {b, 0, 1, 'z'});
  EXPECT_EQ(Deliver(), std::to_string(id) + " 1 0");
  EXPECT_EQ(ReadBytes(SavePath("default/ten.bin")), "abcdefghij");

  // Three saves in one group give one request; the first call's bytes are the ones left.
  Call("buffer_async_group_begin", {"slots"});
  EXPECT_EQ(Call("buffer_save_async", {b, "a.bin", 0, 2}).Num(), -1.0);
  EXPECT_EQ(Call("buffer_save_async", {b, "b.bin", 2, 2}).Num(), -1.0);
  EXPECT_EQ(Call("buffer_save_async", {b, "a.bin", 4, 2}).Num(), -1.0);
  int group = Num(Call("buffer_async_group_end", {}));
  EXPECT_EQ(Deliver(), std::to_string(group) + " 1 0");
  EXPECT_EQ(Deliver(), "none");
  EXPECT_EQ(ReadBytes(SavePath("slots/a.bin")), "zb");
  EXPECT_EQ(ReadBytes(SavePath("slots/b.bin")), "cd");
  // A range past the buffer is cut to it.
  Call("buffer_save_async", {b, "cut.bin", 8, 100});
  Deliver();
  EXPECT_EQ(ReadBytes(SavePath("default/cut.bin")), "ij");
}

// Saves are written off the main thread, one after another in the order asked: a request is
// reported only once its file is written, a later save to the same file is renamed over it after
// the earlier one, and a load asked for meanwhile reads what they wrote.
TEST_F(SecureAsyncTest, AsyncSavesAreReportedWhenWrittenAndWrittenInTheOrderAsked) {
  int b = Create(4, 0);
  Call("buffer_fill", {b, 0, 1, 'A', 4});
  g_hold = true;
  g_pWriteFileBeforeRename = HoldBeforeRename;
  int first = Num(Call("buffer_save_async", {b, "slot.bin", 0, 4}));
  Call("buffer_fill", {b, 0, 1, 'B', 4});
  int second = Num(Call("buffer_save_async", {b, "slot.bin", 0, 4}));
  int into = Create(4, 0);
  int load = Num(Call("buffer_load_async", {into, "slot.bin", 0, -1}));
  EXPECT_EQ(Pending(), 3) << "the first save is held before its rename; the rest wait behind it";
  EXPECT_FALSE(Exists(SavePath("default/slot.bin")));
  g_hold = false;
  EXPECT_EQ(Deliver(), std::to_string(load) + " 1 0");
  EXPECT_EQ(Deliver(), std::to_string(second) + " 1 0");
  EXPECT_EQ(Deliver(), std::to_string(first) + " 1 0");
  EXPECT_EQ(ReadBytes(SavePath("default/slot.bin")), "BBBB");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(GetIBuffer(into)->m_pData), 4), "BBBB");
}

// A write stopped between its temporary file and the rename, as a crash there would stop it,
// leaves the old file whole and reports the save as failed.
TEST_F(SecureAsyncTest, AnAsyncSaveStoppedBeforeItsRenameKeepsTheOldFile) {
  ForceDirectories(SavePath("default").c_str());
  WriteBytes(SavePath("default/slot.bin"), "old");
  int b = Create(4, 0);
  g_pWriteFileBeforeRename = CrashBeforeRename;
  int id = Num(Call("buffer_save_async", {b, "slot.bin", 0, 4}));
  EXPECT_EQ(Deliver(), std::to_string(id) + " 0 0");
  EXPECT_EQ(ReadBytes(SavePath("default/slot.bin")), "old");
}

// The game's end waits for a save still being written: stopping the writer does, and so does
// deleting the save's record.
TEST_F(SecureAsyncTest, TheGamesEndWaitsForASaveStillBeingWritten) {
  struct Ending {
    const char* name;
    void (*end)();
  } endings[] = {{"writer stopped", FileWriter_Stop}, {"records freed", HttpRequest_FreeAll}};
  int b = Create(4, 0);
  char fill = 'C';
  for (const Ending& e : endings) {
    Call("buffer_fill", {b, 0, 1, fill, 4});
    g_hold = true;
    g_pWriteFileBeforeRename = HoldBeforeRename;
    Call("buffer_save_async", {b, "slot.bin", 0, 4});
    std::thread release([] {
      usleep(50000);
      g_hold = false;
    });
    e.end();
    const std::string written = ReadBytes(SavePath("default/slot.bin"));
    release.join();
    EXPECT_EQ(written, std::string(4, fill)) << e.name;
    HttpRequest_FreeAll();
    ++fill;
  }
}

// A read in the same step as a save of the same file sees the saved bytes, though the writer has
// not renamed them over the file yet: a whole-file read, an existence test and an open for reading.
TEST_F(SecureAsyncTest, AReadOfAFileStillBeingSavedSeesTheSavedBytes) {
  WriteBytes(SavePath("slot.bin"), "old!");
  int b = Create(4, 0);
  Call("buffer_fill", {b, 0, 1, 'N', 4});
  for (const char* name : {"slot.bin", "fresh.bin"}) {
    SCOPED_TRACE(name);
    g_hold = true;
    g_pWriteFileBeforeRename = HoldBeforeRename;
    Call("buffer_async_group_begin", {""});
    Call("buffer_save_async", {b, name, 0, 4});
    Call("buffer_async_group_end", {});
    std::thread release([] {
      usleep(50000);
      g_hold = false;
    });
    const bool exists = LoadSave::SaveFileExists(name);
    g_hold = true;
    Call("buffer_async_group_begin", {""});
    Call("buffer_fill", {b, 0, 1, 'M', 4});
    Call("buffer_save_async", {b, name, 0, 4});
    Call("buffer_async_group_end", {});
    release.join();
    std::thread releaseAgain([] {
      usleep(50000);
      g_hold = false;
    });
    int length = 0;
    unsigned char* bytes = LoadSave::ReadSaveFile(name, &length);
    releaseAgain.join();
    EXPECT_TRUE(exists);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), length), "MMMM");
    MemoryManager::Free(bytes);
    Call("buffer_fill", {b, 0, 1, 'N', 4});
    HttpRequest_FreeAll();
  }
}

TEST_F(SecureAsyncTest, AsyncLoadsFillTheirBuffersAndHoldThemUntilTheEvent) {
  WriteBytes(SavePath("ten.bin"), "0123456789");
  int fixed = Create(4, 0);
  int grow = Create(4, 1);
  Call("buffer_load_async", {fixed, "ten.bin", 2, -1});
  CallResult refused = CallBuiltIn("buffer_delete", {fixed});
  EXPECT_EQ(refused.error, "Cannot delete buffer, it's in use by 1 others");
  Deliver();
  EXPECT_EQ(std::string(reinterpret_cast<char*>(GetIBuffer(fixed)->m_pData), 4), std::string("\0\0" "01", 4));
  Call("buffer_load_async", {grow, "ten.bin", 2, -1});
  Deliver();
  EXPECT_EQ(GetIBuffer(grow)->m_Size, 12);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(GetIBuffer(grow)->m_pData) + 2, 10), "0123456789");
  EXPECT_EQ(CallBuiltIn("buffer_delete", {fixed}).error, "");

  int id = Num(Call("buffer_load_async", {grow, "nothing.bin", 0, -1}));
  EXPECT_EQ(Deliver(), std::to_string(id) + " 0 0");
}

TEST_F(SecureAsyncTest, GroupMisuseIsReported) {
  int b = Create(4, 0);
  Call("buffer_async_group_begin", {"g"});
  Call("buffer_save_async", {b, "s.bin", 0, 4});
  CallResult mixed = CallBuiltIn("buffer_load_async", {b, "l.bin", 0, -1});
  EXPECT_EQ(mixed.error, "mixing async save and loads in the same group");
  EXPECT_EQ(GetIBuffer(b)->m_RefCount, 0);
  EXPECT_EQ(CallBuiltIn("buffer_async_group_begin", {"h"}).error, "only one buffer group at a time");
  EXPECT_GE(Call("buffer_async_group_end", {}).Num(), 0.0);
  EXPECT_EQ(CallBuiltIn("buffer_async_group_end", {}).error, "no matching buffer_group_begin");

  Call("buffer_async_group_begin", {"e"});
  EXPECT_EQ(CallBuiltIn("buffer_async_group_end", {}).error, "no content in group to save");
  EXPECT_EQ(CallBuiltIn("buffer_async_group_begin", {"f"}).error, "only one buffer group at a time");
  BufferAsync_Reset();
  for (const char* bad : {"a b", "a/b", "a\\b", "a\tb"})
    EXPECT_EQ(CallBuiltIn("buffer_async_group_begin", {bad}).error,
              "Group name should not contain whitespace or slash characters.")
        << bad;

  struct Option {
    const char* name;
    Val value;
    double result;
  } options[] = {{"subtitle", "t", 1}, {"slottitle", "t", 1}, {"showdialog", 1, 1}, {"savepadindex", 2, 0},
                 {"accountindex", 1, 0}, {"nonsense", 1, 0}};
  for (const Option& o : options) EXPECT_EQ(Call("buffer_async_group_option", {o.name, o.value}).Num(), o.result) << o.name;
}

TEST_F(SecureAsyncTest, ALoadGroupMixingBundleAndSaveAreaIsRefused) {
  WriteBytes(BundlePath("from_bundle.bin"), "B");
  WriteBytes(SavePath("from_save.bin"), "S");
  int b = Create(4, 1);
  Call("buffer_async_group_begin", {"mix"});
  Call("buffer_load_async", {b, "from_save.bin", 0, -1});
  Call("buffer_load_async", {b, "from_bundle.bin", 0, -1});
  EXPECT_EQ(GetIBuffer(b)->m_RefCount, 2);
  CallResult r = CallBuiltIn("buffer_async_group_end", {});
  EXPECT_EQ(r.error, "Do not mix buffer loads from bundle and savedata in one group.");
  EXPECT_EQ(GetIBuffer(b)->m_RefCount, 0);
  EXPECT_EQ(g_pHttpHead, nullptr);
}

}  // namespace
