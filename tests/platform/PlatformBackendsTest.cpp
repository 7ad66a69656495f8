// The small platform back ends: the file search behind file_find_first over real folders, the
// device identifier over a stand-in network-interface folder, the path helpers and the machine
// description.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/MemoryManager.h"
#include "data/Function_File.h"
#include "data/LoadSave.h"
#include "platform/DeviceId.h"
#include "platform/Machine.h"
#include "platform/PathHelpers.h"
#include "platform/PlatformBackends.h"
#include "platform/PlatformServices.h"
#include "run/RunGlobals.h"
#include "support/BuiltinCall.h"
#include "support/Process.h"

namespace {

using builtin_call::Call;
using builtin_call::Num;
using builtin_call::Str;

// Save and Bundle hand out pointers into these strings, so the strings live at namespace scope and
// outlast every area-source lookup a test makes.
std::string g_Save, g_Bundle;
const char* Save() { return g_Save.c_str(); }
const char* Bundle() { return g_Bundle.c_str(); }

// The temporary stream creates or truncates the file and closes at the end of the statement, so
// the file is complete before the next call.
void Touch(const std::string& path, const std::string& text = "") { std::ofstream(path) << text; }

// The text is copied into a std::string before FREE_RValue releases the result, so the returned
// string stays valid after the value is freed.
std::string Found(const char* name, std::vector<RValue> args = {}) {
  RValue r = Call(name, std::move(args));
  std::string text = QZGetString(&r, 0);
  FREE_RValue(&r);
  return text;
}

class FileSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    MemoryManager::Init();
    int id = -1;
    // The file built-ins are registered only when file_find_first is not yet in the function
    // table, so later fixtures in the same process reuse the existing entries.
    if (!Code_Function_Find("file_find_first", &id)) InitFileFunctions();
    g_Save = save_.Path() + "/";
    g_Bundle = bundle_.Path() + "/";
    // The save folder takes the first place and the bundle folder the next two; the last place is
    // left null.
    LoadSave_SetAreaSource({Save, Bundle, Bundle, nullptr});
  }
  void TearDown() override {
    // Any search a test left open is closed before the area source is cleared, so the next test's
    // file_find_first starts without a search in progress.
    Call("file_find_close");
    LoadSave_SetAreaSource({});
  }
  TempDir save_, bundle_;
};

// a.txt is in both areas and b.txt only in the bundle, so the list is a.txt once, then b.txt.
// c.dat fails the pattern, and an empty string marks both the end of the list and a pattern with
// no match.
TEST_F(FileSearch, SaveAreaMatchesComeFirstAndANameInBothAreasIsListedOnce) {
  Touch(save_.File("a.txt"));
  Touch(bundle_.File("b.txt"));
  Touch(bundle_.File("a.txt"));
  Touch(bundle_.File("c.dat"));
  EXPECT_EQ("a.txt", Found("file_find_first", {Str("*.txt"), Num(0)}));
  EXPECT_EQ("b.txt", Found("file_find_next"));
  EXPECT_EQ("", Found("file_find_next"));
  EXPECT_EQ("", Found("file_find_first", {Str("*.png"), Num(0)}));
}

TEST_F(FileSearch, DecomposedNamesAreListedComposed) {
  // The file is written with a decomposed accent, yet the search reports its name in the composed
  // form.
  Touch(bundle_.File("caf" "e\xCC\x81" ".txt"));  // e + U+0301
  EXPECT_EQ("caf\xC3\xA9.txt", Found("file_find_first", {Str("caf*"), Num(0)}));
}

// A stand-in for the system's network-interface folder: one folder per interface with its flags
// and address files.
class DeviceId : public ::testing::Test {
 protected:
  // The global is pointed at the temporary folder for each test and restored to the system folder
  // afterwards, so later tests read the real interfaces.
  void SetUp() override { g_pNetInterfaceFolder = root_.Path().c_str(); }
  void TearDown() override { g_pNetInterfaceFolder = "/sys/class/net"; }
  // A null address leaves the address file out, which is one of the unreadable cases below.
  // Calling this again for an existing name reuses the folder, because mkdir fails on it, and
  // rewrites the files.
  void Interface(const std::string& name, const char* flags, const char* address) {
    mkdir(root_.File(name).c_str(), 0755);
    Touch(root_.File(name + "/flags"), flags);
    if (address != nullptr) Touch(root_.File(name + "/address"), address);
  }
  TempDir root_;
};

TEST_F(DeviceId, TheFirstInterfaceThatIsNoLoopbackNamesTheMachine) {
  Interface("eth1", "0x1003\n", "aa:bb:cc:dd:ee:ff\n");
  Interface("eth0", "0x1003\n", "02:42:ac:11:00:02\n");
  // The interfaces are created out of name order. eth0 is still chosen over eth1 when no name is
  // given, and the loopback is skipped even though its name sorts first. Addresses come back in
  // upper case.
  Interface("abc-lo", "0x9\n", "00:00:00:00:00:00\n");  // loopback, first by name
  EXPECT_EQ("02:42:AC:11:00:02", UDID::macAddressForInterface(nullptr));
  EXPECT_EQ("AA:BB:CC:DD:EE:FF", UDID::macAddressForInterface("eth1"));
  EXPECT_EQ("84359fa060efd99c6a8222eb3856bee6b95807f6", UDID::Identifier());
  // An empty salt gives the plain identifier, while a non-empty salt changes the digest.
  EXPECT_EQ(UDID::Identifier(), UDID::UDIDWithSalt(""));
  EXPECT_EQ("4c06c69ee5c51ae7cec8900b0a4ff2b8e1728339", UDID::UDIDWithSalt("salt"));
  // GetUDID returns a heap string that the caller releases with std::free.
  char* id = GetUDID();
  EXPECT_STREQ("84359fa060efd99c6a8222eb3856bee6b95807f6", id);
  std::free(id);
}

