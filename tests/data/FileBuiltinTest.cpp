// The file family of built-ins: slots, text reading and writing with line ends, binary files,
// file and folder operations in the two areas, search, file-name pieces and the registration.
#include "data/FileAreaFixture.h"
#include "core/FilePath.h"
#include "data/FileHooks.h"
#include "data/Function_File.h"
#include "support/ConsoleCapture.h"

#include <algorithm>

#include "platform/PlatformBackends.h"

namespace {

// Fixture for the file built-ins. SetUp registers the family only when "file_text_open_read" is
// not yet known, so repeated tests never register it twice. TearDown finalizes the family while
// the areas still exist, because finalizing can still write files back. It then resets g_FileHooks
// so a hook one test installs does not reach the next.
class FileBuiltinTest : public FileAreaTest {
 protected:
  void SetUp() override {
    FileAreaTest::SetUp();
    int id;
    if (!Code_Function_Find("file_text_open_read", &id)) InitFileFunctions();
  }
  void TearDown() override {
    FINALIZE_Function_File();
    g_FileHooks = FileHooks{};
    FileAreaTest::TearDown();
  }
};

// Truncates the call's number to an int slot. A failed open gives -1.
int Open(const char* builtin, std::initializer_list<Val> args) { return static_cast<int>(Call(builtin, args).Num()); }

// Text and binary slots are counted separately: each kind numbers its opens 1 to 31, and the 32nd
// open fails with an error and -1.
TEST_F(FileBuiltinTest, ThirtyOneSlotsOfEachKind) {
  WriteBytes(SavePath("f.txt"), "x");
  for (const char* open : {"file_text_open_read", "file_bin_open"}) {
    for (int i = 1; i <= 31; ++i) {
      // A binary open takes a mode as well. Mode 0 is used here on an existing file, as reading;
      // the last check of BinaryFiles shows that mode 0 on a missing name fails.
      const int slot = std::strcmp(open, "file_bin_open") == 0 ? Open(open, {"f.txt", 0}) : Open(open, {"f.txt"});
      EXPECT_EQ(slot, i) << open;
    }
    // CallBuiltIn returns the error text beside the result, so a failing built-in can be checked
    // instead of failing the test.
    CallResult r = std::strcmp(open, "file_bin_open") == 0 ? CallBuiltIn(open, {"f.txt", 0}) : CallBuiltIn(open, {"f.txt"});
    EXPECT_EQ(r.error, "Cannot open another file (maximum exceeded).") << open;
    EXPECT_EQ(r.result.Num(), -1.0);
  }
  // With slots 1–4 and 6–31 still busy, closing 5 leaves it the only free text slot, so the next
  // open must get 5.
  Call("file_text_close", {5});
  EXPECT_EQ(Open("file_text_open_read", {"f.txt"}), 5);
  // Bad slots report their errors.
  EXPECT_EQ(CallBuiltIn("file_text_close", {0}).error, "Trying to close text file that has not been opened.");
  // Slot 5 is open, but for reading, so writing to it fails.
  EXPECT_EQ(CallBuiltIn("file_text_write_string", {5, "x"}).error, "File not opened for writing.");
  // Unlike a text close (see the next test), closing an already-closed binary slot is an error.
  Call("file_bin_close", {7});
  EXPECT_EQ(CallBuiltIn("file_bin_close", {7}).error, "Trying to close unopened file.");
  EXPECT_EQ(CallBuiltIn("file_bin_size", {7}).error, "File is not opened.");
}

TEST_F(FileBuiltinTest, BadSlotsReportTheirErrorsAndFailedOpensLeaveNoSlotBusy) {
  WriteBytes(SavePath("r.txt"), "x");
  const int reading = Open("file_text_open_read", {"r.txt"});
  const int writing = Open("file_text_open_write", {"w.txt"});
  // Opened in mode 1 and closed at once, giving a known closed binary slot for the cases below.
  const int binary = Open("file_bin_open", {"b.bin", 1});
  Call("file_bin_close", {binary});
  struct Case {
    const char* builtin;
    Val slot;
    const char* error;
  };
  // The slots cover numbers outside 1 to 31 (0, 32, -1, -3), a free slot (20), a closed one, and
  // an open slot of the wrong direction.
  const Case cases[] = {
      {"file_text_eof", writing, "File is not opened for reading."},
      {"file_text_eoln", 0, "File is not opened for reading."},
      {"file_text_read_string", 32, "File is not opened for reading."},
      {"file_text_read_real", -1, "File is not opened for reading."},
      {"file_text_readln", 20, "File is not opened for reading."},
      {"file_text_write_string", reading, "File not opened for writing."},
      {"file_text_write_real", 32, "File not opened for writing."},
      {"file_text_writeln", 0, "File not opened for writing."},
      {"file_text_close", 32, "Trying to close text file that has not been opened."},
      {"file_bin_rewrite", binary, "Trying to rewrite unopened file."},
      {"file_bin_close", 0, "Trying to close unopened file."},
      {"file_bin_seek", 32, "File is not opened."},
      {"file_bin_size", binary, "File is not opened."},
      {"file_bin_position", -3, "File is not opened."},
      {"file_bin_read_byte", binary, "File is not opened."},
      {"file_bin_write_byte", binary, "File is not opened."},
  };
  for (const Case& c : cases) {
    // The writers and file_bin_seek take a value after the slot. "file_text_writeln" has no
    // "write_" in it, so it is called with the slot alone.
    const bool two = std::strstr(c.builtin, "write_") != nullptr || std::strcmp(c.builtin, "file_bin_seek") == 0;
    CallResult r = two ? CallBuiltIn(c.builtin, {c.slot, 1}) : CallBuiltIn(c.builtin, {c.slot});
    EXPECT_EQ(r.error, c.error) << c.builtin;
  }
  // A free slot closed again is quietly freed; opens that fail keep their slot free.
  EXPECT_EQ(CallBuiltIn("file_text_close", {20}).error, "");
  // Counts lines printed to the console while it lives, so each failed open can be checked for its
  // one message.
  ConsoleCapture console;
  EXPECT_EQ(Open("file_text_open_read", {"none.txt"}), -1);
  EXPECT_EQ(console.Count("ERROR!!! :: Failed to open file: none.txt\n"), 1);
  EXPECT_EQ(Open("file_text_open_from_string", {4}), -1);
  EXPECT_EQ(console.Count("ERROR!!! :: wrong type for filename\n"), 1);
  // Slots 1 and 2 hold the reading and writing text files; the binary slot is a separate kind. An
  // empty string therefore opens text slot 3, which is at its end at once.
  EXPECT_EQ(Open("file_text_open_from_string", {""}), 3);
  EXPECT_EQ(Call("file_text_eof", {3}).Num(), 1.0);
  EXPECT_EQ(Call("file_text_readln", {3}).Text(), "");
}

TEST_F(FileBuiltinTest, TextLinesAndLineEnds) {
  // The name is only in the bundle area, with CRLF line ends and no end after the last line.
  WriteBytes(BundlePath("lines.txt"), "one\r\ntwo\r\nlast");
  const int f = Open("file_text_open_read", {"lines.txt"});
  EXPECT_EQ(Call("file_text_read_string", {f}).Text(), "one");
  // On a line end read_string gives "" and does not move.
  EXPECT_EQ(Call("file_text_read_string", {f}).Text(), "");
  EXPECT_EQ(Call("file_text_eoln", {f}).Num(), 1.0);
  // readln returns the line end it consumed, both bytes, and moves to the next line.
  EXPECT_EQ(Call("file_text_readln", {f}).Text(), "\r\n");
  EXPECT_EQ(Call("file_text_read_string", {f}).Text(), "two");
  EXPECT_EQ(Call("file_text_readln", {f}).Text(), "\r\n");
  EXPECT_EQ(Call("file_text_read_string", {f}).Text(), "last");
  // End of file is reached right after the last text, since it has no trailing line end.
  EXPECT_EQ(Call("file_text_eof", {f}).Num(), 1.0);
  EXPECT_EQ(Call("file_text_readln", {f}).Text(), "");
  Call("file_text_close", {f});

  // The name has a folder that does not exist yet. The check below shows nothing is on disk until
  // the close.
  const int w = Open("file_text_open_write", {"out/w.txt"});
  Call("file_text_write_string", {w, "a\nb"});
  Call("file_text_write_real", {w, 2.5});
  Call("file_text_writeln", {w});
  EXPECT_FALSE(Exists(SavePath("out/w.txt")));
  Call("file_text_close", {w});
  // Worked through: "\n" inside the text is written as "\r\n", write_real writes 2.5 followed by a
  // space, and writeln adds "\r\n".
  EXPECT_EQ(ReadBytes(SavePath("out/w.txt")), "a\r\nb2.5 \r\n");

  // Appending to a name found only in the bundle writes the bundle's content plus the new text
  // into the save area. The bundle copy stays unchanged.
  const int a = Open("file_text_open_append", {"lines.txt"});
  Call("file_text_write_string", {a, "!"});
  Call("file_text_close", {a});
  EXPECT_EQ(ReadBytes(SavePath("lines.txt")), "one\r\ntwo\r\nlast!");
  EXPECT_EQ(ReadBytes(BundlePath("lines.txt")), "one\r\ntwo\r\nlast");

  // Reading from a string: read_real consumes "7.5" only, so the following space stays in front of
  // "x".
  const int s = Open("file_text_open_from_string", {"7.5 x"});
  EXPECT_EQ(Call("file_text_read_real", {s}).Num(), 7.5);
  EXPECT_EQ(Call("file_text_read_string", {s}).Text(), " x");

  // A text file still open for writing at game end is written back.
  const int late = Open("file_text_open_write", {"late.txt"});
  Call("file_text_write_string", {late, "kept"});
  FINALIZE_Function_File();
  EXPECT_EQ(ReadBytes(SavePath("late.txt")), "kept");
}

TEST_F(FileBuiltinTest, BinaryFiles) {
  WriteBytes(BundlePath("data.bin"), "\x01\x02");
  // "Data.bin" with mode 1 starts an empty file: its size after one byte is 1, so the bundle's two
  // bytes under "data.bin" are not carried over.
  const int b = Open("file_bin_open", {"Data.bin", 1});
  // Only the low byte is kept: 0x141 is 321, and the stored byte is 0x41.
  Call("file_bin_write_byte", {b, 0x141});
  EXPECT_EQ(Call("file_bin_size", {b}).Num(), 1.0);
  Call("file_bin_close", {b});
  // Written into the save area under the name as given, where the next open of that name looks
  // first; the bundle file keeps its bytes.
  EXPECT_EQ(ReadBytes(SavePath("Data.bin")), "\x41");
  EXPECT_FALSE(Exists(SavePath("data.bin")));
  EXPECT_EQ(ReadBytes(BundlePath("data.bin")), "\x01\x02");

  // Mode 2 reads and writes from position 0. After reading 0x41, the write of 0x42 lands at
  // position 1 and grows the file to two bytes.
  const int rw = Open("file_bin_open", {"Data.bin", 2});
  EXPECT_EQ(Call("file_bin_read_byte", {rw}).Num(), 0x41);
  Call("file_bin_write_byte", {rw, 0x42});
  // A seek before the start lands at 0.
  Call("file_bin_seek", {rw, -5});
  EXPECT_EQ(Call("file_bin_position", {rw}).Num(), 0.0);
  // Position 2 is the end of the two-byte file, so the read fails with an error.
  Call("file_bin_seek", {rw, 2});
  EXPECT_EQ(CallBuiltIn("file_bin_read_byte", {rw}).error, "Error reading byte.");
  Call("file_bin_close", {rw});
  EXPECT_EQ(ReadBytes(SavePath("Data.bin")), "\x41\x42");

  ConsoleCapture console;
  EXPECT_EQ(Open("file_bin_open", {"none.bin", 0}), -1);
  EXPECT_EQ(console.Count("Error opening binary file none.bin\n"), 1);
}

// A name outside both areas (the sandbox on) has nowhere to be written: every writing open fails
// as any failed open does, naming the name on the console, and keeps its slot free.
TEST_F(FileBuiltinTest, WritingOpensOfARefusedNameFail) {
  // A folder outside both areas, so its absolute name is outside them.
  TempDir outside;
  const std::string far = outside.File("far.txt");
  struct Case {
    const char* builtin;
    int mode;  // the binary mode, -1 for a text open
    const char* line;
  };
  const Case cases[] = {
      {"file_text_open_write", -1, "ERROR!!! :: Failed to open file: "},
      {"file_text_open_append", -1, "ERROR!!! :: Failed to open file: "},
      {"file_bin_open", 1, "Error opening binary file "},
      {"file_bin_open", 2, "Error opening binary file "},
  };
  for (const Case& c : cases) {
    // Each writing open is tried both with an absolute name outside the areas and with a name that
    // climbs out with "..".
    for (const std::string& name : {far, std::string("../climbed.txt")}) {
      SCOPED_TRACE(std::string(c.builtin) + " " + std::to_string(c.mode) + " " + name);
      ConsoleCapture console;
      const int slot = c.mode < 0 ? Open(c.builtin, {name.c_str()}) : Open(c.builtin, {name.c_str(), c.mode});
      EXPECT_EQ(slot, -1);
      EXPECT_EQ(console.Count(c.line + name + "\n"), 1);
      // Closes only an open that wrongly succeeded, so the slot checks at the end still see slot 1
      // free.
      if (slot > 0) Call(c.mode < 0 ? "file_text_close" : "file_bin_close", {slot});
    }
  }
  EXPECT_FALSE(Exists(far));
  // After every refused open, slot 1 is still the first free slot of each kind.
  EXPECT_EQ(Open("file_text_open_write", {"in.txt"}), 1);
  EXPECT_EQ(Open("file_bin_open", {"in.bin", 1}), 1);
}

// The areas' own folders, spelled with or without the trailing "/" (or with "//", "/."), are
// folders to the folder built-ins (the game's folder names the save area's folder, as its files
// name the save area's).
TEST_F(FileBuiltinTest, TheAreasOwnFoldersAreFolders) {
  for (const std::string& area : {m_Save.Path(), m_Bundle.Path()}) {
    for (const std::string& folder : {area, area + "/", area + "//", area + "/."}) {
      EXPECT_EQ(Call("directory_exists", {folder.c_str()}).Num(), 1.0) << folder;
      // directory_create on an existing folder reports success (1).
      EXPECT_EQ(Call("directory_create", {folder.c_str()}).Num(), 1.0) << folder;
    }
  }
}

// directory_destroy never removes an area's own folder, however it is spelled, nor a folder that
// holds an area, in any layout of the two; a folder inside the save area goes with its content.
TEST_F(FileBuiltinTest, DirectoryDestroyKeepsTheAreasFoldersAndClearsTheSaveAreasOwn) {
  namespace f = file_area_fixture;
  // The lambdas passed as area sources capture nothing, so the paths they return live in statics.
  // Their c_str pointers stay valid after each layout's loop.
  static std::string s_save, s_game;
  struct Layout {
    const char* what;
    const char* save;  // below the test's folder
    const char* game;
  };
  const Layout layouts[] = {
      {"apart", "save", "game"},
      {"one folder", "area", "area"},
      {"the game's folder inside the save area", "area", "area/sub"},
  };
  for (const Layout& l : layouts) {
    SCOPED_TRACE(l.what);
    // Each layout gets a fresh top folder, so nothing carries over between layouts.
    TempDir top;
    // The area paths end in "/". The spellings below strip it, double it or add "." after it.
    s_save = top.File(l.save) + "/";
    s_game = top.File(l.game) + "/";
    for (const std::string& folder : {s_save, s_game, s_save + "saves/deep"}) ForceDirectories(folder.c_str());
    WriteBytes(s_save + "slot1.sav", "save");
    WriteBytes(s_game + "game.ios", "game");
    WriteBytes(s_save + "saves/deep/slot2.sav", "save");
    LoadSave_SetAreaSource({[] { return s_save.c_str(); }, [] { return s_game.c_str(); },
                            [] { return s_game.c_str(); }, f::SandboxOff});
    // The spellings include empty, ".", "./", ".." and the common top folder, with and without
    // "/".
    std::vector<std::string> spellings = {"", ".", "./", "..", top.Path(), top.Path() + "/"};
    for (const std::string& area : {s_save, s_game}) {
      // Drops the trailing "/": for ".../save/" this gives ".../save".
      const std::string bare = area.substr(0, area.size() - 1);
      for (const std::string& s : {bare, area, area + "/", bare + "//", area + ".", area + "./"}) spellings.push_back(s);
    }
    // The game's folder by its save name where it lies inside the save area.
    spellings.push_back("sub");
    for (const bool sandboxOff : {false, true}) {
      f::g_Sandbox = sandboxOff;
      for (const std::string& name : spellings) {
        Call("directory_destroy", {name.c_str()});
        // ASSERT stops at the first spelling that removed anything, with the name and sandbox
        // state in the message.
        ASSERT_EQ(ReadBytes(s_save + "slot1.sav"), "save") << name << (sandboxOff ? ", sandbox off" : "");
        ASSERT_EQ(ReadBytes(s_game + "game.ios"), "game") << name << (sandboxOff ? ", sandbox off" : "");
        ASSERT_EQ(ReadBytes(s_save + "saves/deep/slot2.sav"), "save") << name << (sandboxOff ? ", sandbox off" : "");
      }
    }
    f::g_Sandbox = false;
    // "saves" resolves inside the save area, and destroying it removes its nested folder and file.
    EXPECT_EQ(Call("directory_exists", {"saves"}).Num(), 1.0);
    Call("directory_destroy", {"saves"});
    EXPECT_FALSE(Exists(s_save + "saves"));
    EXPECT_EQ(Call("directory_exists", {"saves"}).Num(), 0.0);
  }
}

TEST_F(FileBuiltinTest, FilesAndFoldersInTheTwoAreas) {
  WriteBytes(BundlePath("b.txt"), "bundle");
  EXPECT_EQ(Call("file_exists", {"b.txt"}).Num(), 1.0);
  // A name only in the bundle exists, but deleting it returns 0 and leaves the file.
  EXPECT_EQ(Call("file_delete", {"b.txt"}).Num(), 0.0);  // bundle files are never deleted
  EXPECT_TRUE(Exists(BundlePath("b.txt")));
  // file_copy returns 0 on success here. It writes the copy into the save area and makes the "c"
  // folder.
  EXPECT_EQ(Call("file_copy", {"b.txt", "c/copy.txt"}).Num(), 0.0);
  EXPECT_EQ(ReadBytes(SavePath("c/copy.txt")), "bundle");
  EXPECT_EQ(Call("file_rename", {"c/copy.txt", "c/moved.txt"}).Num(), 1.0);
  EXPECT_EQ(ReadBytes(SavePath("c/moved.txt")), "bundle");
  EXPECT_EQ(Call("directory_exists", {"c"}).Num(), 1.0);
  // file_exists also reports 1 for a folder.
  EXPECT_EQ(Call("file_exists", {"c"}).Num(), 1.0);
  EXPECT_EQ(Call("file_delete", {"c/moved.txt"}).Num(), 1.0);
  Call("directory_destroy", {"c"});
  EXPECT_EQ(Call("directory_exists", {"c"}).Num(), 0.0);
  EXPECT_EQ(Call("directory_create", {"d/e"}).Num(), 1.0);
  EXPECT_TRUE(Exists(SavePath("d/e")));
  ConsoleCapture console;
  // A missing source gives -1 and one console line naming it.
  EXPECT_EQ(Call("file_copy", {"nowhere.txt", "x.txt"}).Num(), -1.0);
  EXPECT_EQ(console.Count("Unable to open source file nowhere.txt\n"), 1);
}

TEST_F(FileBuiltinTest, SearchListsEachNameOnce) {
  // The platform's search, as start-up hands it over.
  g_FileHooks.createFindData = [](qzFindData* list, const char* save, const char* bundle, int attributes) {
    CreateFindData(list, save, bundle, attributes);
  };
  // "a.sav" is in both areas but must be listed once; "c.txt" does not match "*.sav".
  WriteBytes(SavePath("a.sav"), "");
  WriteBytes(SavePath("c.txt"), "");
  WriteBytes(BundlePath("a.sav"), "");
  WriteBytes(BundlePath("b.sav"), "");
  // A name stored decomposed (e + combining acute) is listed composed.
  WriteBytes(BundlePath("e\xcc\x81.sav"), "");
  std::vector<std::string> found = {Call("file_find_first", {"*.sav", 0}).Text()};
  for (Val next; (next = Call("file_find_next", {})).Text() != "";) found.push_back(next.Text());
  // Only the later names are sorted. The first stays where find_first put it, so "a.sav" is also
  // expected as the first result.
  std::sort(found.begin() + 1, found.end());
  EXPECT_EQ(found, (std::vector<std::string>{"a.sav", "b.sav", "\xc3\xa9.sav"}));
  Call("file_find_close", {});
  Val none = Call("file_find_next", {});
  // After find_file_close, file_find_next gives a string value with null text, not "".
  EXPECT_EQ(RValue_GetText(&none.v), nullptr);
}

TEST_F(FileBuiltinTest, NamePiecesParametersAndEnvironment) {
  struct Case {
    const char* builtin;
    std::initializer_list<Val> args;
    const char* result;
  };
  // Worked cases: an extension without a dot replaces ".txt" as is ("savebak") but is joined with
  // a dot when there is none; filename_ext takes from the last dot even inside a folder name;
  // filename_name splits at "\" as well as "/".
  const Case cases[] = {
      {"filename_change_ext", {"save.txt", ".bak"}, "save.bak"},
      {"filename_change_ext", {"save.txt", "bak"}, "savebak"},
      {"filename_change_ext", {"save", "bak"}, "save.bak"},
      {"filename_ext", {"dir.v2/name"}, ".v2/name"},
      {"filename_name", {"a/b\\c.txt"}, "c.txt"},
      {"filename_path", {"a/b/c.txt"}, "a/b/"},
      {"filename_dir", {"a/b/c.txt"}, "a/b"},
      {"filename_dir", {"/x"}, ""},
      {"filename_drive", {"a/b"}, "a/b"},
  };
  for (const Case& c : cases) EXPECT_EQ(Call(c.builtin, c.args).Text(), c.result) << c.builtin;
  // A bare name takes the folder of the file it resolves to.
  WriteBytes(SavePath("here.txt"), "");
  // An existing bare name gives the folder of its file, here the save area's own folder.
  EXPECT_EQ(Call("filename_path", {"here.txt"}).Text(), SavePath(""));
  EXPECT_EQ(CallBuiltIn("filename_path", {Val()}).error, "null string passed to filename_path");

  // Argument 0 is the program itself, and parameter_count counts it: two arguments give 2.
  g_FileHooks.argumentCount = [] { return 2; };
  g_FileHooks.argument = [](int n) { return n == 0 ? "runner" : "-game"; };
  EXPECT_EQ(Call("parameter_count", {}).Num(), 2.0);
  EXPECT_EQ(Call("parameter_string", {1}).Text(), "-game");
  // An unset variable gives a string value whose text is null.
  Val unset = Call("environment_get_variable", {"QZ_SURELY_NOT_SET"});
  EXPECT_EQ(unset.Kind(), VALUE_STRING);
  EXPECT_EQ(RValue_GetText(&unset.v), nullptr);
  EXPECT_EQ(CallBuiltIn("load_csv", {3}).error, "load_csv - parameter should be a filename");
  // The JSON names are part of the family.
  int id = -1;
  for (const char* name : {"json_encode", "json_decode", "json_stringify", "json_parse", "zip_unzip", "load_csv"})
    EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
}

}  // namespace
