// A fixture with a temporary bundle folder (the data file's folder) and a temporary save area wired
// into the file areas, the buffer built-ins registered, and the process's current directory at "/"
// as in a normal launch. Every buffer is freed after each test.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <fstream>
#include <string>

#include "data/BufferTable.h"
#include "data/Function_Buffer.h"
#include "data/LoadSave.h"
#include "data/DsTestUtil.h"
#include "support/Process.h"

namespace file_area_fixture {
inline std::string g_Save, g_Bundle;
inline bool g_Sandbox = false;
inline const char* Save() { return g_Save.c_str(); }
inline const char* Bundle() { return g_Bundle.c_str(); }
inline bool SandboxOff() { return g_Sandbox; }
}  // namespace file_area_fixture

class FileAreaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MemoryManager::Init();
    Code_Variable_Init(0, 0, 0);
    int id;
    if (!Code_Function_Find("buffer_create", &id)) InitBufferFunctions();
    g_fSuppressErrors = false;
    namespace f = file_area_fixture;
    f::g_Save = m_Save.Path() + "/";
    f::g_Bundle = m_Bundle.Path() + "/";
    f::g_Sandbox = false;
    LoadSave_SetAreaSource({f::Save, f::Bundle, f::Bundle, f::SandboxOff});
    char cwd[PATH_MAX];
    m_OldCwd = getcwd(cwd, sizeof cwd) != nullptr ? cwd : "/";
    ASSERT_EQ(chdir("/"), 0);
  }
  void TearDown() override {
    FreeAllBuffers();
    FreeWhiteLists();
    LoadSave_SetAreaSource({});
    g_fSuppressErrors = false;
    EXPECT_EQ(chdir(m_OldCwd.c_str()), 0);
  }

  static void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
  }
  std::string SavePath(const std::string& name) const { return m_Save.File(name); }
  std::string BundlePath(const std::string& name) const { return m_Bundle.File(name); }

  TempDir m_Save, m_Bundle;
  std::string m_OldCwd;
};
