// The high-score table: its order on insertion, the built-ins' answers outside the ten places,
// and "hiscore.dat" written at shut-down and read back (foreign, short and damaged files leave the
// table as it was).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/MemoryManager.h"
#include "data/LoadSave.h"
#include "platform/Function_Interaction.h"
#include "run/HighScore.h"
#include "support/BuiltinCall.h"
#include "support/Process.h"

namespace {

// Backs SavePrefix; SetUp gives it a trailing slash so file names can be appended directly.
std::string g_savePath;
const char* SavePrefix() { return g_savePath.c_str(); }
bool SandboxOff() { return true; }

class HighScores : public ::testing::Test {
 protected:
  void SetUp() override {
    MemoryManager::Init();
    g_savePath = save_.Path() + "/";
    // All three prefix hooks point at the temporary folder, and the sandbox hook always answers
    // true, so hiscore.dat is read and written there.
    LoadSave_SetAreaSource({SavePrefix, SavePrefix, SavePrefix, SandboxOff});
    INITIALIZE_Score();
    // Each test starts with an unchanged table, so shut-down writes nothing unless the test adds a
    // score.
    g_HighScore_Changed = false;
  }
  // The hooks are reset so that no later test writes into this test's removed folder.
  void TearDown() override { LoadSave_SetAreaSource({}); }

