// Temporary file areas for tests: a bundle folder (the data file's folder) and a save area that
// the platform finds as it does at run time, through XDG_DATA_HOME (the save folder is
// $XDG_DATA_HOME/<game id>, here the temporary folder itself), with the process's current directory
// at "/" as in a normal launch. FileAreaTest adds the buffer built-ins and frees every buffer after
// each test; FileAreas alone serves fixtures that derive from another base.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <string>

#include "data/BufferTable.h"
#include "data/Function_Buffer.h"
#include "data/LoadSave.h"
#include "data/DsTestUtil.h"
#include "platform/AppDelegate.h"
#include "platform/Shell.h"
#include "support/Process.h"

namespace file_area_fixture {
inline std::string g_Bundle, g_GameId;
inline bool g_Sandbox = false;  // the options' sandbox-off bit
inline const char* Bundle() { return g_Bundle.c_str(); }
inline bool SandboxOff() { return g_Sandbox; }
}  // namespace file_area_fixture

class FileAreas {
 public:
  void Set() {
    namespace f = file_area_fixture;
    const std::string& save = m_Save.Path();
    const size_t slash = save.rfind('/');
    const char* xdg = std::getenv("XDG_DATA_HOME");
    m_OldXdg = xdg != nullptr ? xdg : "";
    m_HadXdg = xdg != nullptr;
    setenv("XDG_DATA_HOME", save.substr(0, slash).c_str(), 1);
    f::g_GameId = save.substr(slash + 1);
    m_OldGameId = g_pBundleID;
    g_pBundleID = f::g_GameId.c_str();
    g_InitFilePathBuffer = false;
    f::g_Bundle = m_Bundle.Path() + "/";
    f::g_Sandbox = false;
    LoadSave_SetAreaSource({GetSavePrePend, f::Bundle, f::Bundle, f::SandboxOff});
    char cwd[PATH_MAX];
    m_OldCwd = getcwd(cwd, sizeof cwd) != nullptr ? cwd : "/";
    EXPECT_EQ(chdir("/"), 0);
  }
  void Restore() {
    FreeWhiteLists();
    LoadSave_SetAreaSource({});
    g_pBundleID = m_OldGameId;
    g_InitFilePathBuffer = false;
    if (m_HadXdg) setenv("XDG_DATA_HOME", m_OldXdg.c_str(), 1);
    else unsetenv("XDG_DATA_HOME");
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

 private:
  std::string m_OldCwd, m_OldXdg;
  bool m_HadXdg = false;
  const char* m_OldGameId = nullptr;
};

class FileAreaTest : public ::testing::Test, protected FileAreas {
 protected:
  void SetUp() override {
    MemoryManager::Init();
    Code_Variable_Init(0, 0, 0);
    int id;
    if (!Code_Function_Find("buffer_create", &id)) InitBufferFunctions();
    g_fSuppressErrors = false;
    Set();
  }
  void TearDown() override {
    FreeAllBuffers();
    Restore();
    g_fSuppressErrors = false;
  }
};
