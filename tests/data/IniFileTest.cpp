// INI files: the reader's rules, lookups and changes, the writer's order and quoting, and the
// ini_* built-ins over the current file.
#include "core/MemoryManager.h"
#include "core/QZKQLException.h"
#include "data/FileAreaFixture.h"
#include "data/Function_Ini.h"
#include "data/IniFile.h"

namespace {

class IniFileTest : public FileAreaTest {
 protected:
  void TearDown() override {
    MemoryManager::Free(QZKQL_ini_close());
    FileAreaTest::TearDown();
  }
  static std::string Written(IniFile& ini) {
    char* text = ini.WriteIniFile();
    std::string s = text;
    MemoryManager::Free(text);
    return s;
  }
  static CallResult Ini(void (*handler)(RValue&, CInstance*, CInstance*, int, RValue*), std::initializer_list<Val> args) {
    CallResult r;
    std::vector<RValue> argv;
    for (const Val& a : args) argv.push_back(a.v);
    try {
      handler(r.result.v, nullptr, nullptr, static_cast<int>(argv.size()), argv.data());
    } catch (const QZKQLException&) {
      r.error = Error_LastMessage();
    }
    return r;
  }
};

TEST_F(IniFileTest, ReaderRules) {
  struct Case {
    const char* text;
    const char* section;
    const char* key;
    const char* value;  // null: the key is absent
  };
  const Case cases[] = {
      {"k=1\n[s]\nk=2\n", "s", "k", "2"},                             // keys before any header are ignored
      {"[s]\n; note\nk=v\n", "s", "k", "v"},                          // a key right after a comment line
      {"[s]\nk = v   ; note\n", "s", "k", "v"},                       // unquoted: spaces and comment cut
      {"[s]\nk=\"a;b\" tail\n", "s", "k", "a;b"},                     // quoted keeps the semicolon
      {"[s]\nk='it\"s'\n", "s", "k", "it\"s"},                        // single quotes
      {"[s]\nk=   \nj=1\n", "s", "k", nullptr},                       // value on a later line: dropped
      {"[s]\nk=#c\nj=1\n", "s", "k", nullptr},                        // followed by a comment: dropped
      {"[s]\nk=   \nj=1\n", "s", "j", "1"},
      {"[s]\nfirst\nx=1\n", "s", "first\nx", "1"},                    // a line without "=" joins the next
      {"[s]\nk=", "s", "k", ""},                                      // "=" as the last byte
      {"\xEF\xBB\xBF[s]\nk=1", "s", "k", "1"},                        // byte-order mark skipped
      {"[s]\nk=1\n[t]\nk=2\n[s]\nk=3\n", "s", "k", "3"},              // the later duplicate section wins
      {"no header at all\nk=1", "s", "k", nullptr},
  };
  for (const Case& c : cases) {
    IniFile ini;
    ini.SetText(c.text);
    const char* got = ini.ReadString(c.section, c.key, nullptr);
    if (c.value == nullptr) EXPECT_EQ(got, nullptr) << c.text;
    else EXPECT_STREQ(got, c.value) << c.text;
  }
}

TEST_F(IniFileTest, WritingReversesOrderAndQuotesValues) {
  IniFile ini;
  ini.SetText("[a]\nk1=1\nk2=two\n[b]\nk3=\"x\"\n");
  EXPECT_EQ(Written(ini), "[b]\r\nk3=\"x\"\r\n[a]\r\nk2=\"two\"\r\nk1=\"1\"\r\n");
  // A value holding a double quote goes in single quotes and reads back whole.
  ini.SetKey("a", "q", "say \"hi\"");
  ini.SetKey("c", "new", nullptr);
  const std::string text = Written(ini);
  EXPECT_EQ(text.substr(0, 13), "[c]\r\nnew=\"\"\r\n");
  IniFile again;
  again.SetText(text.c_str());
  EXPECT_STREQ(again.ReadString("a", "q", nullptr), "say \"hi\"");
  EXPECT_TRUE(again.DeleteSection("b"));
  EXPECT_FALSE(again.DeleteKey("a", "missing"));
  EXPECT_TRUE(again.DeleteKey("a", "k1"));
  EXPECT_EQ(again.GetKey("a", "k1"), nullptr);
  // A key set to the value it already holds, passed as the stored text itself, keeps it.
  again.SetKey("a", "k2", again.ReadString("a", "k2", nullptr));
  EXPECT_STREQ(again.ReadString("a", "k2", nullptr), "two");
}

TEST_F(IniFileTest, ChangesAreWrittenOnCloseOrFlush) {
  QZKQL_ini_open("conf/settings.ini");
  QZKQL_ini_write_real("audio", "volume", 1.5);
  EXPECT_FALSE(Exists(SavePath("conf/settings.ini")));
  Ini(F_IniWriteString, {"SYSTEM_COMMAND", "INI_FILE_FLUSH", "NOW"});
  EXPECT_EQ(ReadBytes(SavePath("conf/settings.ini")), "[audio]\r\nvolume=\"1.500000\"\r\n");
  EXPECT_EQ(QZKQL_ini_read_real("audio", "volume", 0), 1.5);
  Ini(F_IniWriteString, {"audio", "music", 3});
  Val closed = Ini(F_IniClose, {}).result;
  EXPECT_EQ(closed.Text(), "[audio]\r\nmusic=\"3\"\r\nvolume=\"1.500000\"\r\n");
  EXPECT_EQ(ReadBytes(SavePath("conf/settings.ini")), closed.Text());

  // The save area is read before the bundle; a game that ends with changes writes them.
  WriteBytes(BundlePath("b.ini"), "[s]\nk=bundle\n");
  Ini(F_IniOpen, {"b.ini"});
  EXPECT_EQ(Ini(F_IniReadString, {"s", "k", "none"}).result.Text(), "bundle");
  EXPECT_EQ(Ini(F_IniReadString, {"s", "missing", 7}).result.Text(), "7");
  Ini(F_IniKeyDelete, {"s", "k"});
  Ini_CloseAtGameEnd();
  EXPECT_EQ(ReadBytes(SavePath("b.ini")), "[s]\r\n");
  EXPECT_EQ(ReadBytes(BundlePath("b.ini")), "[s]\nk=bundle\n");
}

TEST_F(IniFileTest, BuiltInsWithoutAnOpenFileReport) {
  struct Case {
    void (*handler)(RValue&, CInstance*, CInstance*, int, RValue*);
    std::initializer_list<Val> args;
    const char* error;
  };
  const Case cases[] = {
      {F_IniReadString, {"s", "k", ""}, "Trying to read from undefined INI file"},
      {F_IniKeyExists, {"s", "k"}, "Trying to read from undefined INI file"},
      {F_IniWriteReal, {"s", "k", 1}, "Trying to write to undefined INI file"},
      {F_IniSectionDelete, {"s"}, "Trying to change undefined INI file"},
  };
  for (const Case& c : cases) EXPECT_EQ(Ini(c.handler, c.args).error, c.error);
  g_fSuppressErrors = true;
  EXPECT_EQ(Ini(F_IniReadReal, {"s", "k", 4}).result.Num(), 4.0);
  g_fSuppressErrors = false;
  // Closing with nothing open gives a string without text; a string-made file is never written.
  Val closed = Ini(F_IniClose, {}).result;
  EXPECT_EQ(closed.Kind(), VALUE_STRING);
  EXPECT_EQ(RValue_GetText(&closed.v), nullptr);
  Ini(F_IniOpenFromString, {"[s]\nk=1\n"});
  EXPECT_EQ(Ini(F_IniKeyExists, {"s", "k"}).result.Num(), 1.0);
  EXPECT_EQ(Ini(F_IniSectionExists, {"t"}).result.Num(), 0.0);
  Ini(F_IniWriteString, {"s", "k", "2"});
  EXPECT_EQ(Ini(F_IniClose, {}).result.Text(), "[s]\r\nk=\"2\"\r\n");
}

}  // namespace
