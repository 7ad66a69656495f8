// Zip extraction into the save area: files, folders and permissions, the reported names, entries
// that would leave the folder, unreadable archives, and the zip_unzip built-in.
#include "data/FileAreaFixture.h"
#include "data/Function_File.h"
#include "data/Unzip.h"
#include "support/ConsoleCapture.h"
#include "support/ZipArchive.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>

namespace {

// Reads only the permission bits; because the stat record starts zeroed, a path that cannot be
// read gives 0.
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st.st_mode & 0777;
}

class UnzipTest : public FileAreaTest {};

TEST_F(UnzipTest, FilesAreWrittenWithTheirRecordedPermissionsAndFoldersAreSkipped) {
  const std::string archive = SavePath("a.zip");
  // Entries given -1 are only checked for having no execute bits, while 0755 and 0600 must come
  // back exactly; the nested deep/er path needs both of its folders made first.
  MakeZip(archive, {{"dir/", "", -1}, {"dir/tool.sh", "#!/bin/sh\n", 0755}, {"plain.txt", "text", -1},
                    {"deep/er/f.txt", "f", 0600}, {"empty.txt", "", -1}});
  const std::string out = SavePath("out");
  // The result counts archive entries, so it is 5 even though the folder entry and the empty file
  // leave no file of their own.
  EXPECT_EQ(5, Command_Unzip(archive.c_str(), out.c_str(), 0, 0, nullptr));
  EXPECT_EQ("#!/bin/sh\n", ReadBytes(out + "/dir/tool.sh"));
  EXPECT_EQ(0755u, ModeOf(out + "/dir/tool.sh"));
  EXPECT_EQ("text", ReadBytes(out + "/plain.txt"));
  EXPECT_EQ(0u, ModeOf(out + "/plain.txt") & 0111);
  EXPECT_EQ(0600u, ModeOf(out + "/deep/er/f.txt"));
  // An entry with no bytes writes nothing at all.
  EXPECT_FALSE(Exists(out + "/empty.txt"));

  const std::string folders = SavePath("folders.zip");
  MakeZip(folders, {{"x/", "", -1}, {"x/y/", "", -1}, {"z/", "", 0755}});
  EXPECT_EQ(3, Command_Unzip(folders.c_str(), SavePath("f").c_str(), 0, 0, nullptr));
  // With only folder entries nothing is written, so not even the target folder is made.
  EXPECT_FALSE(Exists(SavePath("f")));
}

TEST_F(UnzipTest, OnlyTheNameSlotsGivenAreFilledAndCut) {
  const std::string archive = SavePath("names.zip");
  MakeZip(archive, {{"one", "1", -1}, {"a-longer-name", "2", -1}, {"three", "3", -1}, {"four", "4", -1},
                    {"five", "5", -1}});
  const std::string folder = SavePath("n");
  // The slot is eight characters longer than the folder. The folder plus /one (4 more) fits. The
  // folder plus /a-longer-name (14 more) is cut to slot - 1, that is the folder plus 7, which
  // leaves room for the terminating zero.
  const int slot = static_cast<int>(folder.size()) + 8;
  // The buffer has three slots of '@' while only two are passed, so a write into the third would
  // show.
  std::vector<char> names(static_cast<size_t>(slot) * 3, '@');
  EXPECT_EQ(5, Command_Unzip(archive.c_str(), folder.c_str(), 2, slot, names.data()));
  EXPECT_STREQ((folder + "/one").c_str(), &names[0]);
  EXPECT_STREQ((folder + "/a-long").c_str(), &names[static_cast<size_t>(slot)]);  // slot - 1 characters
  // The third slot keeps its '@': entries past the second are counted but not named.
  EXPECT_EQ('@', names[static_cast<size_t>(slot) * 2]);
}

TEST_F(UnzipTest, EntriesThatWouldLeaveTheFolderAreSkipped) {
  const std::string archive = SavePath("evil.zip");
  MakeZip(archive, {{"../evil", "x", -1}, {"a/../../evil2", "x", -1}, {"/abs-evil", "x", -1}, {"ok", "fine", -1}});
  // A nested target puts the escaping names inside the save area, where the checks below can look
  // for them.
  const std::string folder = SavePath("inner/target");
  ConsoleCapture console;
  // Skipped entries still count, so the result is four; only ok is written, and each of the other
  // three is logged once.
  EXPECT_EQ(4, Command_Unzip(archive.c_str(), folder.c_str(), 0, 0, nullptr));
  EXPECT_EQ("fine", ReadBytes(folder + "/ok"));
  EXPECT_FALSE(Exists(SavePath("inner/evil")));
  EXPECT_FALSE(Exists(SavePath("inner/evil2")));
  EXPECT_FALSE(Exists(SavePath("inner/target/abs-evil")));
  EXPECT_FALSE(Exists("/abs-evil"));
  EXPECT_EQ(3, console.Count("UNZIP: Skipping"));
}

