// A save area that lies inside the game file's folder: the game file in the home folder with
// XDG_DATA_HOME unset (the area is <game folder>/.local/share/<id>), or XDG_DATA_HOME below the game's
// folder. Every file built-in writes its file at <area>/<name>, never at the area's own path
// repeated below it, and reads it back from there.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

#include "data/AsyncRequest.h"
#include "data/BufferAsync.h"
#include "data/FileAreaFixture.h"
#include "data/FileHooks.h"
#include "data/FileWriter.h"
#include "data/Function_DataStructures.h"
#include "data/Function_File.h"
#include "data/Function_Ini.h"
#include "platform/PlatformBackends.h"
#include "support/ZipArchive.h"

namespace {

// Picks how SetUp places the save area; m_Inner then holds the area's path relative to the game
// folder, which Doubled uses to find a repeated copy.
enum class Layout { GameInHome, XdgBelowGame };

class SaveAreaInGameFolderTest : public FileAreaTest, public ::testing::WithParamInterface<Layout> {
 protected:
  void SetUp() override {
    FileAreaTest::SetUp();
    int id;
    // Each registration runs only when one of its built-ins is not yet found, so a later test in
    // the same process does not register the functions a second time.
    if (!Code_Function_Find("file_text_open_read", &id)) InitFileFunctions();
    if (!Code_Function_Find("ds_map_create", &id)) InitDataStructuresFunctions();
    // Forwards file searches to CreateFindData with the save and bundle paths; TearDown puts
    // g_FileHooks back to its defaults.
    g_FileHooks.createFindData = [](qzFindData* list, const char* save, const char* bundle, int attributes) {
      CreateFindData(list, save, bundle, attributes);
    };
    // m_HadHome keeps apart an unset HOME from one set to an empty string, so TearDown can restore
    // exactly what was there.
    const char* home = std::getenv("HOME");
    m_HadHome = home != nullptr;
    m_OldHome = home != nullptr ? home : "";
    const std::string game = m_Bundle.Path();
    if (GetParam() == Layout::GameInHome) {
      unsetenv("XDG_DATA_HOME");
      setenv("HOME", game.c_str(), 1);
      // With HOME at the game folder and no XDG_DATA_HOME, the area is
      // <game>/.local/share/areagame once the id below is set.
      m_Inner = ".local/share/areagame";
    } else {
      // Example: game /g gives XDG_DATA_HOME /g/xdg/g3 and the area /g/xdg/g3/areagame.
      setenv("XDG_DATA_HOME", (game + "/xdg/g3").c_str(), 1);
      m_Inner = "xdg/g3/areagame";
    }
    file_area_fixture::g_GameId = "areagame";
    g_pBundleID = file_area_fixture::g_GameId.c_str();
    // The flag is cleared before GetSavePrePend is asked, and the assertion below relies on that
    // to see a prefix built for this layout and id.
    g_InitFilePathBuffer = false;
    m_Area = game + "/" + m_Inner;
    // Every path check in the tests is built from m_Area, so a different prefix would make them
    // meaningless; ASSERT stops the test here.
    ASSERT_EQ(std::string(GetSavePrePend()), m_Area + "/");
  }
  // The writer's last ticket is waited on before async buffers and requests are reset, so no
  // queued write is still running when their state is freed; HOME is restored before the base
  // TearDown.
  void TearDown() override {
    MemoryManager::Free(QZKQL_ini_close());
    FileWriter_Wait(FileWriter_LastTicket());
    BufferAsync_Reset();
    HttpRequest_FreeAll();
    FreeAllDataStructures();
    FINALIZE_Function_File();
    g_FileHooks = FileHooks{};
    if (m_HadHome) setenv("HOME", m_OldHome.c_str(), 1);
    else unsetenv("HOME");
    FileAreaTest::TearDown();
  }

