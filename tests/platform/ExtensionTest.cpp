// Native extensions against a real library (extlib/ExtTestLib.cpp, built beside the test
// executables): definitions, the library search through the save area and the bundle, plain and
// runner-native calls, closing, the binding of packages from a data file's extension chunk, the
// initialisation and finalisation walks and the runner interface table.
//
// The function table is process-wide and never shrinks, so every test reads what it defined from
// the slots it got back.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/CallBridge.h"
#include "core/Console.h"
#include "core/Function.h"
#include "core/MemoryManager.h"
#include "core/QZRValue.h"
#include "core/VariableNames.h"
#include "data/AsyncRequest.h"
#include "data/DS_Helpers.h"
#include "data/Function_DataStructures.h"
#include "data/IniFile.h"
#include "data/LoadSave.h"
#include "datafile/DataFileWriter.h"
#include "datafile/Extensions.h"
#include "datafile/Header.h"
#include "datafile/Scripts.h"
#include "platform/Extension.h"
#include "platform/ExtensionInterface.h"
#include "platform/ExtensionLibrary.h"
#include "platform/ExtensionPackage.h"
#include "run/CommandLine.h"
#include "run/Function_Misc.h"
#include "run/MainLoop.h"
#include "run/RoomTransition.h"
#include "run/Script.h"
#include "run/Startup.h"
#include "support/BuiltinCall.h"
#include "support/FakeGame.h"
#include "support/LoadedData.h"
#include "support/Process.h"

namespace {

using builtin_call::Errors;
using builtin_call::Num;
using builtin_call::Str;

// The name scripts and packages define with, and the name DLL_Free closes by below; other tests
// copy the built library (QZ_EXTTEST_PATH) under new names into the temporary areas to steer the
// library search.
constexpr char kLib[] = "libqzexttest.so";  // found beside the executable

// Collects what is written to the release console while in scope.
class ReleaseCapture : public tagIConsole {
 public:
  // The capture puts itself in rel_csol and puts back whatever it replaced when it is destroyed,
  // so captures nest as long as each ends in its own scope.
  ReleaseCapture() : m_previous(rel_csol) { rel_csol = this; }
  ~ReleaseCapture() override { rel_csol = m_previous; }
  bool Create(const wchar_t*, bool) override { return true; }
  // Each call is formatted into a fixed 2048-byte buffer, so a longer message is cut short by
  // vsnprintf.
  void Output(const char* fmt, ...) override __attribute__((format(printf, 2, 3))) {
    char line[2048];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(line, sizeof line, fmt, args);
    va_end(args);
    text += line;
    // One per Output call, not per newline: tests compare it with the number of "error trying to
    // load" messages a definition is expected to print.
    ++lines;
  }
  std::string text;
  int lines = 0;