// Some archivers write "\" between folders: such an entry lands in the same folders as with "/",
// and one that would leave the folder that way is skipped as well.
TEST_F(UnzipTest, BackslashesSeparateFoldersInEntryNames) {
  const std::string archive = SavePath("back.zip");
  MakeZip(archive, {{"lvl\\one.txt", "one", -1}, {"a\\b\\c.txt", "abc", -1}, {"..\\x", "x", -1},
                    {"\\lead", "x", -1}, {"d\\..\\..\\y", "x", -1}});
  const std::string folder = SavePath("inner/out");
  ConsoleCapture console;
  // All five entries count, three of them skipped.
  EXPECT_EQ(5, Command_Unzip(archive.c_str(), folder.c_str(), 0, 0, nullptr));
  std::vector<std::string> files;
  // Walks the whole inner folder, so a file written anywhere beside the target would show up in
  // the list.
  for (const auto& e : std::filesystem::recursive_directory_iterator(SavePath("inner")))
    if (e.is_regular_file()) files.push_back(e.path().string());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{folder + "/a/b/c.txt", folder + "/lvl/one.txt"}));
  EXPECT_EQ("one", ReadBytes(folder + "/lvl/one.txt"));
  EXPECT_EQ("abc", ReadBytes(folder + "/a/b/c.txt"));
  EXPECT_FALSE(Exists(SavePath("x")));
  EXPECT_FALSE(Exists(SavePath("y")));
  EXPECT_EQ(3, console.Count("UNZIP: Skipping"));
}

TEST_F(UnzipTest, AnEntryClaimingTwoGigabytesOrMoreIsSkipped) {
  const std::string archive = SavePath("huge.zip");
  MakeZip(archive, {{"huge", "small", -1}});
  // The entry's size, in its local header and in the central directory, claims 3 GB.
  std::string bytes = ReadBytes(archive);
  // The central directory starts at its signature; the local header of the only entry starts the
  // file.
  const size_t central = bytes.find(std::string("PK\x01\x02", 4));
  ASSERT_NE(std::string::npos, central);
  // In the zip format, offset 22 of the local header and offset 24 of the central header hold the
  // uncompressed size; both are changed so the two copies agree.
  for (size_t at : {size_t{22}, central + 24}) bytes.replace(at, 4, std::string("\x00\x00\x00\xC0", 4));
  WriteBytes(archive, bytes);
  ConsoleCapture console;
  // The skipped entry is still counted, and nothing is written for it.
  EXPECT_EQ(1, Command_Unzip(archive.c_str(), SavePath("h").c_str(), 0, 0, nullptr));
  EXPECT_EQ(1, console.Count("UNZIP: Entry too large to extract: huge"));
  EXPECT_FALSE(Exists(SavePath("h/huge")));
}

// An archive claiming a size its entry does not hold (2 GB - 1 bytes in a 111-byte archive, or one
// byte more than its data) is refused, and nothing is written for it; the other entries extract,
// and an entry far larger than the copy buffer arrives whole.
TEST_F(UnzipTest, AnEntryWhoseBytesDoNotMatchItsClaimIsRefusedAndLargeEntriesArriveWhole) {
  std::string large(1000000, '\0');
  // A varying pattern rather than zeros, so a shifted or lost block in the copy would not compare
  // equal.
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>((i * 7919) >> 5);
  struct Claim {
    uint32_t size;
    const char* line;
  };
  // The first claim's message is matched only by its shared start.
  for (const Claim& claim : {Claim{0x7FFFFFFFu, "UNZIP: Entry "}, Claim{6, "UNZIP: Entry damaged, not extracted: lie"}}) {
    const std::string archive = SavePath("lie.zip");
    MakeZip(archive, {{"lie", "small", -1}, {"large", large, -1}});
    std::string bytes = ReadBytes(archive);
    const size_t central = bytes.find(std::string("PK\x01\x02", 4));
    ASSERT_NE(std::string::npos, central);
    std::string size(4, '\0');
    std::memcpy(size.data(), &claim.size, 4);
    for (size_t at : {size_t{22}, central + 24}) bytes.replace(at, 4, size);
    WriteBytes(archive, bytes);
    ConsoleCapture console;
    // Both entries count although lie is refused; each pass rewrites lie.zip and extracts into the
    // same folder.
    EXPECT_EQ(2, Command_Unzip(archive.c_str(), SavePath("l").c_str(), 0, 0, nullptr));
    EXPECT_EQ(1, console.Count(claim.line)) << console.Text();
    EXPECT_FALSE(Exists(SavePath("l/lie")));
    EXPECT_EQ(large, ReadBytes(SavePath("l/large")));
  }
}

TEST_F(UnzipTest, AnUnreadableArchiveIsReportedAndGivesZero) {
  // Bytes with no zip structure, next to a path that does not exist: both must give 0 and the same
  // report.
  WriteBytes(SavePath("bad.zip"), "this is no archive");
  ConsoleCapture console;
  for (const std::string& path : {SavePath("bad.zip"), SavePath("missing.zip")}) {
    EXPECT_EQ(0, Command_Unzip(path.c_str(), SavePath("o").c_str(), 0, 0, nullptr));
    // Each message names its own path, so it is counted once even though one console capture spans
    // both passes.
    EXPECT_EQ(1, console.Count("Unable to open " + path + " for decompression\n"));
  }
}

TEST_F(UnzipTest, TheBuiltInExtractsIntoTheSaveArea) {
  int id;
  // Registers the file built-ins only when zip_unzip is not found already.
  if (!Code_Function_Find("zip_unzip", &id)) InitFileFunctions();
  MakeZip(SavePath("g.zip"), {{"level/1.txt", "one", -1}, {"level/2.txt", "two", -1}});
  // Both names are relative and land in the save area; the result is the entry count as a number.
  EXPECT_EQ(2.0, Call("zip_unzip", {"g.zip", "levels"}).Num());
  EXPECT_EQ("two", ReadBytes(SavePath("levels/level/2.txt")));
  // Tears down what the file built-ins set up.
  FINALIZE_Function_File();
}

}  // namespace
