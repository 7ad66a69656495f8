// Effect definitions read from JSON and from the data file's definitions chunk, the definitions
// made from a type name alone, and the parameter values an effect instance stores on its host.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/Array.h"
#include "core/ArrayAccess.h"
#include "core/CallBridge.h"
#include "core/CompiledCode.h"
#include "core/Error.h"
#include "core/MemoryManager.h"
#include "core/ObjectProperties.h"
#include "core/RValue.h"
#include "core/ScriptObject.h"
#include "core/ScriptTable.h"
#include "core/VariableAccess.h"
#include "core/VariableNames.h"
#include "datafile/DataFileWriter.h"
#include "datafile/EffectDefs.h"
#include "render/ChunkAccess.h"
#include "effects/EffectInfo.h"
#include "effects/EffectInstance.h"
#include "effects/EffectsManager.h"
#include "support/ConsoleCapture.h"

namespace {

// Copies ValueCount() floats from m_pDefaults, or gives an empty vector when no defaults were
// stored, so cases that store nothing compare equal to {}.
std::vector<float> Floats(const EffectParameterInfo& p) {
  const auto* v = static_cast<const float*>(p.m_pDefaults);
  return v != nullptr ? std::vector<float>(v, v + p.ValueCount()) : std::vector<float>{};
}

const EffectParameterInfo& OnlyParam(const EffectInfo& info) {
  // The count check only records a failure and does not stop the test, so callers still read the
  // first record.
  EXPECT_EQ(info.m_NumParams, 1);
  return info.m_pParams[0];
}

// Reports are flagged, not raised.
struct SuppressedErrors {
  // Saves the flag on construction and restores it in the destructor, so suppression lasts only
  // for the enclosing scope; Error_LastMessage still records what was reported.
  SuppressedErrors() : saved(g_fSuppressErrors) { g_fSuppressErrors = true; }
  ~SuppressedErrors() { g_fSuppressErrors = saved; }
  bool saved;
};

class EffectDefinitions : public ::testing::Test {
 protected:
  // Each test gets a fresh EffectsManager as a member, separate from g_EffectsManager, which only
  // DefinitionsChunk uses.
  void SetUp() override { MemoryManager::Init(); }
  EffectsManager manager;
};

}  // namespace

TEST_F(EffectDefinitions, FilterWithAPlainDefault) {
  EffectInfo info;
  info.SetupFromJson(R"({"name":"blur","displayname":"Blur","type":"filter",
      "parameters":[{"name":"radius","type":"float","elements":1,"default":2.5}]})");
  EXPECT_STREQ(info.m_pName, "blur");
  EXPECT_STREQ(info.m_pDisplayName, "Blur");
  EXPECT_EQ(info.m_Kind, eEffectKind_Filter);
  // A filter's shader name is its name with "_shader" appended; a parameter given no "min" leaves
  // m_pMin null.
  EXPECT_STREQ(info.m_pShaderName, "blur_shader");
  const EffectParameterInfo& radius = OnlyParam(info);
  EXPECT_STREQ(radius.m_pName, "radius");
  EXPECT_EQ(radius.m_Type, eEffectParam_Float);
  EXPECT_EQ(Floats(radius), std::vector<float>({2.5f}));
  EXPECT_EQ(radius.m_pMin, nullptr);
}

TEST_F(EffectDefinitions, ParameterValues) {
  struct Case {
    const char* param;
    std::vector<float> defaults;
  } cases[] = {
      // An array of 3 elements of 2: six values, the missing ones zero.
      {R"({"name":"p","type":"float","elements":2,"arraysize":3,"defaults":[1,2,3]})", {1, 2, 3, 0, 0, 0}},
      // A plain number under "defaults" serves a single value.
      {R"({"name":"p","type":"float","elements":1,"defaults":4})", {4}},
      // ... but not an array parameter.
      {R"({"name":"p","type":"float","elements":1,"arraysize":2,"defaults":4})", {}},
      // More values than the parameter holds: the first ones.
      {R"({"name":"p","type":"float","elements":1,"arraysize":2,"default":[7,8,9]})", {7, 8}},
      // A count beyond any sensible size stores nothing.
      {R"({"name":"p","type":"float","elements":100000,"arraysize":100000,"defaults":[1]})", {}},
      {R"({"name":"p","type":"float","elements":-2,"defaults":[1]})", {}},
  };
  for (const Case& c : cases) {
    EffectInfo info;
    // Wraps the case's parameter text as the one entry of a filter's "parameters" list, e.g.
    // {"name":"f","type":"filter","parameters":[{...}]}.
    info.SetupFromJson((std::string(R"({"name":"f","type":"filter","parameters":[)") + c.param + "]}").c_str());
    EXPECT_EQ(Floats(OnlyParam(info)), c.defaults) << c.param;
  }
}

