// Variable name tables: id numbering, registration, lookups in both directions, the older table
// and the local-name block of the FUNC chunk.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/VariableBuiltIn.h"
#include "core/VariableNames.h"

namespace {

// Reports success and leaves the value untouched; it exists only so that "x" can be registered as
// a built-in with a getter.
bool DummyGet(CInstance*, int, RValue*) { return true; }

class VariableNamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The Find guard stops a repeated SetUp from registering "x" a second time.
    if (Variable_BuiltIn_Find("x") < 0) Variable_BuiltIn_Add("x", DummyGet, nullptr, false);
    // Every test here expects an empty instance table, and instance ids counted from 100000, after
    // this call.
    Code_Variable_Init(0, 10, 0);
    // The tests other than OlderTable run with this option on. OlderTable turns it off to reach
    // the table behind Variable_FindName.
    g_subFunctionsOption = true;
  }
};

TEST_F(VariableNamesTest, FindSetGivesInstanceIdsOnce) {
  // Instance ids start at 100000. A second Find_Set of the same name returns its existing id, so
  // "mp" becomes the next one, 100001.
  EXPECT_EQ(Code_Variable_Find_Set("hp", 0, 0), 100000);
  EXPECT_EQ(Code_Variable_Find_Set("hp", 0, 0), 100000);
  EXPECT_EQ(Code_Variable_Find_Set("mp", 0, 0), 100001);
  EXPECT_EQ(Code_Variable_Find_Slot_From_Name(nullptr, "mp"), 100001);
  EXPECT_STREQ(Code_Variable_Find_Name(nullptr, 0, 100001), "mp");
  // Any id with no registered name, such as 100002 here, gives the placeholder text rather than
  // null.
  EXPECT_STREQ(Code_Variable_Find_Name(nullptr, 0, 100002), "<unknown variable>");
}

TEST_F(VariableNamesTest, BuiltInAndGlobalNamesAreNotRegistered) {
  int x = Variable_BuiltIn_Find("x");
  ASSERT_GE(x, 0);
  // A built-in name returns its built-in index and adds nothing to the instance table, which is
  // why m_count stays 0.
  EXPECT_EQ(Code_Variable_Find_Set("x", 0, 0), x);
  EXPECT_EQ(g_VarNamesInstance.m_count, 0);
  EXPECT_STREQ(Code_Variable_Find_Name(nullptr, 0, x), "x");
  // Variable_GetName_Scope does not resolve built-in indices, unlike Code_Variable_Find_Name.
  EXPECT_STREQ(Variable_GetName_Scope(nullptr, 0, x), "<unknown variable>");

  // A global's id is its position in the table: score 0, lives 1, level 2. Find_Set returns that
  // position and registers no instance name.
  g_VarNamesGlobal.AddPointer(strdup("score"));
  g_VarNamesGlobal.AddPointer(strdup("lives"));
  g_VarNamesGlobal.AddPointer(strdup("level"));
  EXPECT_EQ(Code_Variable_Find_Set("level", 0, 0), 2);
  EXPECT_EQ(Code_Variable_Find_Slot_From_Global_Name("lives"), 1);
  EXPECT_EQ(Code_Variable_Find_Slot_From_Global_Name("nope"), -1);
  EXPECT_EQ(g_VarNamesInstance.m_count, 0);
  // The strdup'd names are freed and the global table emptied by hand, so later tests start
  // without them.
  for (int i = 0; i < g_VarNamesGlobal.m_count; ++i) {
    free(const_cast<char*>(g_VarNamesGlobal.m_pItems[i]));
    g_VarNamesGlobal.m_pItems[i] = nullptr;
  }
  g_VarNamesGlobal.m_count = 0;
}

TEST_F(VariableNamesTest, FindAllocAppendsAndGrows) {
  std::vector<std::string> names;
  for (int i = 0; i < 30; ++i) names.push_back("member" + std::to_string(i));
  // FindAlloc gives ids in registration order, so the 30 names get 100000 to 100029. The second
  // loop checks they survive the table's growth.
  for (int i = 0; i < 30; ++i) EXPECT_EQ(Code_Variable_FindAlloc_Slot_From_Name(nullptr, names[i].c_str()), 100000 + i);
  for (int i = 0; i < 30; ++i) EXPECT_EQ(Code_Variable_Find_Slot_From_Name(nullptr, names[i].c_str()), 100000 + i);
  EXPECT_EQ(Code_Variable_FindAlloc_Slot_From_Name(nullptr, "x"), Variable_BuiltIn_Find("x"));
  EXPECT_EQ(Code_Variable_Find_Slot_From_Name(nullptr, "never"), -1);
  EXPECT_EQ(New_Code_Variable_Find("member3", eVT_Self), 100003);
  // With eVT_Global the instance name "member3" is not found, but the built-in "x" still is.
  EXPECT_EQ(New_Code_Variable_Find("member3", eVT_Global), -1);
  EXPECT_EQ(New_Code_Variable_Find("x", eVT_Global), Variable_BuiltIn_Find("x"));
}

