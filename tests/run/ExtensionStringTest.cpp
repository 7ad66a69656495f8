// extension_get_string: an extension's option from the options file's section named after it.
#include <gtest/gtest.h>

#include <string>

#include "data/IniFile.h"
#include "run/DataFile.h"
#include "run/Function_Misc.h"
#include "support/BuiltinCall.h"

namespace {

using builtin_call::Call;
using builtin_call::Errors;
using builtin_call::Str;

// Also expected when no options file is loaded and when the section's name differs only in case.
constexpr const char* kNotFound = "extension_get_string() - Extension not found, extension name not listed with options";
constexpr const char* kNoOption = "extension_get_string() - Option name not found, option name not listed with options";

// The result's text and the error reported, if any.
struct Answer {
  std::string text;
  std::string error;
};

// Registers the misc built-ins only when extension_get_string is not yet in the table, so repeated
// calls do not register them again; the Errors object collects what the call reports, and the last
// message is read only when one was reported.
Answer Ask(std::vector<RValue> args) {
  int id = -1;
  if (!Code_Function_Find("extension_get_string", &id)) InitMiscFunctions();
  Errors errors;
  RValue r = Call("extension_get_string", std::move(args));
  Answer a;
  EXPECT_EQ(VALUE_STRING, r.kind & MASK_KIND_RVALUE) << "the result is a string, also after an error";
  if ((r.kind & MASK_KIND_RVALUE) == VALUE_STRING) a.text = r.pRefString->get();
  if (errors.Any()) a.error = Error_LastMessage();
  // The text has been copied out, so the result can be freed before returning.
  FREE_RValue(&r);
  return a;
}

}  // namespace

TEST(ExtensionString, OptionsComeFromTheExtensionsSection) {
  // The global options file is restored at the end, so other tests keep theirs.
  IniFile* saved = g_pGameINI;
  IniFile options;
  options.SetText("[Mac]\nDisplayName=Probe\n[Store]\nkey=abc 123\nempty=\"\"\n");
  options.ReadIniFile();
  g_pGameINI = &options;
  struct Case {
    const char* extension;
    const char* option;
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"Store", "key", "abc 123", ""},
      {"Store", "absent", "<none>", ""},
      {"Store", "empty", "", kNoOption},
      {"Shop", "key", "", kNotFound},
      {"store", "key", "", kNotFound},  // the section's name matches exactly
  };
  for (const Case& c : cases) {
    Answer a = Ask({Str(c.extension), Str(c.option)});
    EXPECT_EQ(c.text, a.text) << c.extension << "." << c.option;
    EXPECT_EQ(c.error, a.error) << c.extension << "." << c.option;
  }
  EXPECT_EQ("extension_get_string() - should be passed two parameters", Ask({Str("Store")}).error);

  // With no options file at all, every lookup reports the extension as not found.
  g_pGameINI = nullptr;
  EXPECT_EQ(kNotFound, Ask({Str("Store"), Str("key")}).error) << "no options file";
  g_pGameINI = saved;
}