TEST_F(EffectDefinitions, LimitsTypesAndOptions) {
  EffectInfo info;
  info.SetupFromJson(R"({"name":"f","type":"filter","parameters":[
      7,
      {"name":"flags","type":"bool","elements":2,"min":[1,1],"max":[1,1],"defaults":[true,false]},
      {"name":"tex","type":"sampler","elements":1,"default":"sprRock","options":"filter|repeat|mipmap"},
      {"name":"n","type":"int","elements":1,"min":-3,"max":9},
      {"name":"odd","type":"vec9","elements":1,"default":5}]})");
  // The bare 7 is not an object and takes no record, so the four records that remain are, in
  // order, flags, tex, n and odd.
  ASSERT_EQ(info.m_NumParams, 4) << "the malformed entry takes no record";
  const EffectParameterInfo& flags = info.m_pParams[0];
  // Bool limits and defaults are read as one byte per element; the limits stay zero though [1,1]
  // was given, and defaults true and false become 1 and 0.
  const auto* min = static_cast<const uint8_t*>(flags.m_pMin);
  ASSERT_NE(min, nullptr);
  EXPECT_EQ(min[0], 0);
  EXPECT_EQ(min[1], 0) << "bool limits stay zero";
  const auto* defaults = static_cast<const uint8_t*>(flags.m_pDefaults);
  EXPECT_EQ(defaults[0], 1);
  EXPECT_EQ(defaults[1], 0);
  const EffectParameterInfo& tex = info.m_pParams[1];
  EXPECT_EQ(tex.m_Type, eEffectParam_Sampler);
  // A sampler's default is stored as an array of C strings, and its "options" text sets m_Repeat
  // and m_Filter.
  EXPECT_STREQ(static_cast<char**>(tex.m_pDefaults)[0], "sprRock");
  EXPECT_TRUE(tex.m_Repeat);
  EXPECT_TRUE(tex.m_Filter);
  const EffectParameterInfo& n = info.m_pParams[2];
  EXPECT_EQ(static_cast<const int32_t*>(n.m_pMin)[0], -3);
  EXPECT_EQ(static_cast<const int32_t*>(n.m_pMax)[0], 9);
  const EffectParameterInfo& odd = info.m_pParams[3];
  // The unknown type "vec9" becomes eEffectParam_Other and keeps no default.
  EXPECT_EQ(odd.m_Type, eEffectParam_Other);
  EXPECT_EQ(odd.m_pDefaults, nullptr) << "an unknown type stores nothing";
}

TEST_F(EffectDefinitions, KindAndScriptNames) {
  EffectInfo effect;
  effect.SetupFromJson(R"({"name":"effect_wind","type":"effect"})");
  EXPECT_EQ(effect.m_Kind, eEffectKind_Effect);
  // Unlike a filter, an effect uses its own name as the shader name, since it names a constructor
  // script.
  EXPECT_STREQ(effect.m_pShaderName, "effect_wind") << "an effect names its constructor script";
  // A record already of kind 2 stays an effect when a later text names no type.
  effect.SetupFromJson(R"({"name":"effect_gust"})");
  EXPECT_EQ(effect.m_Kind, eEffectKind_Effect);
  EXPECT_STREQ(effect.m_pShaderName, "effect_gust");

  EffectInfo plain;
  // A JSON array at the root leaves the record empty: no name and kind None.
  plain.SetupFromJson(R"([1, 2])");
  EXPECT_EQ(plain.m_pName, nullptr) << "a root that is no object fills nothing";
  EXPECT_EQ(plain.m_Kind, eEffectKind_None);
}