  // The table as "name:score" texts.
  static std::vector<std::string> Table() {
    std::vector<std::string> out;
    // Places are numbered from 1 to HIGHSCORE_COUNT.
    for (int i = 1; i <= HIGHSCORE_COUNT; ++i) {
      const char* name = nullptr;
      out.push_back(std::string(HighScore_Name(name, i)) + ":" + std::to_string(HighScore_Value(i)));
    }
    return out;
  }
  std::string File() const { return save_.File("hiscore.dat"); }
  void WriteFile(const std::string& bytes) const { std::ofstream(File(), std::ios::binary) << bytes; }
  std::string ReadFile() const {
    std::ifstream in(File(), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // Ten entries named ab with scores 10 down to 1, written through shut-down.
  void SaveTenAbs() {
    // Scores go in descending order, so each one enters at the end; the table has changed, so
    // FINALIZE_Score writes the file.
    for (int score = 10; score >= 1; --score) HighScore_Add("ab", score);
    FINALIZE_Score();
  }

  TempDir save_;
};

std::vector<std::string> Nobodies() { return std::vector<std::string>(HIGHSCORE_COUNT, "<nobody>:0"); }

TEST_F(HighScores, InsertionKeepsScoreOrderAndArrivalOrderAmongEquals) {
  EXPECT_EQ(Table(), Nobodies());
  // A score of 0 equals the empty places' 0 and does not enter.
  HighScore_Add("zero", 0);
  EXPECT_EQ(Table(), Nobodies()) << "a score equal to the last does not enter";
  EXPECT_FALSE(g_HighScore_Changed);
  HighScore_Add("one", 1);
  EXPECT_EQ(Table()[0], "one:1");
  EXPECT_TRUE(g_HighScore_Changed);

  INITIALIZE_Score();
  HighScore_Add("a", 100);
  HighScore_Add("b", 50);
  // This score ties with a:100 and goes after it, so among equal scores the earlier arrival stays
  // first.
  HighScore_Add("c", 100);
  std::vector<std::string> t = Table();
  EXPECT_EQ(std::vector<std::string>(t.begin(), t.begin() + 4),
            (std::vector<std::string>{"a:100", "c:100", "b:50", "<nobody>:0"}));

  // Scores 210 down to 201 fill all ten places and push out every earlier entry; then best:500
  // pushes out p1:201, which leaves p2:202 last.
  for (int s = 10; s >= 1; --s) HighScore_Add(("p" + std::to_string(s)).c_str(), s + 200);
  EXPECT_EQ(Table().back(), "p1:201");
  HighScore_Add("best", 500);
  EXPECT_EQ(Table().front(), "best:500");
  EXPECT_EQ(Table().back(), "p2:202") << "the tenth dropped out";

  HighScore_Clear();
  EXPECT_EQ(Table(), Nobodies());
}

TEST_F(HighScores, BuiltinsOutsideTheTenPlacesGiveZeroAndTheEmptyText) {
  using builtin_call::Call;
  using builtin_call::CallNum;
  using builtin_call::Num;
  int id;
  if (!Code_Function_Find("highscore_add", &id)) InitInteractionFunctions();
  Call("highscore_add", {builtin_call::Str("ada"), Num(7)});
  EXPECT_EQ(CallNum("highscore_value", {Num(1)}), 7);
  for (double place : {0.0, 11.0, -1.0}) {
    EXPECT_EQ(CallNum("highscore_value", {Num(place)}), 0) << place;
    RValue name = Call("highscore_name", {Num(place)});
    EXPECT_STREQ(RValue_GetText(&name), "") << place;
    FREE_RValue(&name);
  }
  RValue name = Call("highscore_name", {Num(1)});
  EXPECT_STREQ(RValue_GetText(&name), "ada");
  FREE_RValue(&name);
  Call("highscore_clear");
  EXPECT_EQ(CallNum("highscore_value", {Num(1)}), 0);
}

TEST_F(HighScores, TheFileIsWrittenOnlyWhenChangedAndReadsBack) {
  FINALIZE_Score();
  EXPECT_FALSE(std::filesystem::exists(File())) << "an unchanged table writes nothing";

  SaveTenAbs();
  EXPECT_FALSE(g_HighScore_Changed);
  const std::string bytes = ReadFile();
  // The 128 bytes are an 8-byte header (tag, then total length) and ten 12-byte entries; each
  // entry holds a 4-byte name length, "ab", two 0xF0 bytes that fill the name out to four bytes,
  // and a 4-byte score.
  ASSERT_EQ(bytes.size(), 128u);
  EXPECT_EQ(bytes.substr(0, 4), "HISC");
  EXPECT_EQ(std::memcmp(bytes.data() + 4, "\x80\0\0\0", 4), 0) << "the length stands at offset 4";
  EXPECT_EQ(bytes.substr(8, 12), std::string("\x02\0\0\0ab\xF0\xF0\x0A\0\0\0", 12));
  for (const auto& e : std::filesystem::directory_iterator(save_.Path()))
    EXPECT_EQ(e.path().filename(), "hiscore.dat") << "no temporary is left";

  INITIALIZE_Score();
  HighScore_Add("dirty", 5);
  // Loading replaces the table, so "dirty" disappears.
  HighScore_InitLoad();
  std::vector<std::string> expected;
  for (int s = 10; s >= 1; --s) expected.push_back("ab:" + std::to_string(s));
  EXPECT_EQ(Table(), expected);
  EXPECT_FALSE(g_HighScore_Changed) << "loading clears the change";
}

TEST_F(HighScores, ForeignShortAndDamagedFilesLeaveTheTable) {
  SaveTenAbs();
  const std::string good = ReadFile();
  std::string longer = good;
  // The stored length becomes 0x84 = 132, which is beyond the file's 128 bytes.
  longer[4] = static_cast<char>(0x84);  // the stored length is beyond the file's size
  std::string overrun = good;
  // Offset 8 + 4 * 12 = 56 holds the fifth entry's name length.
  overrun[8 + 4 * 12] = 100;  // the fifth name's length runs past the stored length
  std::string foreign = good;
  foreign[0] = 'X';
  // The cases are a wrong tag, a file shorter than the 8-byte header, a stored length too long, an
  // overrunning name and an empty file; each must leave kept:3 first and nobody second.
  for (const std::string& bad : {foreign, good.substr(0, 7), longer, overrun, std::string()}) {
    INITIALIZE_Score();
    HighScore_Add("kept", 3);
    WriteFile(bad);
    HighScore_InitLoad();
    EXPECT_EQ(Table()[0], "kept:3") << bad.size();
    EXPECT_EQ(Table()[1], "<nobody>:0") << bad.size();
  }
  std::filesystem::remove(File());
  HighScore_InitLoad();
  EXPECT_EQ(Table()[0], "kept:3") << "a missing file";
}

TEST_F(HighScores, ANameLongerThanTheReaderTakesEndsTheReadingButIsNeverWrittenSo) {
  // A hand-made file: the second entry's name length is 257, so only the first entry is read.
  std::string bytes("HISC\0\0\0\0", 8);
  bytes += std::string("\x01\0\0\0x\xF0\xF0\xF0\x09\0\0\0", 12);
  // The length bytes 01 01 00 00 read as 257.
  bytes += std::string("\x01\x01\0\0", 4);
  bytes += std::string(260 + 4, 'y');
  // The stored length is 8 + 12 + 4 + 264 = 288 = 0x120, written as the low byte 0x20 and the next
  // byte 0x01.
  bytes[4] = static_cast<char>(bytes.size());
  bytes[5] = static_cast<char>(bytes.size() >> 8);
  WriteFile(bytes);
  HighScore_InitLoad();
  EXPECT_EQ(Table()[0], "x:9");
  EXPECT_EQ(Table()[1], "<nobody>:0");

  // The table itself stores the long name whole, and writes it cut to 256 bytes at a character
  // boundary, so every entry reads back.
  INITIALIZE_Score();
  std::string name(255, 'n');
  // The 255 'n' bytes fill indexes 0 to 254, and the two-byte é takes indexes 255 and 256, so a
  // 256-byte cut would split it; the file keeps only the 255 'n' bytes.
  name += "\xC3\xA9tail";  // a two-byte character across the 256th byte
  HighScore_Add(name.c_str(), 40);
  HighScore_Add("after", 30);
  EXPECT_EQ(Table()[0], name + ":40");
  FINALIZE_Score();
  INITIALIZE_Score();
  HighScore_InitLoad();
  EXPECT_EQ(Table()[0], std::string(255, 'n') + ":40");
  EXPECT_EQ(Table()[1], "after:30");
}

}  // namespace