  std::string InArea(const std::string& name) const { return m_Area + "/" + name; }
  // Every file and folder below the game's folder that lies under the area's path repeated.
  std::vector<std::string> Doubled() const {
    std::vector<std::string> found;
    // Example: area /g/.local/share/areagame and m_Inner ".local/share/areagame" give
    // /g/.local/share/areagame/.local; rfind at 0 below is a prefix test on each path.
    const std::string twice = m_Area + "/" + m_Inner.substr(0, m_Inner.find('/'));
    for (const auto& e : std::filesystem::recursive_directory_iterator(m_Bundle.Path()))
      if (e.path().string().rfind(twice, 0) == 0) found.push_back(e.path().string());
    return found;
  }
  // Runs every asynchronous buffer request once the writer has written what it was given.
  static void FinishAsync() {
    FileWriter_Wait(FileWriter_LastTicket());
    // Waiting first means each poll sees the file the writer finished; every request is polled
    // once, in list order.
    for (HTTP_REQ_CONTEXT* r = g_pHttpHead; r != nullptr; r = r->m_pNext) r->m_pPoll(r);
  }
  // A new grow buffer holding text as a buffer_string (its end byte included).
  static int Buffer(const char* text) {
    const int b = static_cast<int>(Call("buffer_create", {1, 1, 1}).Num());
    Call("buffer_write", {b, 11, text});
    return b;
  }
  static std::string BufferText(const Val& b) {
    // Rewinds to 0 so the read takes the buffer's first string whatever position the write or load
    // left.
    Call("buffer_seek", {b, 0, 0});
    return Call("buffer_read", {b, 11}).Text();
  }
  // Writes "probe" (without an end byte) through buffer_save_ext.
  static void SaveProbe(const char* name) { Call("buffer_save_ext", {Buffer("probe"), name, 0, 5}); }
  // The first string of a text file, through the text built-ins.
  static std::string ReadText(const char* name) {
    const Val f = Call("file_text_open_read", {name});
    const std::string s = Call("file_text_read_string", {f}).Text();
    Call("file_text_close", {f});
    return s;
  }

