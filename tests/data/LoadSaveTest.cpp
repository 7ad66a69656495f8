// The file areas: mapping names into the bundle and save areas, refusals and whitelists, whole-file
// reads, in-memory files and their line ends, and the memory stream's file loads.
#include <sys/stat.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/MemoryManager.h"
#include "data/Buffer.h"
#include "data/FileAreaFixture.h"
#include "data/Stream.h"
#include "platform/ExtensionInterface.h"

namespace {

class LoadSaveTest : public FileAreaTest {
 protected:
  std::string Bundle(const char* name) {
    char out[LOADSAVE_NAME_MAX];
    LoadSave::_GetBundleFileName(out, sizeof out, name);
    return out;
  }
  std::string Save(const char* name) {
    char out[LOADSAVE_NAME_MAX];
    LoadSave::_GetSaveFileName(out, sizeof out, name);
    return out;
  }
  // Reads the whole content of an open file by fgetc.
  static std::string Drain(_QZFILE* f) {
    std::string s;
    for (int c; (c = LoadSave::fgetc(f)) != -1;) s += static_cast<char>(c);
    return s;
  }
};

TEST_F(LoadSaveTest, NamesMapIntoTheBundleAndTheSaveArea) {
  EXPECT_EQ(Bundle("Save Data/Slot 1.TXT"), m_Bundle.Path() + "/save_data/slot_1.txt");
  EXPECT_EQ(Save("Save Data/Slot 1.TXT"), m_Save.Path() + "/Save Data/Slot 1.TXT");
  EXPECT_EQ(Save("a/./b//../c.txt"), m_Save.Path() + "/a/c.txt");
  // An absolute name inside the save area is kept; a null name gives the empty name.
  EXPECT_EQ(Save((m_Save.Path() + "/x.txt").c_str()), m_Save.Path() + "/x.txt");
  char out[LOADSAVE_NAME_MAX];
  EXPECT_EQ(LoadSave::_GetSaveFileName(out, sizeof out, nullptr), -1);
  EXPECT_STREQ(out, "");

  // Through the built-ins: the bundle's lower-cased file is read, the write keeps the case.
  ASSERT_EQ(mkdir(BundlePath("save_data").c_str(), 0755), 0);
  WriteBytes(BundlePath("save_data/slot_1.txt"), "from bundle");
  const int b = static_cast<int>(Call("buffer_load", {"Save Data/Slot 1.TXT"}).Num());
  ASSERT_GE(b, 0);
  Call("buffer_save", {b, "Save Data/Slot 1.TXT"});
  EXPECT_EQ(ReadBytes(SavePath("Save Data/Slot 1.TXT")), "from bundle");
}

// XDG_DATA_HOME given with a trailing or doubled separator: the save area's folder compares with
// the standardised paths of names, so an absolute name inside the area is kept where it is and
// is not refused, and a relative one lands in the same place.
TEST_F(LoadSaveTest, ASaveFolderFromTheEnvironmentComparesStandardised) {
  const std::string save = m_Save.Path(), xdg = save.substr(0, save.rfind('/'));
  setenv("XDG_DATA_HOME", (xdg + "//./").c_str(), 1);
  g_InitFilePathBuffer = false;
  EXPECT_EQ(Save("a/b.txt"), save + "/a/b.txt");
  EXPECT_EQ(Save((save + "/a/b.txt").c_str()), save + "/a/b.txt");
  EXPECT_EQ(Bundle((save + "/a/b.txt").c_str()), "");
}

TEST_F(LoadSaveTest, NamesOutsideBothAreasAreRefusedUnlessAdmitted) {
  TempDir outside;
  const std::string far = outside.File("Far.txt");
  WriteBytes(far, "far");
  for (const std::string& name : {far, std::string("../") + "escape.txt"}) {
    EXPECT_EQ(Bundle(name.c_str()), "") << name;
    EXPECT_EQ(Save(name.c_str()), "") << name;
  }
  EXPECT_FALSE(LoadSave::WriteFile(far.c_str(), "x", 1));
  EXPECT_EQ(ReadBytes(far), "far");
  EXPECT_EQ(Call("buffer_load", {far.c_str()}).Num(), -1.0);

  // A file entry admits its path in any case; a folder entry every path below it, exact case.
  std::string upper = far;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  AddToWhiteList(&g_pLoadWhitelist, upper.c_str(), false);
  EXPECT_EQ(Bundle(far.c_str()), far);
  AddToWhiteList(&g_pSaveWhitelist, outside.Path().c_str(), true);
  EXPECT_EQ(Save(outside.File("new/b.txt").c_str()), outside.File("new/b.txt"));
  EXPECT_TRUE(LoadSave::WriteFile(outside.File("new/b.txt").c_str(), "ok", 2));
  EXPECT_EQ(ReadBytes(outside.File("new/b.txt")), "ok");
  FreeWhiteLists();

  file_area_fixture::g_Sandbox = true;
  EXPECT_EQ(Save(far.c_str()), far);

  // A resolved name too long for the file built-ins maps to the empty name.
  EXPECT_EQ(Save(std::string(1100, 'n').c_str()), "");
}

// A destination too small for the result, as a native extension may hand one over: refused, with
// nothing written past its size, directly and through the extension interface.
TEST_F(LoadSaveTest, AResultThatDoesNotFitTheDestinationIsRefused) {
  const std::string name = std::string(300, 'n') + ".txt";
  QZRunnerInterface table{};
  Extension_BuildRunnerInterface(&table);
  using Map = bool (*)(char*, int, const char*);
  const Map bundle = [](char* d, int size, const char* n) { return LoadSave::_GetBundleFileName(d, size, n) == 0; };
  const Map save = [](char* d, int size, const char* n) { return LoadSave::_GetSaveFileName(d, size, n) == 0; };
  struct Case {
    const char* what;
    Map map;
    std::string expected;
  };
  const Case cases[] = {
      {"_GetBundleFileName", bundle, BundlePath(name)},
      {"_GetSaveFileName", save, SavePath(name)},
      {"BundleName", table.BundleName, BundlePath(name)},
      {"SaveName", table.SaveName, SavePath(name)},
  };
  constexpr int kGuard = 16;
  for (const Case& c : cases) {
    const int fits = static_cast<int>(c.expected.size()) + 1;
    for (int size : {0, 1, 256, fits - 1, fits}) {
      SCOPED_TRACE(std::string(c.what) + " into " + std::to_string(size) + " bytes");
      std::vector<char> buffer(static_cast<size_t>(size + kGuard), '@');
      EXPECT_EQ(c.map(buffer.data(), size, name.c_str()), size == fits);
      if (size > 0) {
        EXPECT_STREQ(buffer.data(), size == fits ? c.expected.c_str() : "");
      }
      EXPECT_EQ(std::string(buffer.data() + size, kGuard), std::string(kGuard, '@'));
    }
  }
}

TEST_F(LoadSaveTest, TheBundleFolderKeepsItsSpellingBelowTheCurrentDirectory) {
  // The bundle inside the current directory, in a folder with capitals and a space: only the part
  // inside the bundle is lower-cased.
  TempDir root;
  const std::string bundle = root.File("My Game") + "/";
  ASSERT_EQ(mkdir(bundle.c_str(), 0755), 0);
  file_area_fixture::g_Bundle = bundle;
  ASSERT_EQ(chdir(root.Path().c_str()), 0);
  EXPECT_EQ(Bundle("Data File.BIN"), bundle + "data_file.bin");
}

TEST_F(LoadSaveTest, ReadBundleFileTriesTheNameAsGivenFirst) {
  WriteBytes(BundlePath("plain.txt"), "mapped");
  ASSERT_EQ(chdir(m_Save.Path().c_str()), 0);
  WriteBytes(SavePath("plain.txt"), "as given");
  int length = 0;
  unsigned char* data = LoadSave::ReadBundleFile("plain.txt", &length);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), length), "as given");
  MemoryManager::Free(data);
  // A folder is no file to read.
  EXPECT_EQ(LoadSave::_ReadFile(m_Save.Path().c_str(), &length), nullptr);
}