 private:
  tagIConsole* m_previous;
};

// Hold the per-test temporary directories with a trailing slash; the prefix functions hand out
// their c_str, so the strings must stay unchanged while the area source is registered.
std::string g_save, g_bundle;
const char* SavePrefix() { return g_save.c_str(); }
const char* BundlePrefix() { return g_bundle.c_str(); }

class Extension : public ::testing::Test {
 protected:
  void SetUp() override {
    MemoryManager::Init();
    Code_Variable_Init(0, 0, 0);
    g_save = save_.Path() + "/";
    g_bundle = bundle_.Path() + "/";
    // Points the save and bundle prefixes at this test's own temporary directories, so a library
    // copied there is found only by the test that copied it.
    LoadSave_SetAreaSource({SavePrefix, BundlePrefix, BundlePrefix, nullptr});
    // ExtDisabled is process-wide; resetting it here and in TearDown keeps a test that turns it on
    // from stopping the next test's calls.
    ExtDisabled = false;
  }
  void TearDown() override {
    // The empty source is registered before the TempDir members go away, so no prefix function is
    // left returning a removed path.
    LoadSave_SetAreaSource({});
    ExtDisabled = false;
  }
  // With the default copy options std::filesystem::copy_file throws if the target exists, so each
  // name can be copied once per test.
  static void CopyLibrary(const std::string& to) { std::filesystem::copy_file(QZ_EXTTEST_PATH, to); }
  // A symbol of the library a slot was defined from.
  template <typename T>
  static T* Symbol(int slot, const char* name) {
    // Goes from the slot to its record's library handle; a slot with no record gives null instead
    // of a lookup.
    const DLL_RFunction* f = DLL_GetFunc(slot);
    return f != nullptr ? static_cast<T*>(ExtLibrary_Symbol(f->m_pHandle, name)) : nullptr;
  }
  TempDir save_, bundle_;
};

// A raw pointer argument; the greet case shows a text parameter reads it as text ("hello raw").
RValue Ptr(const char* p) {
  RValue v{};
  v.ptr = const_cast<char*>(p);
  v.kind = VALUE_PTR;
  return v;
}
// Writes the 64-bit payload and the kind directly, giving the int32, int64 and undefined values
// that Num cannot build.
RValue OfKind(uint32_t kind, int64_t payload) {
  RValue v{};
  v.v64 = payload;
  v.kind = kind;
  return v;
}
// Num then a new kind, so the stored number stays 1.0 or 0.0; the add2 case adds it as 1 (4 + true
// = 5).
RValue Bool(bool b) {
  RValue v = Num(b ? 1.0 : 0.0);
  v.kind = VALUE_BOOL;
  return v;
}
RValue Undefined() { return OfKind(VALUE_UNDEFINED, 0); }

// Calls a slot; the result as text ("<no text>" for a string without text) or number.
struct Outcome {
  uint32_t kind;
  double real;
  std::string text;
};
Outcome CallSlot(int slot, std::vector<RValue> args) {
  // The result starts as a string, so a call that never writes it comes back as "stale" with real
  // 0.
  RValue result = Str("stale");
  DLL_Call(nullptr, nullptr, slot, static_cast<int>(args.size()), args.data(), &result);
  Outcome o{RValue_Kind(&result), result.val, ""};
  if (o.kind == VALUE_STRING) {
    const char* t = RValue_GetText(&result);
    o.text = t != nullptr ? t : "<no text>";
    o.real = 0;
  }
  // CallSlot owns its arguments and frees them along with the result; callers move their vectors
  // in and must not use them again.
  FREE_RValue(&result);
  for (RValue& a : args) FREE_RValue(&a);
  return o;
}

TEST_F(Extension, PlainCallsConvertArgumentsAndResults) {
  // A flag of T passes that argument as text, 0 as a real. In the expectations, a string passed as
  // a real counts 0 (40 + "9" = 40), an array or undefined counts 0, and 55 is 1²+2²+3²+4²+5².
  const int T = 1;  // text flag
  struct Case {
    const char* function;
    std::vector<int> flags;
    bool textResult;
    std::vector<RValue> args;
    double real;
    const char* text;  // null: a real result
  } cases[] = {
      {"add2", {0, 0}, false, {Num(2), Num(3)}, 5, nullptr},
      {"add2", {0, 0}, false, {OfKind(VALUE_INT32, 4), Bool(true)}, 5, nullptr},
      {"add2", {0, 0}, false, {OfKind(VALUE_INT64, 40), Str("9")}, 40, nullptr},  // a string is 0 as a real
      {"add2", {0, 0}, false, {builtin_call::Array({1, 2}), Undefined()}, 0, nullptr},
      {"greet", {T}, true, {Str("you")}, 0, "hello you"},
      {"greet", {T}, true, {Ptr("raw")}, 0, "hello raw"},
      {"greet", {T}, true, {Num(3)}, 0, "hello (null)"},
      {"null_text", {}, true, {}, 0, "<no text>"},
      {"join4", {T, T, T, T}, true, {Str("a"), Str("b"), Str("c"), Str("d")}, 0, "abcd"},
      {"join4", {T, T, T, T}, true, {Str("a"), Undefined(), builtin_call::Array({1}), Str("d")}, 0, "a--d"},
      {"text_then_real", {T, 0}, false, {Str("abc"), Num(7)}, 307, nullptr},
      {"weigh5", {0, 0, 0, 0, 0}, false, {Num(1), Num(2), Num(3), Num(4), Num(5)}, 55, nullptr},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.function);
    // The arguments are library, function, call kind, argument count, per-argument text flags and
    // text result; a slot of -1 means the definition failed.
    int slot = DLL_Define(kLib, c.function, 0, static_cast<int>(c.flags.size()), c.flags.data(), c.textResult);
    ASSERT_GE(slot, 0);
    // The case is taken by non-const reference so its arguments can be moved out; CallSlot frees
    // them, so each case runs once.
    Outcome o = CallSlot(slot, std::move(c.args));
    if (c.text != nullptr) {
      EXPECT_EQ(VALUE_STRING, o.kind);
      EXPECT_EQ(c.text, o.text);
    } else {
      EXPECT_EQ(VALUE_REAL, o.kind);
      EXPECT_EQ(c.real, o.real);
    }
  }
  // Sixteen reals in order, through call kind 1.
  int flags16[16] = {};
  // Sixteen zero flags make every argument a real; 1496 is 1²+…+16² = 16·17·33/6.
  int slot = DLL_Define(kLib, "weigh16", 1, 16, flags16, false);
  std::vector<RValue> args;
  for (int i = 1; i <= 16; ++i) args.push_back(Num(i));
  EXPECT_EQ(1496, CallSlot(slot, std::move(args)).real);  // the sum of the squares
}