TEST_F(VariableNamesTest, OlderTable) {
  g_subFunctionsOption = false;
  // VarNumb counts the older table's names, so the new name's id is 100000 plus the count before
  // it.
  int before = VarNumb;
  EXPECT_EQ(Variable_FindNameNoAlloc("legacy_name"), -1);
  EXPECT_EQ(VarNumb, before);
  int id = Variable_FindName("legacy_name");
  EXPECT_EQ(id, 100000 + before);
  EXPECT_EQ(Variable_FindName("legacy_name"), id);
  EXPECT_EQ(Variable_FindNameNoAlloc("legacy_name"), id);
  EXPECT_STREQ(Variable_GetName(id), "legacy_name");
  EXPECT_STREQ(Code_Variable_Find_Name(nullptr, 0, id), "legacy_name");
  EXPECT_STREQ(Variable_GetName(id + 1), "<unknown variable>");
  // Ids below 100000 that are not built-ins have no name in this table.
  EXPECT_STREQ(Variable_GetName(5), "<unknown variable>");
  EXPECT_EQ(Code_Variable_Find("x"), Variable_BuiltIn_Find("x"));
}

// Writes v little-endian. For example, 0x01020304 gives the bytes 04 03 02 01.
void PutU32(std::vector<unsigned char>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

TEST_F(VariableNamesTest, LocalNameBlock) {
  // Data file: 16 bytes of header, the block (4 + 8 + 16 bytes), then the names.
  std::vector<unsigned char> file(16 + 28);
  // The names follow the 28-byte block, so they start at byte 44: "fn" at 44, "a" at 47 and "b" at
  // 49, each with its zero byte.
  const char* texts[] = {"fn", "a", "b"};
  std::vector<uint32_t> offsets;
  for (const char* t : texts) {
    offsets.push_back(static_cast<uint32_t>(file.size()));
    file.insert(file.end(), t, t + strlen(t) + 1);
  }
  // The function count (1), then the function's local count (2) and its name offset. Each local
  // follows as a number (0, 1) and a name offset, all offsets taken from the file start.
  PutU32(file, 16, 1);
  PutU32(file, 20, 2);
  PutU32(file, 24, offsets[0]);
  PutU32(file, 28, 0);
  PutU32(file, 32, offsets[1]);
  PutU32(file, 36, 1);
  PutU32(file, 40, offsets[2]);
  const unsigned char* block = file.data() + 16;
  // The size passed covers the block and the names: 51 − 16 = 35 bytes.
  ASSERT_TRUE(Code_Variable_Read_Local_Names(file.data(), block, file.size() - 16));
  ASSERT_EQ(g_numFunctionsForLocalVars, 1);
  EXPECT_STREQ(g_localVariableNamesForFunctions[0].m_pName, "fn");
  ASSERT_EQ(g_localVariableNamesForFunctions[0].m_count, 2);
  EXPECT_STREQ(g_localVariableNamesForFunctions[0].m_ppNames[0], "a");
  EXPECT_STREQ(g_localVariableNamesForFunctions[0].m_ppNames[1], "b");

  // A block cut short, a count it cannot hold, or a name offset past the end is refused.
  EXPECT_FALSE(Code_Variable_Read_Local_Names(file.data(), block, 27));
  std::vector<unsigned char> damaged = file;
  // A local count of 0x40000000 at 8 bytes each would need 2^33 bytes, far beyond the 35 given.
  PutU32(damaged, 20, 0x40000000);
  EXPECT_FALSE(Code_Variable_Read_Local_Names(damaged.data(), damaged.data() + 16, damaged.size() - 16));
  damaged = file;
  // Offset 100000 lies past the 51-byte file.
  PutU32(damaged, 32, 100000);
  EXPECT_FALSE(Code_Variable_Read_Local_Names(damaged.data(), damaged.data() + 16, damaged.size() - 16));
  // After a refused block no functions are kept.
  EXPECT_EQ(g_numFunctionsForLocalVars, 0);
}

}  // namespace
