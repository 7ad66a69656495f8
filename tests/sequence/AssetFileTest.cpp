// Asset lookup, timelines and tags on a data file written by tools/datafile: an object and a sprite
// sharing a name, a script, a timeline whose moments record when they run, and a TAGS chunk.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/CompiledCode.h"
#include "core/Error.h"
#include "core/Function.h"
#include "core/MemoryManager.h"
#include "datafile/DataFileWriter.h"
#include "datafile/Header.h"
#include "datafile/Objects.h"
#include "datafile/Scripts.h"
#include "datafile/Sprites.h"
#include "datafile/Tags.h"
#include "datafile/TimeLines.h"
#include "room/Room.h"
#include "run/CodeTables.h"
#include "run/DataFile.h"
#include "run/Instance.h"
#include "run/MainLoop.h"
#include "run/Object.h"
#include "run/Step.h"
#include "assets/Resource.h"
#include "assets/TimeLine.h"
#include "support/BuiltinCall.h"
#include "support/ConsoleCapture.h"
#include "support/FakeGame.h"
#include "support/LoadedData.h"

using builtin_call::Array;
using builtin_call::Call;
using builtin_call::CallNum;
using builtin_call::Num;
using builtin_call::Str;

namespace {

// The moments that ran: (step of the moment, the step count of the test when it ran).
std::vector<std::pair<int, int>> g_ran;
int g_stepCount = 0;

void Moment(CInstance*, CInstance*) { g_ran.emplace_back(Current_Event_Number, g_stepCount); }

// Loads the file the way start-up does (tests/support/LoadedData.h); the timelines it made go
// with it.
class LoadedFile : public LoadedData {
 public:
  ~LoadedFile() { TimeLine_Quit(); }
};

datafile::TagsChunk Tags(int version = 1) {
  datafile::TagsChunk tags;
  tags.version = version;
  tags.tags = {"Enemy", "boss", "flying"};
  tags.assets = {{1, 1, {"Enemy", "boss", "flying"}},  // the sprite "shared"
                 {0, 0, {"boss"}}};                     // the object "shared"
  return tags;
}

class AssetFile : public ::testing::Test {
 protected:
  void SetUp() override {
    g_ran.clear();
    g_stepCount = 0;
    auto noop = [](CInstance*, CInstance*, QZRValue& r, int, QZRValue**) -> QZRValue& { return r; };
    game.Script("kql_Script_scrA", noop);  // code 0
    for (const char* e : {"tl_0", "tl_10", "tl_20"}) game.Event(e, Moment);  // codes 1 to 3
  }

  datafile::Bytes File(int tagsVersion = 1) {
    datafile::Writer w;
    WriteHeader(w, datafile::Gen8Header{});
    datafile::ObjectEntry shared, runner;
    shared.name = "shared";
    runner.name = "oRunner";
    WriteObjects(w, {shared, runner});
    datafile::SpriteEntry only, sharedSprite;
    only.name = "sprOnly";
    sharedSprite.name = "shared";
    WriteSprites(w, {only, sharedSprite});
    WriteScripts(w, {datafile::ScriptEntry{"kql_Script_scrA", 0}});
    datafile::TimelineEntry tl;
    tl.name = "tlMain";
    tl.moments = {{0, 1}, {10, 2}, {20, 3}};
    WriteTimeLines(w, {tl});
    WriteTags(w, Tags(tagsVersion));
    return w.Finish();
  }