TEST_F(Extension, RunnerNativeFunctionsGetTheValuesUnconverted) {
  int slot = DLL_Define(kLib, "twice", 0, 1, nullptr, false);
  ASSERT_GE(slot, 0);
  // The kind requested was 0 but the slot records 2, and negate below is requested as 2 but
  // records 0: the stored kind follows the function in the library, not the request.
  EXPECT_EQ(2, DLL_GetFunc(slot)->m_callKind);
  // The declared count does not apply; "-ext" stops only plain functions.
  ExtDisabled = true;
  // Two, one and zero arguments all reach the function although one was declared, and ExtDisabled
  // does not stop it.
  EXPECT_EQ(2100, CallSlot(slot, {Str("s"), Num(1)}).real);
  EXPECT_EQ(1007, CallSlot(slot, {Num(7)}).real);
  EXPECT_EQ(0, CallSlot(slot, {}).real);

  // A plain function asked for as runner-native is still called as a plain one.
  ExtDisabled = false;
  int plain = DLL_Define(kLib, "negate", 2, 1, nullptr, false);
  ASSERT_GE(plain, 0);
  EXPECT_EQ(0, DLL_GetFunc(plain)->m_callKind);
  EXPECT_EQ(-7, CallSlot(plain, {Num(7)}).real);
}

TEST_F(Extension, DefinitionsThatFail) {
  // Both arrays break limits that are checked before any library is opened: seventeen arguments,
  // and five arguments with a text among them, while weigh5 (five reals) and join4 (four texts)
  // are accepted.
  int sixteen[17] = {};
  int fiveWithText[5] = {0, 0, 1, 0, 0};
  // function_number counts the slots; comparing it after the failures shows none of them kept a
  // slot.
  const int before = function_number;
  struct Case {
    const char* library;
    const char* function;
    int argc;
    int* flags;
    int consoleLines;  // "error trying to load" lines
  } cases[] = {
      {"missing.dll", "f", 17, sixteen, 0},      // checked before the library is touched
      {"missing.dll", "f", 5, fiveWithText, 0},
      {"nolib", "f", 0, nullptr, 1},             // no extension: one path
      {"nolib.dll", "f", 0, nullptr, 3},         // as given, ".so", "lib....so"
      {kLib, "no_such_function", 0, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.library) + " " + c.function);
    // A fresh capture per case. The extensionless name logs one failed path, "nolib.dll" three,
    // and a library that loads but lacks the function logs none.
    ReleaseCapture console;
    EXPECT_EQ(-1, DLL_Define(c.library, c.function, 0, c.argc, c.flags, false));
    EXPECT_EQ(c.consoleLines, console.lines) << console.text;
    if (c.consoleLines > 0) {
      EXPECT_NE(std::string::npos, console.text.find("error trying to load "));
    }
  }
  EXPECT_EQ(before, function_number);  // nothing kept
  int four[4] = {1, 1, 1, 1};
  // After the failures a legal definition still gets a slot.
  EXPECT_GE(DLL_Define(kLib, "join4", 0, 4, four, true), 0);
}

