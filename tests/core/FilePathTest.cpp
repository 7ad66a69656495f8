// File-name helpers and directory creation.
#include "core/FilePath.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>

#include "core/MemoryManager.h"
#include "support/Process.h"

namespace {

// Take copies a helper's heap-allocated result into a std::string and releases it with
// MemoryManager::Free, so each check both compares and frees the result. A null result becomes the
// text "<null>", which matches no expected value in these tables, so a null return fails the
// comparison instead of crashing it.
std::string Take(char* text) {
  std::string s = text != nullptr ? text : "<null>";
  MemoryManager::Free(text);
  return s;
}

TEST(FilePathTest, ExtractParts) {
  struct Case {
    const char* path;
    const char* pathPart;
    const char* pathWithSeparator;
    const char* name;
    const char* ext;
  };
  // Both '/' and '\\' count as separators, and the last one splits directory from name. For
  // example, "a/b/c.txt" gives "a/b" when the separator flag is false and "a/b/" when it is true.
  // A path with no separator gives an empty directory part.
  const Case cases[] = {
      {"a/b/c.txt", "a/b", "a/b/", "c.txt", ".txt"},
      {"c.txt", "", "", "c.txt", ".txt"},
      {"/c.txt", "", "/", "c.txt", ".txt"},
      {"a\\b/c.txt", "a\\b", "a\\b/", "c.txt", ".txt"},
      {"a/b\\c", "a/b", "a/b\\", "c", ""},
      {"a/b.d/c", "a/b.d", "a/b.d/", "c", ".d/c"},  // the dot is searched in the whole path
      {"abc", "", "", "abc", ""},
      {"dir/", "dir", "dir/", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(Take(ExtractFilePath(c.path, false)), c.pathPart);
    EXPECT_EQ(Take(ExtractFilePath(c.path, true)), c.pathWithSeparator);
    EXPECT_EQ(Take(ExtractFileName(c.path)), c.name);
    EXPECT_EQ(Take(ExtractFileExt(c.path)), c.ext);
    // ExtractFileDrive is expected to return every input unchanged.
    EXPECT_EQ(Take(ExtractFileDrive(c.path)), c.path);
  }
}

TEST(FilePathTest, DelimitersAndTrailingSeparators) {
  // The checks expect true only for a separator at a nonzero index inside the string. Index 0 of
  // "/a" gives false, and so does index 2 of "a/", which is the terminator.
  EXPECT_FALSE(IsPathDelimiter("/a", 0));
  EXPECT_TRUE(IsPathDelimiter("a/", 1));
  EXPECT_TRUE(IsPathDelimiter("a\\b", 1));
  EXPECT_FALSE(IsPathDelimiter("a/", 2));
  EXPECT_FALSE(IsPathDelimiter("ab", 1));

  struct Case {
    const char* in;
    const char* out;
  };
  // ExcludeTrailingPathDelimiter strips at most one trailing separator, so "dir//" keeps one. A
  // lone "/" is left alone. It edits the caller's buffer and returns that same buffer.
  const Case cases[] = {{"/", "/"}, {"dir/", "dir"}, {"dir\\", "dir"}, {"dir//", "dir/"}, {"dir", "dir"}};
  for (const Case& c : cases) {
    // Sixteen bytes hold the longest input here plus its terminator, because the function writes
    // into this buffer.
    char buf[16];
    strcpy(buf, c.in);
    EXPECT_EQ(ExcludeTrailingPathDelimiter(buf), buf);
    EXPECT_STREQ(buf, c.out);
  }
}

TEST(FilePathTest, ForceDirectoriesCreatesEveryMissingParent) {
  MemoryManager::Init();
  TempDir dir;
  std::string deep = dir.File("x/yy/z/");
  char buf[512];
  // buf is recopied before every call, so each call starts from the full path whatever the
  // previous call left in the buffer.
  strcpy(buf, deep.c_str());
  EXPECT_TRUE(ForceDirectories(buf));
  EXPECT_TRUE(DirectoryExists(dir.File("x/yy/z").c_str()));
  strcpy(buf, deep.c_str());
  // A second call on a tree that already exists must also report success.
  EXPECT_TRUE(ForceDirectories(buf));  // already there

  // A file in the way cannot become a directory.
  FILE* f = fopen(dir.File("file").c_str(), "w");
  fclose(f);
  strcpy(buf, dir.File("file/sub").c_str());
  // A regular file inside the path makes the call fail, and so does an empty path.
  EXPECT_FALSE(ForceDirectories(buf));
  strcpy(buf, "");
  EXPECT_FALSE(ForceDirectories(buf));

  // Removing "x" also removes its children "yy" and "z", since the directory is expected to be
  // gone afterwards.
  DestroyDir(dir.File("x").c_str());
  EXPECT_FALSE(DirectoryExists(dir.File("x").c_str()));
}

TEST(FilePathTest, ShortRelativeNamesAreReallyCreated) {
  MemoryManager::Init();
  TempDir dir;
  char cwd[1024];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  // The ASSERTs stop the test before anything is created if the working directory cannot be saved
  // or changed.
  ASSERT_EQ(chdir(dir.Path().c_str()), 0);
  char buf[16];
  strcpy(buf, "ab/c");
  bool made = ForceDirectories(buf);
  bool exists = DirectoryExists("ab/c");
  // Results are stored first and the working directory is restored before any EXPECT runs, so a
  // failed expectation cannot leave later tests in the temporary directory.
  ASSERT_EQ(chdir(cwd), 0);
  EXPECT_TRUE(made);
  EXPECT_TRUE(exists);
}

TEST(FilePathTest, TemporaryDirectoryIsUnset) {
  // With tempdir left null, the temporary-name helpers return null and File_Execute reports false,
  // while CreateTempDir still reports true.
  EXPECT_EQ(tempdir, nullptr);
  EXPECT_EQ(File_TempDir(), nullptr);
  EXPECT_EQ(File_TempFile(".tmp"), nullptr);
  EXPECT_FALSE(File_Execute("a", "b", "c", true));
  EXPECT_TRUE(CreateTempDir("x"));
}

}  // namespace
