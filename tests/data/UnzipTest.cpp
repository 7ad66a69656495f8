// Zip extraction into the save area: files, folders and permissions, the reported names, entries
// that would leave the folder, unreadable archives, and the zip_unzip built-in.
#include <zip.h>

#include "data/FileAreaFixture.h"
#include "data/Function_File.h"
#include "data/Unzip.h"
#include "support/ConsoleCapture.h"

#include <cstring>
#include <vector>

namespace {

struct Entry {
  std::string name;
  std::string data;  // a folder when the name ends in "/"
  int mode;          // Unix permission bits recorded, -1 for none
};

// Writes a zip archive of the entries with libzip.
void MakeZip(const std::string& path, const std::vector<Entry>& entries) {
  int error = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(nullptr, zip);
  for (const Entry& e : entries) {
    zip_int64_t index;
    if (!e.name.empty() && e.name.back() == '/') {
      index = zip_dir_add(zip, e.name.c_str(), ZIP_FL_ENC_UTF_8);
    } else {
      zip_source_t* source = zip_source_buffer(zip, e.data.data(), e.data.size(), 0);
      index = zip_file_add(zip, e.name.c_str(), source, ZIP_FL_ENC_RAW | ZIP_FL_OVERWRITE);
    }
    ASSERT_GE(index, 0) << e.name;
    if (e.mode >= 0)
      zip_file_set_external_attributes(zip, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                       (0100000u | static_cast<zip_uint32_t>(e.mode)) << 16);
    else
      zip_file_set_external_attributes(zip, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_DOS, 0);
  }
  ASSERT_EQ(0, zip_close(zip));
}

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st.st_mode & 0777;
}

class UnzipTest : public FileAreaTest {};

TEST_F(UnzipTest, FilesAreWrittenWithTheirRecordedPermissionsAndFoldersAreSkipped) {
  const std::string archive = SavePath("a.zip");
  MakeZip(archive, {{"dir/", "", -1}, {"dir/tool.sh", "#!/bin/sh\n", 0755}, {"plain.txt", "text", -1},
                    {"deep/er/f.txt", "f", 0600}, {"empty.txt", "", -1}});
  const std::string out = SavePath("out");
  EXPECT_EQ(5, Command_Unzip(archive.c_str(), out.c_str(), 0, 0, nullptr));
  EXPECT_EQ("#!/bin/sh\n", ReadBytes(out + "/dir/tool.sh"));
  EXPECT_EQ(0755u, ModeOf(out + "/dir/tool.sh"));
  EXPECT_EQ("text", ReadBytes(out + "/plain.txt"));
  EXPECT_EQ(0u, ModeOf(out + "/plain.txt") & 0111);
  EXPECT_EQ(0600u, ModeOf(out + "/deep/er/f.txt"));
  EXPECT_FALSE(Exists(out + "/empty.txt"));

  const std::string folders = SavePath("folders.zip");
  MakeZip(folders, {{"x/", "", -1}, {"x/y/", "", -1}, {"z/", "", 0755}});
  EXPECT_EQ(3, Command_Unzip(folders.c_str(), SavePath("f").c_str(), 0, 0, nullptr));
  EXPECT_FALSE(Exists(SavePath("f")));
}

TEST_F(UnzipTest, OnlyTheNameSlotsGivenAreFilledAndCut) {
  const std::string archive = SavePath("names.zip");
  MakeZip(archive, {{"one", "1", -1}, {"a-longer-name", "2", -1}, {"three", "3", -1}, {"four", "4", -1},
                    {"five", "5", -1}});
  const std::string folder = SavePath("n");
  const int slot = static_cast<int>(folder.size()) + 8;
  std::vector<char> names(static_cast<size_t>(slot) * 3, '@');
  EXPECT_EQ(5, Command_Unzip(archive.c_str(), folder.c_str(), 2, slot, names.data()));
  EXPECT_STREQ((folder + "/one").c_str(), &names[0]);
  EXPECT_STREQ((folder + "/a-long").c_str(), &names[static_cast<size_t>(slot)]);  // slot - 1 characters
  EXPECT_EQ('@', names[static_cast<size_t>(slot) * 2]);
}

TEST_F(UnzipTest, EntriesThatWouldLeaveTheFolderAreSkipped) {
  const std::string archive = SavePath("evil.zip");
  MakeZip(archive, {{"../evil", "x", -1}, {"a/../../evil2", "x", -1}, {"/abs-evil", "x", -1}, {"ok", "fine", -1}});
  const std::string folder = SavePath("inner/target");
  ConsoleCapture console;
  EXPECT_EQ(4, Command_Unzip(archive.c_str(), folder.c_str(), 0, 0, nullptr));
  EXPECT_EQ("fine", ReadBytes(folder + "/ok"));
  EXPECT_FALSE(Exists(SavePath("inner/evil")));
  EXPECT_FALSE(Exists(SavePath("inner/evil2")));
  EXPECT_FALSE(Exists(SavePath("inner/target/abs-evil")));
  EXPECT_FALSE(Exists("/abs-evil"));
  EXPECT_EQ(3, console.Count("UNZIP: Skipping"));
}

TEST_F(UnzipTest, AnUnreadableArchiveIsReportedAndGivesZero) {
  WriteBytes(SavePath("bad.zip"), "this is no archive");
  ConsoleCapture console;
  for (const std::string& path : {SavePath("bad.zip"), SavePath("missing.zip")}) {
    EXPECT_EQ(0, Command_Unzip(path.c_str(), SavePath("o").c_str(), 0, 0, nullptr));
    EXPECT_EQ(1, console.Count("Unable to open " + path + " for decompression\n"));
  }
}

TEST_F(UnzipTest, TheBuiltInExtractsIntoTheSaveArea) {
  int id;
  if (!Code_Function_Find("zip_unzip", &id)) InitFileFunctions();
  MakeZip(SavePath("g.zip"), {{"level/1.txt", "one", -1}, {"level/2.txt", "two", -1}});
  EXPECT_EQ(2.0, Call("zip_unzip", {"g.zip", "levels"}).Num());
  EXPECT_EQ("two", ReadBytes(SavePath("levels/level/2.txt")));
  FINALIZE_Function_File();
}

}  // namespace