TEST_F(Extension, CallsThatCallNothingAndClosingAndReviving) {
  int slot = DLL_Define(kLib, "add2", 0, 2, nullptr, false);
  ASSERT_GE(slot, 0);
  // The library counts every entry into add2, so the comparison after the four calls below proves
  // none of them reached it.
  int* calls = Symbol<int>(slot, "g_add2Calls");
  ASSERT_NE(nullptr, calls);
  const int entered = *calls;

  // One argument short of the declared two: answered with 0 before the library is called.
  EXPECT_EQ(0, CallSlot(slot, {Num(2)}).real);  // one argument too few
  ExtDisabled = true;
  EXPECT_EQ(0, CallSlot(slot, {Num(2), Num(3)}).real);
  ExtDisabled = false;
  // Slot -1 and slot function_number (one past the last) are both out of range and answer 0.
  EXPECT_EQ(0, CallSlot(-1, {Num(2), Num(3)}).real);
  EXPECT_EQ(0, CallSlot(function_number, {Num(2), Num(3)}).real);
  EXPECT_EQ(entered, *calls);

  // The same definition again shares the slot and takes the new settings.
  int asText[2] = {1, 0};
  // Defining the same function again returns the same slot but replaces its flags; the second
  // redefinition restores real arguments for the calls below.
  EXPECT_EQ(slot, DLL_Define(kLib, "add2", 0, 2, asText, false));
  EXPECT_EQ(1, DLL_GetFunc(slot)->m_argIsString[0]);
  EXPECT_EQ(slot, DLL_Define(kLib, "add2", 0, 2, nullptr, false));

  // Freed by the resolved path the record holds. Afterwards the handle is null and calls answer 0,
  // and defining again reopens the library into the same slot.
  std::string path = DLL_GetFunc(slot)->m_pPath;
  DLL_Free(path.c_str());
  EXPECT_EQ(nullptr, DLL_GetFunc(slot)->m_pHandle);
  EXPECT_EQ(0, CallSlot(slot, {Num(2), Num(3)}).real);
  EXPECT_EQ(slot, DLL_Define(kLib, "add2", 0, 2, nullptr, false));
  EXPECT_EQ(5, CallSlot(slot, {Num(2), Num(3)}).real);

  // Scripts close by the name they defined with.
  DLL_Free(kLib);
  // Freeing by the name given at definition closes the library as well, as external_free does from
  // a script.
  EXPECT_EQ(0, CallSlot(slot, {Num(2), Num(3)}).real);
  EXPECT_EQ(slot, DLL_Define(kLib, "add2", 0, 2, nullptr, false));
}

// The library counts each call of this function and stores the four pointers it received, checked
// below in the order: async event, map creation, add real, add text.
TEST_F(Extension, RegisterCallbacksIsCalledAtEveryDefinition) {
  int slot = DLL_Define(kLib, "TestRegisterCallbacks", 0, 0, nullptr, false);
  ASSERT_GE(slot, 0);
  int* calls = Symbol<int>(slot, "g_registerCalls");
  void** callbacks = Symbol<void*>(slot, "g_callbacks");
  const int first = *calls;
  EXPECT_EQ(slot, DLL_Define(kLib, "TestRegisterCallbacks", 0, 0, nullptr, false));
  EXPECT_EQ(first + 1, *calls);
  void (*asyncEvent)(int, int) = CreateAsynEventWithDSMap;
  int (*createMap)(int, ...) = CreateDsMap;
  bool (*addReal)(int, const char*, double) = F_DsMapAdd_Internal;
  // The typed pointers pick the two F_DsMapAdd_Internal overloads, so each is compared with the
  // pointer the library got for that overload.
  bool (*addText)(int, const char*, const char*) = F_DsMapAdd_Internal;
  EXPECT_EQ(reinterpret_cast<void*>(asyncEvent), callbacks[0]);
  EXPECT_EQ(reinterpret_cast<void*>(createMap), callbacks[1]);
  EXPECT_EQ(reinterpret_cast<void*>(addReal), callbacks[2]);
  EXPECT_EQ(reinterpret_cast<void*>(addText), callbacks[3]);
}