TEST_F(EffectDefinitions, DefaultsFromTheTypeName) {
  // With nothing registered, GetEffectInfo builds a definition from the name: "effect_rain" and
  // "_effect_hail" become effects, "blur2" a filter named "blur2_shader" with no parameters, and a
  // second lookup returns the same record.
  EffectInfo* rain = manager.GetEffectInfo("effect_rain");
  EXPECT_EQ(rain->m_Kind, eEffectKind_Effect);
  EXPECT_STREQ(rain->m_pShaderName, "effect_rain");
  EXPECT_EQ(manager.GetEffectInfo("effect_rain"), rain) << "made once, then found";
  EXPECT_EQ(manager.GetEffectInfo("_effect_hail")->m_Kind, eEffectKind_Effect);
  EffectInfo* blur2 = manager.GetEffectInfo("blur2");
  EXPECT_EQ(blur2->m_Kind, eEffectKind_Filter);
  EXPECT_STREQ(blur2->m_pShaderName, "blur2_shader");
  EXPECT_STREQ(blur2->m_pName, "blur2");
  EXPECT_EQ(blur2->m_NumParams, 0);
  // A later definition of the same name replaces the earlier one.
  EffectInfo* added = manager.AddEffectInfo("blur2", R"({"name":"blur2","type":"effect"})");
  EXPECT_EQ(manager.GetEffectInfo("blur2"), added);
  EXPECT_EQ(added->m_Kind, eEffectKind_Effect);
}

TEST_F(EffectDefinitions, UnparsableTextLeavesAnEmptyDefinitionOfWhichNoEffectIsMade) {
  SuppressedErrors errors;
  // The parse error is flagged, not raised; the failed text still leaves a registered record of
  // kind None that later lookups return.
  EffectInfo* broken = manager.AddEffectInfo("broken", R"({"name": "broken", )");
  EXPECT_STREQ(Error_LastMessage(), "JSON parse error");
  EXPECT_EQ(broken->m_Kind, eEffectKind_None);
  EXPECT_EQ(broken->m_pName, nullptr);
  EXPECT_EQ(manager.GetEffectInfo("broken"), broken);
  // CreateNewEffectInstance gives null for a record of kind None, for an effect whose constructor
  // is not in the script table, and for a null name.
  EXPECT_EQ(manager.CreateNewEffectInstance("broken", false), nullptr);
  // An effect whose constructor script does not exist makes no instance either.
  EXPECT_EQ(manager.CreateNewEffectInstance("effect_nothing_constructs_me", false), nullptr);
  EXPECT_EQ(manager.CreateNewEffectInstance(nullptr, false), nullptr);
}

TEST_F(EffectDefinitions, DefinitionsChunk) {
  datafile::Writer w;
  // Four definitions, two of them without a name: "nameless" has no name field and "listed" has a
  // non-object root.
  datafile::WriteEffectDefs(w, {{"blur", R"({"name":"blur","type":"filter"})"},
                                {"nameless", R"({"type":"filter"})"},
                                {"listed", R"([1])"},
                                {"wave", R"({"name":"wave","type":"effect"})"}});
  datafile::Bytes file = w.Finish();
  // The data file is registered so the chunk's entry offsets resolve inside it; it is cleared at
  // the end of the test.
  ChunkAccess_SetFile(file.data(), file.size());
  const size_t at = datafile::FindChunk(file, "FEDS");
  ConsoleCapture console;
  // The chunk's size is the four bytes just before its start. The result is 4 though two entries
  // were skipped, so it counts the chunk's entries, not the definitions registered; they go into
  // g_EffectsManager, not the fixture's manager.
  EXPECT_EQ(EffectDefs_Load(file.data() + at, datafile::ReadU32(file, at - 4), file.data()), 4);
  EXPECT_EQ(g_EffectsManager.GetEffectInfo("blur")->m_Kind, eEffectKind_Filter);
  EXPECT_EQ(g_EffectsManager.GetEffectInfo("wave")->m_Kind, eEffectKind_Effect);
  EXPECT_NE(console.Text().find("\"nameless\" has no name: skipped"), std::string::npos) << console.Text();
  EXPECT_NE(console.Text().find("\"listed\" has no name: skipped"), std::string::npos) << console.Text();
  // Skipped definitions are not registered: the type name alone makes one.
  EXPECT_STREQ(g_EffectsManager.GetEffectInfo("nameless")->m_pShaderName, "nameless_shader");

  // A count the chunk cannot hold, and an entry offset outside the file, read nothing.
  std::vector<uint8_t> chunk(16, 0);
  // Byte 4 holds the entry count; 200 entries cannot fit in 16 bytes, so nothing is read and the
  // result is 0.
  chunk[4] = 200;
  EXPECT_EQ(EffectDefs_Load(chunk.data(), static_cast<uint32_t>(chunk.size()), file.data()), 0);
  chunk[4] = 1;
  // With a count of 1, the 0xFF bytes from offset 8 give the entry an offset past the file's end:
  // the entry is counted, reported on the console and not read.
  chunk[8] = 0xFF;
  chunk[9] = 0xFF;
  chunk[10] = 0xFF;
  EXPECT_EQ(EffectDefs_Load(chunk.data(), static_cast<uint32_t>(chunk.size()), file.data()), 1);
  EXPECT_NE(console.Text().find("lies outside the data file"), std::string::npos);
  // Clears the global manager's definitions so later tests do not find these ones.
  g_EffectsManager.m_EffectInfo.Clear();
  ChunkAccess_SetFile(nullptr, 0);
}