  FakeGame game;
  LoadedFile loaded;
};

TEST_F(AssetFile, AssetLookupFollowsTheTableOrder) {
  ASSERT_TRUE(loaded.Load(File(), &game));
  struct Case {
    const char* name;
    double index, type;
  };
  const Case cases[] = {{"shared", 0, 0},  {"sprOnly", 0, 1},       {"scrA", 100000, 6},
                        {"tlMain", 0, 8},  {"no_such_asset", -1, -1}, {"kql_Script_scrA", 100000, 6}};
  for (const Case& c : cases) {
    EXPECT_EQ(CallNum("asset_get_index", {Str(c.name)}), c.index) << c.name;
    EXPECT_EQ(CallNum("asset_get_type", {Str(c.name)}), c.type) << c.name;
  }
  // Once the object is gone, its name finds the sprite.
  Object_Delete(0);
  EXPECT_EQ(CallNum("asset_get_index", {Str("shared")}), 1);
  EXPECT_EQ(CallNum("asset_get_type", {Str("shared")}), 1);
  // A timeline added at run time is found at once.
  const int added = TimeLine_Add();
  EXPECT_EQ(CallNum("asset_get_index", {Str("__newtimeline1")}), added);

  RValue name = Call("script_get_name", {Num(-3)});
  EXPECT_STREQ(RValue_GetText(&name), "<unknown>");
  FREE_RValue(&name);
  name = Call("script_get_name", {Num(100000)});
  EXPECT_STREQ(RValue_GetText(&name), "scrA");
  FREE_RValue(&name);
  EXPECT_STREQ(ResourceGetName(100000, eAssetType_Script), "scrA");
  EXPECT_EQ(ResourceGetName(0, eAssetType_Sound), nullptr);
}

TEST_F(AssetFile, TimelineLookupsAndEdits) {
  ASSERT_TRUE(loaded.Load(File(), &game));
  CTimeLine* tl = TimeLine_Data(0);
  ASSERT_NE(tl, nullptr);
  struct Case {
    double t;
    int larger, smaller;
  };
  for (const Case& c : {Case{10, 1, 1}, Case{10.5, 2, 1}, Case{25, 3, 2}, Case{9.9, 1, 0}, Case{-1, 0, -1}}) {
    EXPECT_EQ(tl->FindLarger(c.t), c.larger) << c.t;
    EXPECT_EQ(tl->FindSmaller(c.t), c.smaller) << c.t;
  }
  EXPECT_EQ(CallNum("timeline_size", {Num(0)}), 3);
  EXPECT_EQ(CallNum("timeline_max_moment", {Num(0)}), 20);

  // A script moment at 15 goes between 10 and 20; one at 10 replaces that moment's code.
  Call("timeline_moment_add_script", {Num(0), Num(15), Num(100000)});
  ASSERT_EQ(tl->GetCount(), 4);
  EXPECT_EQ(tl->GetStep(2), 15);
  EXPECT_EQ(tl->GetEvent(2), 100000u * 2 + 1);
  Call("timeline_moment_add_script", {Num(0), Num(10), Num(100000)});
  EXPECT_EQ(tl->GetCount(), 4);
  EXPECT_EQ(tl->GetEvent(1), 100000u * 2 + 1);
  // Clearing step 10 keeps the others with their codes; a step without a moment changes nothing.
  const uintptr_t code20 = tl->GetEvent(3);
  Call("timeline_moment_clear", {Num(0), Num(10)});
  Call("timeline_moment_clear", {Num(0), Num(5)});
  ASSERT_EQ(tl->GetCount(), 3);
  EXPECT_EQ(tl->GetStep(0), 0);
  EXPECT_EQ(tl->GetStep(1), 15);
  EXPECT_EQ(tl->GetEvent(2), code20);

  // A new timeline takes the next id and is empty.
  EXPECT_EQ(CallNum("timeline_add"), 1);
  RValue name = Call("timeline_get_name", {Num(1)});
  EXPECT_STREQ(RValue_GetText(&name), "__newtimeline1");
  FREE_RValue(&name);
  EXPECT_EQ(TimeLine_Data(1)->FindLarger(3), 0);
  EXPECT_EQ(TimeLine_Data(1)->FindSmaller(3), -1);
  EXPECT_EQ(CallNum("timeline_size", {Num(1)}), 0);
  EXPECT_EQ(CallNum("timeline_max_moment", {Num(1)}), 0);
  EXPECT_EQ(CallNum("timeline_size", {Num(7)}), -1);

  // Deleting empties the slot; deleting again is reported.
  EXPECT_EQ(CallNum("timeline_delete", {Num(1)}), 1);
  EXPECT_EQ(CallNum("timeline_exists", {Num(1)}), 0);
  builtin_call::Errors errors;
  EXPECT_EQ(CallNum("timeline_delete", {Num(1)}), 0);
  EXPECT_TRUE(errors.Reported("Trying to delete non-existing timeline."));
  name = Call("timeline_get_name", {Num(1)});
  EXPECT_STREQ(RValue_GetText(&name), "<undefined>");
  FREE_RValue(&name);
}

TEST_F(AssetFile, AnInstanceRunsEachMomentInTheStepItsPositionPasses) {
  ASSERT_TRUE(loaded.Load(File(), &game));
  Run_Room = new CRoom();
  CInstance* inst = Run_Room->AddInstance(0, 0, 1);
  SPathAndTimelineState* state = inst->PathState();
  state->timeline_index = 0;
  state->timeline_position = 0;
  state->timeline_speed = 1;
  inst->i_flags |= INSTANCE_FLAG_TIMELINE_RUNNING;
  for (g_stepCount = 1; g_stepCount <= 25; ++g_stepCount) HandleTimeLine();
  const std::vector<std::pair<int, int>> expected = {{0, 1}, {10, 11}, {20, 21}};
  EXPECT_EQ(g_ran, expected);
  delete Run_Room;
  Run_Room = nullptr;
}

TEST_F(AssetFile, TagsAreCaseSensitiveAndRemovalMovesTheLastTag) {
  ASSERT_TRUE(loaded.Load(File(), &game));
  struct Case {
    const char* builtin;
    const char* tag;
    double expected;
  };
  // The sprite "shared" (index 1, type 1) carries Enemy, boss and flying.
  const Case cases[] = {{"asset_has_tags", "Enemy", 1},     {"asset_has_tags", "enemy", 1},
                        {"asset_has_any_tag", "enemy", 0},  {"asset_has_any_tag", "boss", 1},
                        {"asset_has_tags", "never_a_tag", 1}, {"asset_has_any_tag", "never_a_tag", 0}};
  for (const Case& c : cases)
    EXPECT_EQ(CallNum(c.builtin, {Num(1), Str(c.tag), Num(1)}), c.expected) << c.builtin << " " << c.tag;
  // A known tag the asset lacks: the object carries only "boss".
  EXPECT_EQ(CallNum("asset_has_tags", {Str("shared"), Str("flying")}), 0);

  EXPECT_EQ(CallNum("asset_remove_tags", {Num(1), Str("Enemy"), Num(1)}), 1);
  RValue tags = Call("asset_get_tags", {Num(1), Num(1)});
  ASSERT_EQ(tags.pRefArray->m_length, 2);
  EXPECT_STREQ(RValue_GetText(&tags.pRefArray->m_pArray[0]), "flying");
  EXPECT_STREQ(RValue_GetText(&tags.pRefArray->m_pArray[1]), "boss");
  FREE_RValue(&tags);

  // A tag added at run time is found at once, by every kind.
  EXPECT_EQ(CallNum("asset_add_tags", {Str("sprOnly"), Str("new")}), 1);
  EXPECT_EQ(CallNum("asset_add_tags", {Str("sprOnly"), Str("new")}), 0);
  RValue ids = Call("tag_get_asset_ids", {Str("boss"), Num(-1)});
  EXPECT_EQ(builtin_call::Elements(ids), (std::vector<double>{0, 1}));
  FREE_RValue(&ids);
  RValue names = Call("tag_get_assets", {Str("new")});
  ASSERT_EQ(names.pRefArray->m_length, 1);
  EXPECT_STREQ(RValue_GetText(&names.pRefArray->m_pArray[0]), "sprOnly");
  FREE_RValue(&names);

  builtin_call::Errors errors;
  EXPECT_EQ(CallNum("asset_clear_tags", {Num(1)}), 0);
  EXPECT_TRUE(errors.Reported("asset_clear_tags() - asset type argument is required"));
}

TEST_F(AssetFile, AnotherTagsVersionLeavesNoTags) {
  // The line goes to the release console.
  CollectingConsole release;
  tagIConsole* saved = rel_csol;
  rel_csol = &release;
  const bool loadedOk = loaded.Load(File(2), &game);
  rel_csol = saved;
  ASSERT_TRUE(loadedOk);
  EXPECT_NE(release.text.find("unknown TAGS_VERSION:2 expected:1\n"), std::string::npos) << release.text;
  EXPECT_EQ(CallNum("asset_has_any_tag", {Num(1), Str("boss"), Num(1)}), 0);
  RValue ids = Call("tag_get_asset_ids", {Str("boss"), Num(-1)});
  EXPECT_TRUE(builtin_call::Elements(ids).empty());
  FREE_RValue(&ids);
}

// Chunks whose counts reach past their bytes fail the load (with the loader's one line) and
// never read outside the file.
TEST_F(AssetFile, ChunksWhoseCountsExceedTheirBytesAreRefused) {
  {
    datafile::Writer w;
    WriteHeader(w, datafile::Gen8Header{});
    datafile::Bytes tmln = {0xFF, 0xFF, 0x00, 0x00, 0, 0, 0, 0};  // 65535 slots in 8 bytes
    w.Chunk("TMLN", tmln);
    EXPECT_FALSE(loaded.Load(w.Finish(), &game));
  }
  {
    datafile::Writer w;
    WriteHeader(w, datafile::Gen8Header{});
    datafile::TagsChunk tags = Tags();
    tags.tagCountOverride = 1000;
    WriteTags(w, tags);
    EXPECT_FALSE(loaded.Load(w.Finish(), &game));
  }
  {
    datafile::Writer w;
    WriteHeader(w, datafile::Gen8Header{});
    datafile::TagsChunk tags = Tags();
    tags.assetCountOverride = 70000;
    WriteTags(w, tags);
    EXPECT_FALSE(loaded.Load(w.Finish(), &game));
  }
}

}  // namespace