TEST_F(Extension, LibrarySearchPrefersTheSaveAreaAndTriesTheSoVariants) {
  // Named with another platform's extension: absent, but its ".so" is in the bundle.
  CopyLibrary(bundle_.File("searched.so"));
  int slot;
  {
    ReleaseCapture console;
    // No file of this name exists; after one logged failure the search settles on "searched.so" in
    // the bundle.
    slot = DLL_Define("searched.dylib", "add2", 0, 2, nullptr, false);
    ASSERT_GE(slot, 0);
    EXPECT_EQ(1, console.lines) << console.text;
  }
  EXPECT_EQ(bundle_.File("searched.so"), DLL_GetFunc(slot)->m_pPath);
  EXPECT_EQ(5, CallSlot(slot, {Num(2), Num(3)}).real);

  // "lib<base>.so" in the save area, and a copy of it in the bundle.
  CopyLibrary(save_.File("libboth.so"));
  CopyLibrary(bundle_.File("libboth.so"));
  // "libboth.so" exists in both the save area and the bundle; the recorded path shows the save
  // area is tried first.
  slot = DLL_Define("both.dll", "add2", 0, 2, nullptr, false);
  ASSERT_GE(slot, 0);
  EXPECT_EQ(save_.File("libboth.so"), DLL_GetFunc(slot)->m_pPath);

  // The pre-graphics initialisation call: one text, no record.
  const int before = function_number;
  // DLL_CallInitFunction answers 0 when it found and called the function, and -1 when the library
  // or the function is missing.
  EXPECT_EQ(0, DLL_CallInitFunction("searched.dll", "PreGraphicsInitialisation", "options"));
  // The stored argument is read through a slot this define resolves to; function_number staying
  // equal covers both the init call and this define.
  EXPECT_STREQ("options", Symbol<char>(DLL_Define("searched.dll", "add2", 0, 2, nullptr, false), "g_preGraphicsArg"));
  EXPECT_EQ(before, function_number);
  // Only there to keep the two failures' messages out of the output.
  ReleaseCapture console;
  EXPECT_EQ(-1, DLL_CallInitFunction("searched.dll", "NoSuchInitialisation", "options"));
  EXPECT_EQ(-1, DLL_CallInitFunction("absent.dll", "PreGraphicsInitialisation", "options"));
}

TEST_F(Extension, PreGraphicsInitialisationOfEveryOptionsSectionInFileOrder) {
  CopyLibrary(bundle_.File("pregfx_a.so"));
  CopyLibrary(bundle_.File("pregfx_b.so"));
  IniFile options;
  options.SetText(
      "[Mac]\nPreGraphicsInitFile=pregfx_a.so\nPreGraphicsInitArg=one\n"
      "[Other]\nPreGraphicsInitFile=pregfx_b.so\n"
      "[None]\nPreGraphicsInitArg=ignored\n"
      "[Last]\nPreGraphicsInitArg=three\nPreGraphicsInitFile=pregfx_a.so\n");
  // Sections are walked in file order: [None] names no file and is skipped, and pregfx_a is called
  // twice, last with "three", so the order of keys inside [Last] does not matter.
  DLL_PreGraphicsInit(&options);
  int a = DLL_Define("pregfx_a.so", "add2", 0, 2, nullptr, false);
  int b = DLL_Define("pregfx_b.so", "add2", 0, 2, nullptr, false);
  EXPECT_STREQ("three", Symbol<char>(a, "g_preGraphicsArg"));  // the later section called last
  // [Other] gives no PreGraphicsInitArg, and b's stored argument is empty.
  EXPECT_STREQ("", Symbol<char>(b, "g_preGraphicsArg"));
}

// ---- Packages from the extension chunk ----

datafile::ExtnFunction Fn(const char* name, int id, const char* external, std::vector<int32_t> types = {},
                          int kind = 12, int returnType = 2) {
  // Defaults are kind 12 and return type 2. The binding test shows that type 1 makes a text
  // argument or result, type 2 a real, and kind 1 gives call kind 1.
  datafile::ExtnFunction f;
  f.name = name;
  f.id = id;
  f.kind = kind;
  f.returnType = returnType;
  f.externalName = external;
  f.argTypes = std::move(types);
  return f;
}