// ---- Parameter values on the host ----------------------------------------------------------

TEST_F(EffectDefinitions, SetParamStoresValuesOfEachType) {
  RValue hostValue;
  RValue_SetUndefined(&hostValue);
  // QZSetInstance on an undefined value makes a new struct that hosts the instance; each SetParam
  // stores one variable on it that GetVar reads back.
  QZSetInstance(&hostValue);
  QZObjectBase* host = hostValue.pObj;
  auto* instance = new EffectInstance(host, nullptr);
  EffectInstance& effect = *instance;

  const uint8_t on = 1;
  // A bool parameter becomes an int32 holding 0 or 1.
  effect.SetParam("flag", eEffectParam_Bool, 1, &on);
  const RValue* flag = effect.GetVar("flag");
  ASSERT_NE(flag, nullptr);
  EXPECT_EQ(flag->kind, VALUE_INT32);
  EXPECT_EQ(flag->v32, 1);

  const char* missing = "no_such_sprite";
  // A sampler naming no known sprite stores -1.
  effect.SetParam("tex", eEffectParam_Sampler, 1, &missing);
  EXPECT_EQ(effect.GetVar("tex")->kind, VALUE_INT32);
  EXPECT_EQ(effect.GetVar("tex")->v32, -1);

  const float rgb[3] = {0.25f, 0.5f, 1};
  // More than one float becomes an array of reals, one per element.
  effect.SetParam("colour", eEffectParam_Float, 3, rgb);
  const RValue* colour = effect.GetVar("colour");
  ASSERT_EQ(colour->kind, VALUE_ARRAY);
  ASSERT_EQ(colour->pRefArray->m_length, 3);
  EXPECT_EQ(colour->pRefArray->m_pArray[1].val, 0.5);

  const float unused = 3;
  // An Other parameter with one value stores undefined; with two it stores an array of zeros,
  // whatever the values say.
  effect.SetParam("odd", eEffectParam_Other, 1, &unused);
  EXPECT_EQ(effect.GetVar("odd")->kind, VALUE_UNDEFINED);
  effect.SetParam("odd", eEffectParam_Other, 2, &unused);
  EXPECT_EQ(effect.GetVar("odd")->pRefArray->m_pArray[1].val, 0.0) << "other types hold zeros";

  // A null values pointer stores nothing, so GetVar finds no variable.
  effect.SetParam("ignored", eEffectParam_Float, 1, nullptr);
  EXPECT_EQ(effect.GetVar("ignored"), nullptr);
  delete instance;
}