TEST_F(DeviceId, AnUnreadableAddressGivesTheDigestOfNoText) {
  // The same digest results with no interfaces, with an interface that has no address file, and
  // with an address that does not parse.
  const char* empty = "da39a3ee5e6b4b0d3255bfef95601890afd80709";
  EXPECT_EQ(empty, UDID::Identifier());  // no interfaces at all
  Interface("eth0", "0x1003\n", nullptr);
  EXPECT_EQ(empty, UDID::Identifier());
  Interface("eth0", "0x1003\n", "not an address\n");
  EXPECT_EQ(empty, UDID::Identifier());
}

TEST(PathHelpers, FullPathNamesAreStandardisedInsideTheWorkingFolderAndCut) {
  MemoryManager::Init();
  // Relative paths resolve against the global working folder, so it is swapped for a local one and
  // restored at the end.
  char* saved = g_pWorkingDirectory;
  char working[] = "/w/";
  g_pWorkingDirectory = working;
  const struct {
    const char* path;
    int size;
    const char* full;
  } rows[] = {
      {"a/../b.txt", 64, "/w/b.txt"}, {"a/../b.txt", 4, "/w/"},       {"/x/./y//z/", 64, "/x/y/z"},
      {"../../../up", 64, "/up"},     {"a/../b.txt", 1, ""},
  };
  for (const auto& row : rows) {
    char out[64];
    // Prefilling with 'x' makes a missing terminator show up as a mismatch. A size of 4 keeps
    // three characters plus the terminator ("/w/"), a size of 1 leaves only the terminator, and
    // "..", "." and "//" are resolved, so climbing above the root stops at "/".
    std::memset(out, 'x', sizeof out);
    GetFullPathName(row.path, out, row.size);
    EXPECT_STREQ(row.full, out) << row.path << " " << row.size;
  }
  g_pWorkingDirectory = saved;
}

TEST(PathHelpers, ExtensionSelectors) {
  MemoryManager::Init();
  const struct {
    int argc;
    const char* text;
  } rows[] = {{0, "fn"}, {1, "fn:"}, {3, "fn:Arg1:Arg2:"}};
  for (const auto& row : rows) {
    // With no arguments the text is the bare name. One argument adds a colon, and each further
    // argument adds "ArgN:", so 3 gives "fn:Arg1:Arg2:". The result is freed through
    // MemoryManager.
    char* text = CallExtensionFunction(nullptr, "fn", nullptr, row.argc);
    EXPECT_STREQ(row.text, text);
    MemoryManager::Free(text);
  }
}

TEST(MachineDescription, MembersStartWithTheBundleIdAndEachEndsWithAComma) {
  // The fragment is a run of JSON members, each ending with a comma; rfind at position 0 checks
  // that it starts with the bundle id member.
  char* json = GetOSSpecificJSON();
  const std::string text = json;
  std::free(json);
  EXPECT_EQ(0u, text.rfind("\"bID\":\"", 0)) << text;
  EXPECT_EQ(',', text.back());
  for (const char* key : {"\"bVer\":", "\"cpu\":", "\"cpuN\":", "\"phyM\":\"0x", "\"w64\":"})
    EXPECT_NE(std::string::npos, text.find(key)) << key;
}

}  // namespace

TEST(PlatformBackends, FileFiltersGiveTheirExtensions) {
  using List = std::vector<std::string>;
  struct Case {
    const char* filter;
    std::optional<List> expected;
  };
  // Match-all filters give no list. In "description|pattern" text only the pattern parts count, so
  // "*.*" among them becomes "*" and a trailing description is ignored. An empty pattern between
  // ";;" gives an empty extension.
  const Case cases[] = {
      {"*.*", std::nullopt},
      {"*", std::nullopt},
      {".*", std::nullopt},
      {"*.", std::nullopt},
      {"*.png", List{"png"}},
      {"*.txt;*.log", List{"txt", "log"}},
      {"Text files|*.txt;*.log|All files|*.*", List{"txt", "log", "*"}},
      {"Pictures|*.png|Trailing description", List{"png"}},
      {"Saves|*.sav;;*.bak", List{"sav", "", "bak"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    testing::internal::CaptureStderr();
    const std::optional<List> got = parseFilterString(c.filter);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(got, c.expected);
    // Every parse logs the filter it was given to stderr, and a parse that yields extensions also
    // logs the first one.
    EXPECT_NE(log.find(std::string("filters - original ") + c.filter + "\n"), std::string::npos) << log;
    if (got && !got->empty()) {
      EXPECT_NE(log.find("filter extension=" + got->front() + "\n"), std::string::npos);
    }
  }
}