// One library file per package; the folder doubles as the name, and "ZuvaGames" is handled as the
// engine's own package in the tests below.
datafile::ExtnPackage Package(const char* folder, const char* library, std::vector<std::optional<datafile::ExtnFunction>> fs,
                              const char* init = "", const char* final = "") {
  datafile::ExtnFile file;
  file.fileName = library;
  file.initFunction = init;
  file.finalFunction = final;
  file.functions = std::move(fs);
  datafile::ExtnPackage p;
  p.folder = folder;
  p.name = folder;
  p.files = {file};
  return p;
}

// A global so the capture-less lambda given to the fake game can count the script's runs.
int g_scriptRuns = 0;

class ExtensionPackages : public Extension {
 protected:
  // The script, header, scripts chunk and extension chunk go into one data file, which is then
  // loaded; Script_Prepare runs before Extension_Prepare.
  void Load(const datafile::ExtnChunk& chunk) {
    game_.Script("kql_Script_both", [](CInstance*, CInstance*, QZRValue& r, int, QZRValue**) -> QZRValue& {
      ++g_scriptRuns;
      return r;
    });
    datafile::Writer w;
    WriteHeader(w, datafile::Gen8Header{});
    WriteScripts(w, {datafile::ScriptEntry{"kql_Script_both", 0}});
    WriteExtensions(w, chunk);
    ASSERT_TRUE(loaded_.Load(w.Finish(), &game_));
    ASSERT_TRUE(Script_Prepare());
    ASSERT_TRUE(Extension_Prepare());
  }
  void TearDown() override {
    // Rebinds with nothing loaded so the next test starts without this test's package bindings;
    // the slots themselves stay in the process-wide table.
    Extension_Init();
    Extension_Prepare();
    Extension::TearDown();
  }
  static double CallId(int id, std::vector<RValue> args) {
    // Starts at -1 so a call to an unbound id, which leaves the result alone, is visible as -1.
    RValue result = Num(-1);
    Extension_Call_DLL_Function(nullptr, nullptr, id, static_cast<int>(args.size()), args.data(), &result);
    double d = result.val;
    FREE_RValue(&result);
    for (RValue& a : args) FREE_RValue(&a);
    return d;
  }
  FakeGame game_;
  LoadedData loaded_;
};

TEST_F(ExtensionPackages, NoPackagesBindNothing) {
  Load({});
  // With an empty chunk nothing is bound: the call answers false and the result keeps its 7.
  EXPECT_EQ(0, Extension_MaxFunction());
  EXPECT_EQ(-1, Extension_Function_GetKind(0));
  RValue result = Num(7);
  EXPECT_FALSE(Extension_Call_DLL_Function(nullptr, nullptr, 0, 0, nullptr, &result));
  EXPECT_EQ(7, result.val);
}