// A game global named after the type with "_info" holds its definition.
TEST_F(EffectDefinitions, DefinitionFromAGameGlobal) {
  QZObjectBase* savedGlobal = g_pGlobal;
  // A fresh global struct replaces the game's, and "ripple_info" is appended to the global names
  // so that id is its index; afterwards the strdup'd name is freed and the count truncated back.
  g_pGlobal = QZObjectBase::Alloc(4, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
  const int id = g_VarNamesGlobal.m_count;
  g_VarNamesGlobal.AddPointer(strdup("ripple_info"));
  RValue text;
  RValue_SetUndefined(&text);
  QZCreateString(&text, R"({"name":"ripple","type":"filter","parameters":[{"name":"r","type":"int","elements":1,"default":3}]})");
  ASSERT_TRUE(Variable_SetValue_Direct(g_pGlobal, id, ARRAY_INDEX_NO_INDEX, &text));
  FREE_RValue(&text);

  ConsoleCapture console;
  // With no record registered, the lookup finds the global's text, echoes it to the console and
  // parses it as the definition.
  EffectInfo* ripple = manager.GetEffectInfo("ripple");
  EXPECT_EQ(ripple->m_Kind, eEffectKind_Filter);
  ASSERT_EQ(ripple->m_NumParams, 1);
  EXPECT_EQ(static_cast<const int32_t*>(ripple->m_pParams[0].m_pDefaults)[0], 3);
  EXPECT_NE(console.Text().find("Info string found for filter/effect \"ripple\":\n{\"name\":\"ripple\""), std::string::npos);

  free(const_cast<char*>(g_VarNamesGlobal.m_pItems[id]));
  g_VarNamesGlobal.m_count = id;
  g_pGlobal = savedGlobal;
}

// ---- Effects made by a constructor script --------------------------------------------------

namespace {

int g_cleanups = 0;

void WindCleanup(RValue&, CInstance*, CInstance*, int, RValue*) { ++g_cleanups; }

// The game's constructor: a struct with a "cleanup" method.
QZRValue& WindCtor(CInstance* self, CInstance*, QZRValue& r, int, QZRValue**) {
  // The runner calls the constructor with the new struct as self; it adds a "cleanup" method built
  // from WindCleanup and returns r unchanged.
  auto* made = reinterpret_cast<QZObjectBase*>(self);
  made->Add("cleanup", static_cast<QZObjectBase*>(JS_SetupFunction(WindCleanup, 0, false)), 7);
  return r;
}

}  // namespace

TEST_F(EffectDefinitions, EffectHostIsTheStructItsConstructorMakes) {
  // A one-entry script table maps "effect_wind" to WindCtor; the table and the global struct it
  // replaces are saved here and restored at the end.
  QZCodeTriple triple{"kql_Script_effect_wind", reinterpret_cast<PFUNC_EVENT>(reinterpret_cast<void (*)()>(WindCtor)),
                      nullptr};
  CScript script;
  script.m_pName = "effect_wind";
  script.m_pCompiled = &triple;
  script.m_codeIndex = static_cast<int32_t>(0x80000000u);  // a constructor
  CScript* items[1] = {&script};
  const char* names[1] = {script.m_pName};
  CScript** savedItems = Script_Main_items;
  const char** savedNames = Script_Main_names;
  const int savedNumber = Script_Main_number;
  QZObjectBase* savedGlobal = g_pGlobal;
  Script_Main_items = items;
  Script_Main_names = names;
  Script_Main_number = 1;
  g_pGlobal = QZObjectBase::Alloc(4, VALUE_UNSET, OBJECT_KIND_STRUCT, false);

  manager.AddEffectInfo("effect_wind", R"({"name":"effect_wind","type":"effect",
      "parameters":[{"name":"speed","type":"float","elements":1,"default":3}]})");
  // The host is the struct the constructor made, and the definition's defaults are set on it as
  // variables.
  EffectInstance* effect = manager.CreateNewEffectInstance("effect_wind", true);
  ASSERT_NE(effect, nullptr);
  QZObjectBase* host = effect->m_pHost;
  EXPECT_EQ(host->m_kind, OBJECT_KIND_STRUCT);
  EXPECT_EQ(GetObjectFloat(host, "speed", -1), 3.0f) << "defaults are set on the made struct";
  EXPECT_EQ(GetObjectInt(host, "kqAffectsSingleLayerOnly", -1), 0);
  g_cleanups = 0;
  // Disposing the host calls the constructor's "cleanup" exactly once, counted through g_cleanups.
  CallObjectFunc(host, "@@Dispose@@", 0, nullptr);
  EXPECT_EQ(g_cleanups, 1) << "disposing runs the struct's own cleanup";

  // The compiled pointer refers to a local triple, so it is cleared before the saved tables return
  // and the call bridge's caches are reset.
  script.m_pCompiled = nullptr;
  Script_Main_items = savedItems;
  Script_Main_names = savedNames;
  Script_Main_number = savedNumber;
  g_pGlobal = savedGlobal;
  CallBridge_ResetScriptTable();
  CallBridge_ResetStatics();
}