TEST_F(LoadSaveTest, InMemoryFilesOpenReadAndWriteBackOnClose) {
  WriteBytes(BundlePath("bom.txt"), "\xEF\xBB\xBFhi");
  _QZFILE* text = LoadSave::fopen("bom.txt", "rt");
  _QZFILE* binary = LoadSave::fopen("bom.txt", "rb");
  EXPECT_EQ(Drain(text), "hi");
  EXPECT_EQ(Drain(binary), "\xEF\xBB\xBFhi");
  // At the end fgetc keeps moving and eof stays true.
  EXPECT_EQ(LoadSave::ftell(binary), 6);
  EXPECT_TRUE(LoadSave::qzfeof(binary));
  EXPECT_EQ(LoadSave::fseek(binary, 4, 2), 1);
  EXPECT_EQ(LoadSave::fseek(binary, -3, 0), 0);
  LoadSave::fclose(text);
  LoadSave::fclose(binary);
  EXPECT_EQ(LoadSave::fopen("nothing.txt", "rb"), nullptr);

  WriteBytes(SavePath("ten.bin"), "0123456789");
  _QZFILE* append = LoadSave::fopen("ten.bin", "a+");
  EXPECT_EQ(LoadSave::ftell(append), 10);
  LoadSave::fwrite("AB", 1, 2, append);
  LoadSave::fclose(append);
  EXPECT_EQ(ReadBytes(SavePath("ten.bin")), "0123456789AB");

  // "w" never loads: the close writes only what was written.
  _QZFILE* write = LoadSave::fopen("ten.bin", "w");
  EXPECT_EQ(LoadSave::fputs(write, "a\nb\r\nc\n"), 9);
  EXPECT_TRUE(LoadSave::fclose(write));
  EXPECT_EQ(ReadBytes(SavePath("ten.bin")), "a\r\nb\r\nc\r\n");
  // Nothing reaches the disk before the close.
  _QZFILE* pending = LoadSave::fopen("later.txt", "w");
  LoadSave::fputs(pending, "x");
  EXPECT_FALSE(Exists(SavePath("later.txt")));
  LoadSave::fclose(pending);
  EXPECT_EQ(ReadBytes(SavePath("later.txt")), "x");

  // A loaded file written in the middle keeps the bytes beyond the write.
  _QZFILE* rw = LoadSave::fopen("ten.bin", "rw");
  LoadSave::fwrite("Z", 1, 1, rw);
  LoadSave::fclose(rw);
  EXPECT_EQ(ReadBytes(SavePath("ten.bin")), "Z\r\nb\r\nc\r\n");
}