  std::string m_Area, m_Inner, m_OldHome;
  bool m_HadHome = false;
};

// Each row writes one file through its built-ins and reads it back through them; the file must be
// at <area>/<file> with the bytes given ("" for an encoded file), and nothing below the repeated path.
TEST_P(SaveAreaInGameFolderTest, EachFileBuiltInWritesAtAreaSlashNameAndReadsItBack) {
  // write runs the built-ins under test and read returns what those built-ins read back, which
  // must be "probe".
  struct Case {
    const char* what;
    const char* file;
    std::string bytes;
    std::function<void()> write;
    std::function<std::string()> read;
  };
  // Built from m_Area, so the case checks that an absolute name inside the area is used as given
  // and not put below the area again.
  const std::string absolute = InArea("abs/probe.txt");
  const Case cases[] = {
      {"file_text_open_write", "t/probe.txt", "probe",
       [] {
         const Val f = Call("file_text_open_write", {"t/probe.txt"});
         Call("file_text_write_string", {f, "probe"});
         Call("file_text_close", {f});
       },
       [] { return ReadText("t/probe.txt"); }},
      {"an absolute name inside the area", "abs/probe.txt", "probe",
       [&] {
         const Val f = Call("file_text_open_write", {absolute.c_str()});
         Call("file_text_write_string", {f, "probe"});
         Call("file_text_close", {f});
       },
       [&] { return ReadText(absolute.c_str()); }},
      {"file_text_open_append", "append.txt", "probe",
       [] {
         // Two separate opens, "pro" then "be", give "probe" only if the second open keeps the
         // first's bytes.
         for (const char* part : {"pro", "be"}) {
           const Val f = Call("file_text_open_append", {"append.txt"});
           Call("file_text_write_string", {f, part});
           Call("file_text_close", {f});
         }
       },
       [] { return ReadText("append.txt"); }},
      {"file_bin_open, file_bin_rewrite and the read-write mode", "bin/probe.bin", "probe",
       [] {
         // Trace: mode 1 writes "x", file_bin_rewrite empties the file, "pr" gives "pr"; the open
         // with mode 2 keeps those bytes, seeks to 2 and "obe" gives "probe".
         const Val w = Call("file_bin_open", {"bin/probe.bin", 1});
         Call("file_bin_write_byte", {w, 'x'});
         Call("file_bin_rewrite", {w});
         for (char c : std::string("pr")) Call("file_bin_write_byte", {w, c});
         Call("file_bin_close", {w});
         const Val rw = Call("file_bin_open", {"bin/probe.bin", 2});
         Call("file_bin_seek", {rw, 2});
         for (char c : std::string("obe")) Call("file_bin_write_byte", {rw, c});
         Call("file_bin_close", {rw});
       },
       [] {
         const Val r = Call("file_bin_open", {"bin/probe.bin", 0});
         std::string s;
         for (int i = 0; i < 5; ++i) s += static_cast<char>(Call("file_bin_read_byte", {r}).Num());
         Call("file_bin_close", {r});
         return s;
       }},
      {"ini_open", "conf/probe.ini", "[s]\r\nk=\"probe\"\r\n",
       [] {
         // The expected bytes show the stored form: a section line, the value in quotes, and CRLF
         // line ends.
         Call("ini_open", {"conf/probe.ini"});
         Call("ini_write_string", {"s", "k", "probe"});
         Call("ini_close", {});
       },
       [] {
         Call("ini_open", {"conf/probe.ini"});
         const std::string s = Call("ini_read_string", {"s", "k", "none"}).Text();
         Call("ini_close", {});
         return s;
       }},
      {"buffer_save and buffer_load", "buf/probe.bin", std::string("probe\0", 6),
       [] { Call("buffer_save", {Buffer("probe"), "buf/probe.bin"}); },
       [] { return BufferText(Call("buffer_load", {"buf/probe.bin"})); }},
      {"buffer_save_ext and buffer_load_ext", "ext.bin", "probe", [] { SaveProbe("ext.bin"); },
       [] {
         const Val b = Call("buffer_create", {6, 0, 1});
         Call("buffer_load_ext", {b, "ext.bin", 0});
         return BufferText(b);
       }},
      {"buffer_save_async and buffer_load_async in a group", "slots/probe.bin", "probe",
       [] {
         // The group name makes "probe.bin" land at slots/probe.bin; the save is queued, so
         // FinishAsync must run before anything reads the file.
         Call("buffer_async_group_begin", {"slots"});
         Call("buffer_save_async", {Buffer("probe"), "probe.bin", 0, 5});
         Call("buffer_async_group_end", {});
         FinishAsync();
       },
       [] {
         const Val b = Call("buffer_create", {6, 0, 1});
         Call("buffer_async_group_begin", {"slots"});
         Call("buffer_load_async", {b, "probe.bin", 0, -1});
         Call("buffer_async_group_end", {});
         FinishAsync();
         return BufferText(b);
       }},
      {"ds_map_secure_save", "secure.dat", "",
       [] {
         // The encoded file's bytes are not compared; only its place, its existence and the value
         // read back are.
         const Val m = Call("ds_map_create", {});
         Call("ds_map_add", {m, "k", "probe"});
         Call("ds_map_secure_save", {m, "secure.dat"});
       },
       [] { return Call("ds_map_find_value", {Call("ds_map_secure_load", {"secure.dat"}), "k"}).Text(); }},
      {"file_copy", "copy/probe.txt", "probe",
       [] {
         SaveProbe("source.txt");
         EXPECT_EQ(Call("file_copy", {"source.txt", "copy/probe.txt"}).Num(), 0.0);
       },
       [] { return ReadText("copy/probe.txt"); }},
      {"file_rename", "moved/probe.txt", "probe",
       [] {
         SaveProbe("before.txt");
         // The target folder is made first; after the move the old name must no longer exist.
         Call("directory_create", {"moved"});
         EXPECT_EQ(Call("file_rename", {"before.txt", "moved/probe.txt"}).Num(), 1.0);
         EXPECT_EQ(Call("file_exists", {"before.txt"}).Num(), 0.0);
       },
       [] { return ReadText("moved/probe.txt"); }},
      {"zip_unzip", "levels/probe.txt", "probe",
       [&] {
         // The zip is written straight to disk in the area, so only zip_unzip's handling of the
         // area-relative names is tested.
         MakeZip(InArea("levels.zip"), {{"probe.txt", "probe", -1}});
         EXPECT_EQ(Call("zip_unzip", {"levels.zip", "levels"}).Num(), 1.0);
       },
       [] { return ReadText("levels/probe.txt"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.write();
    // Checked before the file itself, so a write that went to the doubled path is reported even
    // when nothing reached the right place.
    EXPECT_EQ(Doubled(), std::vector<std::string>{});
    // continue skips the byte and read-back checks, which could only fail again for a missing
    // file.
    if (!Exists(InArea(c.file))) {
      ADD_FAILURE() << "nothing at " << InArea(c.file);
      continue;
    }
    if (!c.bytes.empty()) {
      EXPECT_EQ(ReadBytes(InArea(c.file)), c.bytes);
    }
    EXPECT_EQ(c.read(), "probe");
    // file_exists with the relative name must resolve to the same area path the write used.
    EXPECT_EQ(Call("file_exists", {c.file}).Num(), 1.0);
  }
}

TEST_P(SaveAreaInGameFolderTest, FoldersSearchAndDeletionWorkInTheArea) {
  EXPECT_EQ(Call("directory_create", {"d/e"}).Num(), 1.0);
  EXPECT_TRUE(Exists(InArea("d/e")));
  EXPECT_EQ(Call("directory_exists", {"d/e"}).Num(), 1.0);
  SaveProbe("d/e/one.sav");
  SaveProbe("d/e/two.sav");
  std::vector<std::string> found = {Call("file_find_first", {"d/e/*.sav", 0}).Text()};
  // file_find_next gives an empty string when the search is done; the names are sorted because
  // their order is not checked.
  for (Val next; (next = Call("file_find_next", {})).Text() != "";) found.push_back(next.Text());
  Call("file_find_close", {});
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{"one.sav", "two.sav"}));
  EXPECT_EQ(Doubled(), std::vector<std::string>{});

  EXPECT_EQ(Call("file_delete", {"d/e/one.sav"}).Num(), 1.0);
  EXPECT_FALSE(Exists(InArea("d/e/one.sav")));
  EXPECT_EQ(Call("file_exists", {"d/e/one.sav"}).Num(), 0.0);
  // Destroying "d" takes e and two.sav with it, while the area folder itself stays.
  Call("directory_destroy", {"d"});
  EXPECT_FALSE(Exists(InArea("d")));
  EXPECT_EQ(Call("directory_exists", {"d"}).Num(), 0.0);
  EXPECT_TRUE(Exists(m_Area));
}

// The area's files are not the bundle's, though they lie in the game's folder: a name found in
// neither area does not reach an area file of another letter case through the bundle's lower-cased
// names. The bundle's own files read as before, and names leaving the game's folder stay refused.
TEST_P(SaveAreaInGameFolderTest, TheAreasFilesAreNotBundleFiles) {
  SaveProbe("case.bin");
  // Mode 2 on "CASE.bin" must open a new empty file of that exact name rather than reach case.bin
  // by letter case: size 0, and case.bin still holds "probe".
  const Val rw = Call("file_bin_open", {"CASE.bin", 2});
  EXPECT_EQ(Call("file_bin_size", {rw}).Num(), 0.0);
  Call("file_bin_close", {rw});
  EXPECT_EQ(ReadBytes(InArea("case.bin")), "probe");
  EXPECT_EQ(ReadBytes(InArea("CASE.bin")), "");

  WriteBytes(BundlePath("level.txt"), "bundle");
  // The bundle file is written lower-case and still read through a mixed-case name.
  EXPECT_EQ(ReadText("Level.TXT"), "bundle");
  // From the area, the name climbs one folder; the check is that nothing appears in the game
  // folder's parent.
  SaveProbe("../escape.txt");
  EXPECT_FALSE(Exists(m_Bundle.Path() + "/../escape.txt"));
  EXPECT_EQ(Doubled(), std::vector<std::string>{});
}

// Names each instantiation after its layout, so failures show which layout broke.
INSTANTIATE_TEST_SUITE_P(Layouts, SaveAreaInGameFolderTest, ::testing::Values(Layout::GameInHome, Layout::XdgBelowGame),
                         [](const ::testing::TestParamInfo<Layout>& layout) {
                           return layout.param == Layout::GameInHome ? "GameInHome" : "XdgBelowGame";
                         });

}  // namespace
