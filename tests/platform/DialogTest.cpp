// The asynchronous dialogs through their built-ins, the panels' buttons and the step's asynchronous
// stage raising the dialog event on an instance: one dialog on screen at a time in request order,
// the answer maps of every kind, the deprecated built-ins, a native box's answer reaching its
// panel, and the family's registration order.
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "core/Function.h"
#include "core/RuntimeMode.h"
#include "data/AsyncRequest.h"
#include "data/DS_Map.h"
#include "data/DS_Helpers.h"
#include "data/DS_Tables.h"
#include "platform/DialogOverlay.h"
#include "platform/DialogPanels.h"
#include "platform/DialogQueue.h"
#include "platform/Dialogs.h"
#include "platform/Events.h"
#include "platform/Function_Interaction.h"
#include "run/StepInput.h"
#include "support/BuiltinCall.h"
#include "support/InstanceFixture.h"

namespace {

using builtin_call::Call;
using builtin_call::CallNum;
using builtin_call::Num;
using builtin_call::Str;

// The entries of a dialog event's map: texts as they are, numbers as "%g".
using Entries = std::map<std::string, std::string>;
std::vector<Entries> g_Events;

void Record(CInstance*, CInstance*) {
  Entries out;
  if (CDS_Map* map = GetDsMap(g_HTTP_AsyncLoad)) {
    for (MapStore* e = map->FindFirst(); e != nullptr; e = map->FindNext(&e->m_key)) {
      const char* text = RValue_GetText(&e->m_value);
      char number[32];
      std::snprintf(number, sizeof number, "%g", e->m_value.val);
      out[RValue_GetText(&e->m_key)] = text != nullptr ? text : number;
    }
  }
  g_Events.push_back(out);
}

// A native box that records what it was asked to show and answers when told to.
struct FakeBox {
  static inline std::vector<std::string> opened;  // "title|text|button,button"
  static inline int answer = -1;
  static inline int answerOnOpen = -1;  // a box closed as soon as it opens
  static bool Open(const char* title, const char* text, const char* const* buttons, int count) {
    answer = answerOnOpen;
    std::string shown = std::string(title) + "|" + text + "|";
    for (int i = 0; i < count; ++i) shown += std::string(i > 0 ? "," : "") + buttons[i];
    opened.push_back(shown);
    return true;
  }
  static int Take() {
    const int a = answer;
    answer = -1;
    return a;
  }
};

class Dialogs : public InstanceFixture {
 protected:
  void SetUp() override {
    InstanceFixture::SetUp();
    m_savedVesk = g_isVesk;
    g_isVesk = false;  // '#' in a shown text is a line break
    int id = -1;
    if (!Code_Function_Find("ds_map_create", &id)) InitDataStructuresFunctions();
    if (!Code_Function_Find("show_message_async", &id)) InitInteractionFunctions();
    const int catcher = AddObject("catcher");
    AddEvent(catcher, ev_other, 63, Record);
    Link();
    Add(catcher);
    g_Events.clear();
  }
  void TearDown() override {
    HttpRequest_FreeAll();
    // Whatever a test left up goes down without an answer.
    g_idDialog = -1;
    messagePanel.pressExit();
    questionPanel.hide();
    loginPanel.pressCancel();
    errorWindow.okClicked();
    g_DialogBox = m_savedBox;
    g_isVesk = m_savedVesk;
    FreeAllDataStructures();
    InstanceFixture::TearDown();
  }

  static int Id(const char* name, std::vector<RValue> args) { return static_cast<int>(CallNum(name, std::move(args))); }
  // One pass of the step's asynchronous stage; the events it raised.
  static std::vector<Entries> Stage() {
    g_Events.clear();
    HandleAsyncEvents();
    return g_Events;
  }
  // A stage pass that must raise exactly one event; its entries.
  static Entries OneEvent() {
    std::vector<Entries> events = Stage();
    EXPECT_EQ(1u, events.size());
    return events.empty() ? Entries{} : events[0];
  }
  static Entries WithId(Entries entries, int id) {
    entries["id"] = std::to_string(id);
    return entries;
  }