TEST_F(LoadSaveTest, NumbersReadAsTextInTheCLocale) {
  WriteBytes(SavePath("n.txt"), "  \t2.5e1x -.5 nan\n");
  _QZFILE* f = LoadSave::fopen("n.txt", "rb");
  double v = 0;
  EXPECT_EQ(LoadSave::freadreal(f, &v), 5);
  EXPECT_EQ(v, 25.0);
  EXPECT_EQ(LoadSave::freadreal(f, &v), 0);  // "x" is no number
  EXPECT_EQ(v, 0.0);
  LoadSave::fgetc(f);
  EXPECT_EQ(LoadSave::freadreal(f, &v), 3);
  EXPECT_EQ(v, -0.5);
  LoadSave::freadreal(f, &v);
  EXPECT_TRUE(std::isnan(v));
  EXPECT_TRUE(LoadSave::qzfeoln(f));
  EXPECT_EQ(LoadSave::freadreal(f, &v), 0);
  LoadSave::fclose(f);
}

TEST_F(LoadSaveTest, StreamsLoadFromTheSaveAreaThenTheBundle) {
  WriteBytes(BundlePath("s.bin"), "XXbundle");
  CStream s(0);
  s.LoadFromFile("s.bin", 2);
  EXPECT_EQ(std::string(static_cast<char*>(s.GetMemory()), s.GetSize()), "bundle");
  WriteBytes(SavePath("s.bin"), "XXsave");
  s.LoadFromFile("s.bin", 2);
  EXPECT_EQ(std::string(static_cast<char*>(s.GetMemory()), s.GetSize()), "save");
  s.LoadFromFile("missing.bin", 0);
  EXPECT_EQ(s.GetSize(), 0);
}

}  // namespace