TEST_F(ExtensionPackages, BindingCallsByIdAndTheRunnerInterface) {
  datafile::ExtnChunk chunk;
  chunk.packages = {
      Package("Pkg", kLib,
              {Fn("ext_add2", 3, "add2", {2, 2}), Fn("ext_greet", 1, "greet", {1}, 12, 1), Fn("ext_half", 4, "half", {2}, 1)}),
      Package("ZuvaGames", kLib, {Fn("engine_add2", 40, "add2", {2, 2})}),
      Package("Gone", "gone.dll", {Fn("gone_add2", 5, "add2", {2, 2})}),
      std::nullopt,
  };
  {
    ReleaseCapture console;
    Load(chunk);
    EXPECT_NE(std::string::npos, console.text.find("error trying to load "));
  }
  // The engine's package leaves maxfunction to the others and stays unbound.
  EXPECT_EQ(5, Extension_MaxFunction());
  // Five is the highest id outside the engine's package (Gone's id 5); the engine's id 40 neither
  // counts nor binds, and id 2 was never given.
  EXPECT_EQ(-1, Extension_Function_GetKind(40));
  EXPECT_EQ(-1, Extension_Function_GetKind(2));

  // Compiled code calls 500000 + id.
  QZRValue a(2.0), b(3.0), r;
  QZRValue* args[] = {&a, &b};
  int id = -1;
  ASSERT_TRUE(Code_Function_Find("ext_add2", &id));
  // Extension function ids are offset by 500000, so id 3 is found as 500003.
  EXPECT_EQ(500003, id);
  EXPECT_EQ(5.0, QZKQL_CallExtensionFunction(nullptr, nullptr, r, 2, id, args).val);

  // A text result and a text argument from the types; the convention from the kind.
  int slot = Extension_Function_GetSlot(1);
  // ext_greet has return type 1 and argument type 1, so both its result and its first argument are
  // text.
  ASSERT_GE(slot, 0);
  EXPECT_EQ(1, DLL_GetFunc(slot)->m_resultIsString);
  EXPECT_EQ(1, DLL_GetFunc(slot)->m_argIsString[0]);
  slot = Extension_Function_GetSlot(4);
  ASSERT_GE(slot, 0);
  EXPECT_EQ(1, DLL_GetFunc(slot)->m_callKind);
  // ext_half has kind 1, stored as call kind 1; 7 gives 3.5.
  EXPECT_EQ(3.5, CallId(4, {Num(7)}));

  // A missing library: bound, no slot, calls answer real 0 without an error.
  EXPECT_EQ(0, Extension_Function_GetKind(5));
  // Gone's library is missing: id 5 is bound with kind 0 but no slot, and calling it gives real 0
  // with no error.
  EXPECT_EQ(-1, Extension_Function_GetSlot(5));
  {
    Errors errors;
    EXPECT_EQ(0, CallId(5, {Num(2), Num(3)}));
    EXPECT_FALSE(errors.Any());
  }
  EXPECT_EQ(-1, CallId(40, {Num(2), Num(3)}));  // not bound: result untouched

  // The library got the runner interface once per file that names it.
  int initSlot = DLL_Define(kLib, "add2", 0, 2, nullptr, false);
  // 712 bytes are 89 eight-byte entries, the count the loop walks; every entry is filled except
  // index 31.
  EXPECT_EQ(712u, *Symbol<size_t>(initSlot, "g_initSize"));
  const auto* table = Symbol<QZRunnerInterface>(initSlot, "g_initTable");
  const void* const* slots = reinterpret_cast<const void* const*>(table);
  for (int i = 0; i < 89; ++i) {
    if (i == 31) {
      EXPECT_EQ(nullptr, slots[i]);
    } else {
      EXPECT_NE(nullptr, slots[i]) << "slot " << i;
    }
  }
  // These entries point at the runner's own globals and its own QZGetReal, not at copies.
  EXPECT_EQ(&g_LiveConnection, table->liveConnection);
  EXPECT_EQ(&g_HTTP_ID, table->httpId);
  EXPECT_EQ(reinterpret_cast<void*>(table->QZGetReal), reinterpret_cast<void*>(&QZGetReal));
}

TEST_F(ExtensionPackages, InitialisationAndFinalisationWalks) {
  datafile::ExtnChunk chunk;
  chunk.packages = {
      Package("Pkg", kLib, {Fn("ext_init", 0, "ext_init"), Fn("both", 1, "ext_init"), Fn("ext_final", 2, "ext_final")},
              "ext_init", "ext_final"),
      Package("Skip", kLib, {}, "", ""),
      Package("ZuvaGames", kLib, {Fn("engine_final", 7, "ext_final")}, "both", "engine_final"),
  };
  Load(chunk);
  int slot = Extension_Function_GetSlot(0);
  ASSERT_GE(slot, 0);
  int* walks = Symbol<int>(slot, "g_walkCalls");
  // g_walkCalls[0] counts ext_init runs and [1] counts ext_final runs; the baselines come from
  // earlier tests that share the loaded library.
  const int inits = walks[0], finals = walks[1], scripts = g_scriptRuns;

  // The engine's "both" is a script and a package function name: the script runs.
  EXPECT_TRUE(Extension_Initialize());
  // Only Pkg's ext_init adds to the count; the engine package's "both" runs the script and not the
  // package function that is also named "both" (that one would call ext_init again).
  EXPECT_EQ(inits + 1, walks[0]);
  EXPECT_EQ(scripts + 1, g_scriptRuns);
  // The engine's finalisation function is found but not bound: skipped without an error.
  {
    Errors errors;
    // Pkg's ext_final runs once; "Skip" names no functions and adds nothing.
    EXPECT_TRUE(Extension_Finalize());
    EXPECT_FALSE(errors.Any());
  }
  EXPECT_EQ(finals + 1, walks[1]);
}

