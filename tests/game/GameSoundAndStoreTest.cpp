// The sound controller and the achievement poster in process, over the runner's objects, alarms and
// maths built-ins, with the audio built-ins and the store placeholder replaced by recording
// stand-ins: a track change takes two steps, a track that could not start is not retried, and the
// store is asked only about its availability until it answers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GameApi.h"
#include "GameWorld.h"
#include "core/Function.h"
#include "core/Function_Math.h"
#include "run/Binding.h"
#include "run/DataFile.h"
#include "run/Function_Game.h"
#include "run/Step.h"
#include "support/InstanceFixture.h"

namespace {

const kql::Var musicOn("musicOn");
const kql::Var musicToPlay("musicToPlay");
const kql::Var attackLevels("attackLevels");
const kql::Var defenseLevels("defenseLevels");
const kql::Var supportLevels("supportLevels");
const kql::Var unlockedAttacks("unlockedAttacks");
const kql::Var unlockedDefenses("unlockedDefenses");
const kql::Var unlockedSupport("unlockedSupport");
const kql::Var tolvicMaxPals("tolvicMaxPals");
const kql::Global steamApi("steam_api");

std::vector<std::string> g_calls;  // "name arg,arg"
bool g_groupLoaded = false;
double g_storeAnswer = 0;       // what the store answers to availability and readiness
double g_unlockedAnswer = 0;    // what it answers to an unlocked query

std::string Text(const RValue& v) {
  if (v.kind == VALUE_STRING) return v.pRefString->m_thing;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", REAL_RValue(&v));
  return buf;
}

void Record(const char* name, int argc, RValue* args) {
  std::string call = name;
  for (int i = 0; i < argc; ++i) call += (i ? "," : " ") + Text(args[i]);
  g_calls.push_back(call);
}

void Set(RValue& result, double d) {
  result.kind = VALUE_REAL;
  result.flags = 0;
  result.val = d;
}

template <const char* kName>
void F_Record(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  Record(kName, argc, args);
  Set(result, 0);
}
void F_GroupLoaded(RValue& result, CInstance*, CInstance*, int, RValue*) { Set(result, g_groupLoaded ? 1 : 0); }
void F_Store(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  Record("store", argc, args);
  Set(result, argc == 0 ? g_storeAnswer : g_unlockedAnswer);
}

constexpr char kLoad[] = "audio_group_load";
constexpr char kPlay[] = "audio_play_sound";
constexpr char kStopAll[] = "audio_stop_all";

class GameSoundAndStore : public InstanceFixture {
 protected:
  void SetUp() override {
    // The test builds the runner's tables itself: the game world other tests run ends first.
    GameWorld_End();
    InstanceFixture::SetUp();
    FINALIZE_Code_Function();
    Instance_InstallSource();
    Function_Add("audio_group_load", F_Record<kLoad>, 1, false);
    Function_Add("audio_group_is_loaded", F_GroupLoaded, 1, false);
    Function_Add("audio_play_sound", F_Record<kPlay>, 3, false);
    Function_Add("audio_stop_all", F_Record<kStopAll>, 0, false);
    Function_Add("extension_stubfunc_real", F_Store, 0, false);
    InitGameFunctions();
    InitMathFunctions();
    delete g_pLLVMVars;
    g_pLLVMVars = new SLLVMVars{};
    kql::FillBindingTables(g_pLLVMVars);
    Code_Variable_Init(g_pLLVMVars->nGlobalVariables, g_pLLVMVars->nInstanceVariables, 0);
    BindCompiledCode();
    g_pGlobal = QZObjectBase::Alloc(4, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    g_calls.clear();
    g_groupLoaded = false;
    g_storeAnswer = g_unlockedAnswer = 0;
    // Object numbers as the game names them, up to the sound controller.
    for (int i = 0; i <= obj::oSoundControl; ++i) AddObject("o");
    AddEvent(obj::oSoundControl, ev_alarm, 0, kql_Object_oSoundControl_Alarm_0);
    AddEvent(obj::oSoundControl, ev_alarm, 1, kql_Object_oSoundControl_Alarm_1);
    Link();
    record_ = Add(obj::oPermanentRecord);
    store_ = Add(obj::oSteamIntegrator);
    controller_ = Add(obj::oSoundControl);
    kql_Object_oSoundControl_Create_0(controller_, controller_);
    kql_Object_oSteamIntegrator_Create_0(store_, store_);
  }
  void TearDown() override {
    delete g_pLLVMVars;
    g_pLLVMVars = nullptr;
    g_pGlobal = nullptr;
    FINALIZE_Code_Function();
    InstanceFixture::TearDown();
  }

  // The alarm stage of one step; returns the audio calls it made.
  std::vector<std::string> Step() {
    g_calls.clear();
    HandleAlarm();
    return g_calls;
  }

  CInstance* record_ = nullptr;
  CInstance* store_ = nullptr;
  CInstance* controller_ = nullptr;
};

using Calls = std::vector<std::string>;

TEST_F(GameSoundAndStore, ATrackChangeStopsEverythingOneStepLaterAndStartsTheTrackTheStepAfter) {
  EXPECT_EQ((Calls{"audio_group_load 1", "audio_group_load 2"}), g_calls) << "Create loads both groups, plays nothing";
  kql::Self s(controller_, controller_);
  EXPECT_EQ(snd::musHub, kql::Num(s.get(musicToPlay)));

  g_groupLoaded = true;
  kql_Object_oSoundControl_Other_72(controller_, controller_);
  EXPECT_TRUE(kql::Truth(s.get(musicOn))) << "the music group's load event";

  // Step n: two requests, the last one wins.
  s.script(kql_Script_PlayMusic, snd::musSplash, kql::Bool(false));
  s.script(kql_Script_PlayMusic, snd::musTitle, kql::Bool(true));
  EXPECT_EQ(Calls{"audio_stop_all"}, Step()) << "step n+1";
  EXPECT_EQ(Calls{"audio_play_sound 17,5,1"}, Step()) << "step n+2";
  EXPECT_EQ(Calls{}, Step());

  // The same track again restarts it.
  s.script(kql_Script_PlayMusic, snd::musTitle, kql::Bool(true));
  EXPECT_EQ(Calls{"audio_stop_all"}, Step());
  EXPECT_EQ(Calls{"audio_play_sound 17,5,1"}, Step());
}

TEST_F(GameSoundAndStore, ATrackRequestedBeforeTheMusicGroupIsLoadedIsNotRetried) {
  kql::Self s(controller_, controller_);
  kql_Object_oSoundControl_Other_72(controller_, controller_);  // the effects group, say
  EXPECT_FALSE(kql::Truth(s.get(musicOn)));
  s.script(kql_Script_PlayMusic, snd::musSplash, kql::Bool(false));
  EXPECT_EQ(Calls{"audio_stop_all"}, Step());
  EXPECT_EQ(Calls{}, Step());
  g_groupLoaded = true;
  kql_Object_oSoundControl_Other_72(controller_, controller_);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Calls{}, Step()) << "nothing starts until the next request";
}

TEST_F(GameSoundAndStore, WithThePlaceholderStoreOnlyAvailabilityIsAsked) {
  kql::Self s(store_, store_);
  g_calls.clear();
  for (int room : {rm::roomPrepare, rm::roomLevel, rm::roomGameOver}) {
    Current_Room = room;
    kql_Object_oSteamIntegrator_Step_0(store_, store_);
    kql_Object_oSteamIntegrator_Other_4(store_, store_);
  }
  s.script(kql_Script_ResetSteam);
  EXPECT_EQ((Calls{"store", "store", "store"}), g_calls);
  EXPECT_FALSE(kql::Truth(s.global(steamApi)));
}

TEST_F(GameSoundAndStore, AnAnsweringStoreIsQueriedForEveryHubAchievementAndGetsTheOnesThatHold) {
  kql::Self s(store_, store_);
  kql::Self r(record_, record_);
  for (int i = 0; i < 4; ++i) {
    r.setAt(attackLevels, i, i == 2 ? 8.0 : i == 0 ? 8.0 : 0.0);
    r.setAt(defenseLevels, i, i == 0 ? 8.0 : 0.0);
    r.setAt(supportLevels, i, i == 0 ? 8.0 : 0.0);
  }
  for (const kql::Var* field : {&unlockedAttacks, &unlockedDefenses, &unlockedSupport, &tolvicMaxPals}) r.set(*field, 1);
  g_storeAnswer = 1;  // available and ready on this platform (os_type 1)
  Current_Room = rm::roomPrepare;
  g_calls.clear();
  kql_Object_oSteamIntegrator_Step_0(store_, store_);
  EXPECT_TRUE(kql::Truth(s.global(steamApi)));
  const Calls expected = {"store", "store",
                          "store UPGRADE_WEAPON", "store UPGRADE_WEAPON",
                          "store UPGRADE_DEFENSE", "store UPGRADE_SUPPORT", "store EVERY_SKILL",
                          "store EVERY_COSMETIC", "store EVERY_UPGRADE"};
  EXPECT_EQ(expected, g_calls);

  // An achievement the store already holds is never posted again.
  g_unlockedAnswer = 1;
  g_calls.clear();
  kql_Object_oSteamIntegrator_Step_0(store_, store_);
  EXPECT_EQ(8u, g_calls.size()) << "availability, readiness and six queries, no post";
  g_calls.clear();
  s.script(kql_Script_ResetSteam);
  EXPECT_EQ(16u, g_calls.size()) << "erasing clears all sixteen while the store is available";
}

}  // namespace