  DialogBoxBackend m_savedBox = g_DialogBox;
  bool m_savedVesk = false;
};

TEST_F(Dialogs, MessagesShowOneAtATimeAndAnswerInRequestOrder) {
  const int first = Id("show_message_async", {Str("first#line")});
  const int second = Id("show_message_async", {Num(2.5)});
  EXPECT_EQ(second, first + 1);
  // The first is up at once; the second waits for it.
  EXPECT_TRUE(errorWindow.visible());
  EXPECT_EQ("first\nline", errorWindow.text());
  EXPECT_EQ(first, g_idDialog);
  EXPECT_TRUE(Stage().empty());

  errorWindow.okClicked();
  EXPECT_EQ(-1, g_idDialog);
  EXPECT_EQ(WithId({{"status", "1"}}, first), OneEvent());
  EXPECT_EQ("2.50", errorWindow.text());
  EXPECT_EQ(second, g_idDialog);

  errorWindow.okClicked();
  EXPECT_EQ(WithId({{"status", "1"}}, second), OneEvent());
  EXPECT_TRUE(g_pFirstDialog == nullptr);
  EXPECT_TRUE(g_pHttpHead == nullptr);
}

TEST_F(Dialogs, TextInputAnswersGiveTheTextItsNumberAndAStatusForNonEmptyText) {
  const struct {
    const char* field;
    bool ok;
    Entries expected;  // without "id"
  } cases[] = {
      {"12abc", true, {{"result", "12abc"}, {"value", "12"}, {"status", "1"}}},
      {"abc", true, {{"result", "abc"}, {"value", "0"}, {"status", "1"}}},
      {"-2.5e1", true, {{"result", "-2.5e1"}, {"value", "-25"}, {"status", "1"}}},
      {"", true, {{"result", ""}, {"value", "0"}, {"status", "0"}}},
      {"typed", false, {{"result", ""}, {"value", "0"}, {"status", "0"}}},
  };
  for (const auto& c : cases) {
    const int id = Id("get_integer_async", {Str("How#many?"), Num(7)});
    EXPECT_TRUE(messagePanel.visible());
    EXPECT_EQ("How\nmany?", messagePanel.label());
    EXPECT_EQ("7", messagePanel.message());
    messagePanel.mySetMessage(c.field);
    c.ok ? messagePanel.pressOk() : messagePanel.pressExit();
    EXPECT_FALSE(messagePanel.visible());
    EXPECT_EQ(WithId(c.expected, id), OneEvent()) << c.field;
  }
  // A default that is not integral shows with two decimals; the prompt keeps a number's text.
  Id("get_string_async", {Num(3), Num(0.127)});
  EXPECT_EQ("3", messagePanel.label());
  EXPECT_EQ("0.13", messagePanel.message());
}

TEST_F(Dialogs, QuestionAnswersAreOneForYesAndZeroForNo) {
  for (bool yes : {true, false}) {
    const int id = Id("show_question_async", {Str("Sure?")});
    EXPECT_TRUE(questionPanel.visible());
    EXPECT_EQ("Sure?", questionPanel.label());
    yes ? questionPanel.pressOk() : questionPanel.pressNo();
    const std::string bit = yes ? "1" : "0";
    EXPECT_EQ(WithId({{"result", bit}, {"value", bit}, {"status", bit}}, id), OneEvent());
  }
}

TEST_F(Dialogs, LoginAnswersCutTheUserNameAtItsOwnLength) {
  const struct {
    const char* user;
    const char* password;
    bool ok;
    Entries expected;  // without "id"
  } cases[] = {
      // The separator is the one after the user name, not the first '#'.
      {"al#ice", "p#w", true, {{"username", "al#ice"}, {"password", "p#w"}, {"status", "7"}}},
      {"bob", "", true, {{"username", "bob"}, {"password", ""}, {"status", "4"}}},
      {"", "secret", true, {{"username", ""}, {"password", "secret"}, {"status", "0"}}},
      {"carol", "pw", false, {{"username", ""}, {"password", ""}, {"status", "0"}}},
  };
  for (const auto& c : cases) {
    const int id = Id("get_login_async", {Str("default"), Str("")});
    EXPECT_TRUE(loginPanel.visible());
    EXPECT_EQ("default", loginPanel.username());
    loginPanel.setUsername(c.user);
    loginPanel.setPassword(c.password);
    c.ok ? loginPanel.pressOK() : loginPanel.pressCancel();
    EXPECT_FALSE(loginPanel.visible());
    EXPECT_EQ(WithId(c.expected, id), OneEvent()) << c.user;
  }
}

TEST_F(Dialogs, OnlyThePanelOnScreenAnswersAndAMessageWithoutARequestReportsNothing) {
  const int message = Id("show_message_async", {Str("hello")});
  const int login = Id("get_login_async", {Str("u"), Str("p")});
  EXPECT_FALSE(loginPanel.visible());
  // Panels that are not up have no button to press.
  loginPanel.pressOK();
  messagePanel.pressOk();
  questionPanel.pressNo();
  EXPECT_TRUE(Stage().empty());
  EXPECT_EQ(message, g_idDialog);

  errorWindow.okClicked();
  EXPECT_EQ(std::to_string(message), OneEvent()["id"]);
  EXPECT_TRUE(loginPanel.visible());
  EXPECT_EQ(login, g_idDialog);
  loginPanel.pressCancel();
  EXPECT_EQ(std::to_string(login), OneEvent()["id"]);

  // The window shown with no request closes on OK and reports nothing.
  showMessage("caption", "plain", -1);
  EXPECT_EQ("caption", errorWindow.title());
  errorWindow.okClicked();
  EXPECT_FALSE(errorWindow.visible());
  EXPECT_TRUE(Stage().empty());
}

TEST_F(Dialogs, DeprecatedBuiltInsNameTheirReplacementInAnAsynchronousMessage) {
  const char* pairs[][2] = {
      {"show_question", "show_question_async"},
      {"get_integer", "get_integer_async"},
      {"get_string", "get_string_async"},
  };
  for (const auto& p : pairs) {
    std::vector<RValue> args{Str("ask")};
    if (std::string(p[0]) != "show_question") args.push_back(Num(1));
    EXPECT_EQ(0.0, CallNum(p[0], std::move(args)));
    EXPECT_EQ(std::string("'") + p[0] + "' has been deprecated on this platform.\nPlease use '" + p[1] + "' instead.",
              errorWindow.text());
    errorWindow.okClicked();
    EXPECT_EQ("1", OneEvent()["status"]) << p[0];
  }
}

TEST_F(Dialogs, ANativeBoxAnswerReachesItsPanelInTheAsynchronousStage) {
  g_DialogBox = {FakeBox::Open, FakeBox::Take};
  FakeBox::opened.clear();
  const int question = Id("show_question_async", {Str("Quit?")});
  const int message = Id("show_message_async", {Str("Bye")});
  ASSERT_EQ(1u, FakeBox::opened.size());
  EXPECT_EQ("Quit?|Yes,No", FakeBox::opened[0].substr(FakeBox::opened[0].find('|') + 1));
  EXPECT_TRUE(Stage().empty());

  FakeBox::answer = 1;  // No
  EXPECT_EQ(WithId({{"result", "0"}, {"value", "0"}, {"status", "0"}}, question), OneEvent());
  ASSERT_EQ(2u, FakeBox::opened.size());
  EXPECT_EQ("|Bye|OK", FakeBox::opened[1].substr(FakeBox::opened[1].find('|')));

  FakeBox::answer = 0;
  EXPECT_EQ(WithId({{"status", "1"}}, message), OneEvent());
}

TEST_F(Dialogs, GameEndDropsQueuedDialogsAndALateAnswerIsIgnored) {
  Id("show_message_async", {Str("one")});
  Id("show_message_async", {Str("two")});
  HttpRequest_FreeAll();
  EXPECT_TRUE(g_pFirstDialog == nullptr);
  errorWindow.okClicked();
  EXPECT_TRUE(Stage().empty());
  // The queue starts again with the next request.
  const int next = Id("show_message_async", {Str("three")});
  EXPECT_EQ(next, g_idDialog);
  EXPECT_EQ("three", errorWindow.text());
}

TEST_F(Dialogs, BlockingDialogsWaitOnlyForANativeBox) {
  char* out = nullptr;
  EXPECT_TRUE(InputQuery::Input("c", "prompt", "default", out));
  EXPECT_STREQ("default", out);
  MemoryManager::Free(out);
  // Offscreen nothing could answer: no, at once, with the panel down.
  EXPECT_FALSE(InputQuery::Question("c", "Sure?"));
  EXPECT_FALSE(QuestionQueryVisible());

  g_DialogBox = {FakeBox::Open, FakeBox::Take};
  FakeBox::answerOnOpen = 0;
  EXPECT_TRUE(InputQuery::Question("c", "Sure?"));
  FakeBox::answerOnOpen = -1;
  EXPECT_FALSE(QuestionQueryVisible());
  EXPECT_TRUE(Stage().empty());
}

// Keys, typed text and clicks as the window delivers them, into the panel drawn on screen.
bool Key(int control) { return DialogOverlay_HandleEvent({ShellEventType::KeyDown, 0, 0, control}, 640, 480); }
bool Type(const char32_t* text) {
  bool taken = true;
  for (; *text != 0; ++text)
    taken = DialogOverlay_HandleEvent({ShellEventType::Text, static_cast<int>(*text), 0, 0}, 640, 480) && taken;
  return taken;
}
bool Click(const DialogOverlayRect& r) {
  return DialogOverlay_HandleEvent({ShellEventType::MouseDown, 1, r.x + r.w / 2, r.y + r.h / 2}, 640, 480);
}

TEST_F(Dialogs, TheTextPanelOnScreenTakesTypingAndAnswersOnReturnOrEscape) {
  const int id = Id("get_string_async", {Str("Name?"), Str("ab")});
  EXPECT_TRUE(Type(U"c"));
  EXPECT_TRUE(Key(127));
  EXPECT_TRUE(Key(127));
  EXPECT_TRUE(Type(U"\u00e9\u20acx\n"));  // a line feed is not text for the field
  EXPECT_EQ("a\xC3\xA9\xE2\x82\xACx", messagePanel.message());
  EXPECT_TRUE(Key(127));
  EXPECT_TRUE(Key(127));  // the euro sign goes whole, all three bytes
  EXPECT_EQ("a\xC3\xA9", messagePanel.message());
  // Pointer movement still reaches the game; a key release does not.
  EXPECT_FALSE(DialogOverlay_HandleEvent({ShellEventType::MouseMove, 5, 5, 0}, 640, 480));
  EXPECT_TRUE(DialogOverlay_HandleEvent({ShellEventType::KeyUp, 65, 0, 0}, 640, 480));
  EXPECT_TRUE(Key(13));
  EXPECT_FALSE(messagePanel.visible());
  EXPECT_EQ(WithId({{"result", "a\xC3\xA9"}, {"value", "0"}, {"status", "1"}}, id), OneEvent());
  // With nothing up, the game gets its keys.
  EXPECT_FALSE(Key(13));
  EXPECT_FALSE(Type(U"a"));

  const int cancelled = Id("get_integer_async", {Str("How many?"), Num(3)});
  Type(U"4");
  EXPECT_TRUE(Key(27));
  EXPECT_EQ(WithId({{"result", ""}, {"value", "0"}, {"status", "0"}}, cancelled), OneEvent());
}

TEST_F(Dialogs, TheLoginPanelOnScreenMovesBetweenItsFieldsAndAnswersOnItsButtons) {
  const int id = Id("get_login_async", {Str("al"), Str("")});
  EXPECT_EQ(0, DialogOverlay_Focus());
  Type(U"ice");
  Key(9);
  Type(U"pw");
  EXPECT_EQ("alice", loginPanel.username());
  EXPECT_EQ("pw", loginPanel.password());
  DialogOverlayLayout layout;
  ASSERT_TRUE(DialogOverlay_Layout(640, 480, &layout));
  ASSERT_EQ(2, layout.fieldCount);
  EXPECT_TRUE(Click(layout.fields[0]));
  EXPECT_EQ(0, DialogOverlay_Focus());
  Key(127);
  EXPECT_TRUE(Click(layout.ok));
  EXPECT_EQ(WithId({{"username", "alic"}, {"password", "pw"}, {"status", "5"}}, id), OneEvent());

  // The next panel starts on its first field; its Cancel button answers nothing typed.
  const int next = Id("get_login_async", {Str(""), Str("")});
  EXPECT_EQ(0, DialogOverlay_Focus());
  Type(U"x");
  ASSERT_TRUE(DialogOverlay_Layout(640, 480, &layout));
  EXPECT_TRUE(Click(layout.cancel));
  EXPECT_EQ(WithId({{"username", ""}, {"password", ""}, {"status", "0"}}, next), OneEvent());
}

TEST_F(Dialogs, FamilyRegistersInItsFixedOrder) {
  const struct {
    const char* name;
    int argc;
  } rows[] = {
      {"show_message", 1},          {"show_question", 1},         {"show_message_async", 1},
      {"show_question_async", 1},   {"show_error", 2},            {"show_info", 0},
      {"load_info", 1},             {"highscore_clear", 0},       {"highscore_add", 2},
      {"highscore_value", 1},       {"highscore_name", 1},        {"draw_highscore", 4},
      {"get_integer", 2},           {"get_integer_async", 2},     {"get_string", 2},
      {"get_string_async", 2},      {"get_login_async", 2},       {"get_open_filename", 2},
      {"get_save_filename", 2},     {"get_open_filename_ext", 4}, {"get_save_filename_ext", 4},
      {"keyboard_get_numlock", 0},  {"keyboard_set_numlock", 1},  {"keyboard_key_press", 1},
      {"keyboard_key_release", 1},  {"keyboard_set_map", 2},      {"keyboard_get_map", 1},
      {"keyboard_unset_map", 0},    {"keyboard_check", 1},        {"keyboard_check_pressed", 1},
      {"keyboard_check_released", 1}, {"keyboard_check_direct", 1}, {"mouse_check_button", 1},
      {"mouse_check_button_pressed", 1}, {"mouse_check_button_released", 1}, {"mouse_wheel_up", 0},
      {"mouse_wheel_down", 0},
  };
  int start = -1;
  ASSERT_TRUE(Code_Function_Find("show_message", &start));
  int at = start;
  for (const auto& row : rows) {
    EXPECT_STREQ(row.name, the_functions[at].f_name) << at - start;
    EXPECT_EQ(row.argc, the_functions[at].f_argnumb) << row.name;
    ++at;
  }
  // The virtual keyboard rows come only with the newer runtime, then the clearing rows.
  if (std::string(the_functions[at].f_name) == "keyboard_virtual_show") at += 4;
  for (const char* name : {"keyboard_clear", "mouse_clear", "io_clear", "device_mouse_dbclick_enable",
                           "browser_input_capture"})
    EXPECT_STREQ(name, the_functions[at++].f_name);
}

}  // namespace