TEST_F(ExtensionPackages, AMissingInitialisationFunctionStopsTheWalk) {
  datafile::ExtnChunk chunk;
  chunk.packages = {Package("Pkg", kLib, {Fn("ext_init", 0, "ext_init")}, "nowhere", "nowhere_final"),
                    Package("Later", kLib, {}, "ext_init", "")};
  Load(chunk);
  int* walks = Symbol<int>(Extension_Function_GetSlot(0), "g_walkCalls");
  const int inits = walks[0];
  Errors errors;
  // The walk stops at the first init function it cannot locate, reports it and answers false, so
  // "Later" never gets to run ext_init.
  EXPECT_FALSE(Extension_Initialize());
  EXPECT_TRUE(errors.Reported("Could not locate initialization function nowhere"));
  EXPECT_EQ(inits, walks[0]);  // the later package's function did not run
  errors.Clear();
  // Finalisation reports its own missing function in the same way and answers false.
  EXPECT_FALSE(Extension_Finalize());
  EXPECT_TRUE(errors.Reported("Could not locate finalization function nowhere_final"));
}

}  // namespace

namespace {

class ExternalBuiltins : public Extension {
 protected:
  static void SetUpTestSuite() {
    MemoryManager::Init();
    int id;
    // Registers the misc built-ins only when external_define is missing, since the table is
    // process-wide and another suite may already have filled it.
    if (!Code_Function_Find("external_define", &id)) InitMiscFunctions();
  }
};

TEST_F(ExternalBuiltins, DefineCallAndFreeFromScripts) {
  using builtin_call::Call;
  using builtin_call::CallNum;
  // (library, function, call type, result type, argument count, argument types...)
  double id = CallNum("external_define", {Str(kLib), Str("add2"), Num(0), Num(0), Num(2), Num(0), Num(0)});
  // Seven arguments: five fixed values, then one type for each of the two declared arguments.
  ASSERT_GE(id, 0);
  EXPECT_EQ(5, CallNum("external_call", {Num(id), Num(2), Num(3)}));
  // Result type 1 and one argument of type 1 define greet with text in and text out.
  RValue text = Call("external_call",
                     {Num(CallNum("external_define", {Str(kLib), Str("greet"), Num(0), Num(1), Num(1), Num(1)})), Str("x")});
  EXPECT_STREQ("hello x", RValue_GetText(&text));
  FREE_RValue(&text);

  Errors errors;
  // Only six arguments while the count says two: the error is reported and -1 returned.
  EXPECT_EQ(-1, CallNum("external_define", {Str(kLib), Str("add2"), Num(0), Num(0), Num(2), Num(0)}));
  EXPECT_TRUE(errors.Reported("Wrong number of arguments to external_define()"));
  {
    ReleaseCapture console;
    EXPECT_EQ(-1, CallNum("external_define", {Str("absent.dll"), Str("add2"), Num(0), Num(0), Num(2), Num(0), Num(0)}));
    EXPECT_TRUE(errors.Reported("Error defining an external function."));
  }
  // Closing by name leaves the id defined, but calls to it now answer 0.
  Call("external_free", {Str(kLib)});
  EXPECT_EQ(0, CallNum("external_call", {Num(id), Num(2), Num(3)}));
}

TEST_F(ExtensionPackages, AFailedInitialisationStartsNoRoom) {
  datafile::ExtnChunk chunk;
  chunk.packages = {Package("Pkg", kLib, {}, "nowhere", "")};
  Load(chunk);
  ShellStartupHooks saved = g_ShellStartupHooks;
  // Startup then runs the real extension initialisation, which fails on "nowhere".
  g_ShellStartupHooks.extensionInitialize = Extension_Initialize;
  New_Room = ROOM_NONE;
  Errors errors;
  StartGame();
  // The hooks are put back before any expectation, so the other tests get the original hooks
  // whatever is reported here.
  g_ShellStartupHooks = saved;
  EXPECT_TRUE(errors.Reported("Could not locate initialization function nowhere"));
  EXPECT_EQ(ROOM_NONE, New_Room);  // no room was chosen, entered or ended
  EXPECT_FALSE(g_GameStarted);
}

}  // namespace
