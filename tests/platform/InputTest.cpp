// Keyboard and mouse input end to end in process: SDL events pushed into the real queue, taken by
// the shell's event pump into the view's capture, then the step's input update and the built-ins
// read through the built-in table.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "core/BuiltinResult.h"
#include "core/Function.h"
#include "core/MemoryManager.h"
#include "core/ValueConversion.h"
#include "data/IniFile.h"
#include "platform/AppDelegate.h"
#include "platform/Events.h"
#include "platform/Function_Interaction.h"
#include "platform/GLContext.h"
#include "platform/Input.h"
#include "platform/InputCapture.h"
#include "platform/VirtualKeys.h"
#include "render/ViewPresent.h"

namespace {

class Input : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    MemoryManager::Init();
    ASSERT_TRUE(Platform_InitVideo());
    ASSERT_TRUE(Platform_CreateGLWindow("input tests", 640, 480, false));
    Platform_GetDrawableSize(&g_DeviceWidth, &g_DeviceHeight);
    int id = -1;
    if (!Code_Function_Find("keyboard_check", &id)) InitInteractionFunctions();
  }
  // Each test starts from an empty queue and cleared key, mouse and text state. The closing Step
  // takes up whatever the view still held, so no edge from an earlier test shows in the next one.
  void SetUp() override {
    ShellEvent e;
    // Events still queued are dropped here, not passed to the delegate.
    while (Platform_PollEvent(&e)) {
    }
    clearKeys();
    g_DoMouseButton = 0;
    IO_Init();
    IO_Clear();
    Step();  // settle the view's leftovers
  }

  // A repeat flag of 1 marks an auto-repeat keydown. HeldKeyGivesOneEdgeAndOneCharacter relies on
  // it to show that repeats add no edge.
  static void Key(SDL_Scancode code, bool down, bool repeat = false) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.scancode = code;
    e.key.repeat = repeat ? 1 : 0;
    SDL_PushEvent(&e);
  }
  static void Text(const char* text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    // snprintf cuts the text to the event's fixed text field and always ends it with a terminator.
    std::snprintf(e.text.text, sizeof e.text.text, "%s", text);
    SDL_PushEvent(&e);
  }
  // The position matters for virtual keys: (20, 20) lies inside the (10, 10)-(60, 60) rectangle
  // that AddVirtualKey builds.
  static void Button(Uint8 button, bool down, int x = 0, int y = 0) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = button;
    e.button.x = x;
    e.button.y = y;
    SDL_PushEvent(&e);
  }
  static void Move(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    SDL_PushEvent(&e);
  }
  static void Wheel(int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = y;
    SDL_PushEvent(&e);
  }
  // One tick's pump and one step's input update.
  void Step() {
    ShellEvent e;
    while (Platform_PollEvent(&e)) delegate_.handleEvent(e);
    updateEvents();
    IO_Start_Step();
  }
  // A built-in called through the table, its result as a number.
  static double Call(const char* name, std::initializer_list<double> args = {}) {
    int id = -1;
    EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
    RValue argv[4]{};
    int n = 0;
    for (double a : args) Result_Real(argv[n++], a);
    RValue result{};
    Result_Real(result, -99.0);
    // The built-in is called with null self and other instances.
    the_functions[id].f_routine(result, nullptr, nullptr, n, argv);
    return REAL_RValue(&result);
  }

  Mac_RunnerAppDelegate delegate_;
};

// SDL's A scancode reads as key 65. With argument 1, keyboard_check_pressed reports that any key
// was pressed. The edge lasts one step, while the held state stays.
TEST_F(Input, KeyPushedBeforeAStepIsPressedInThatStep) {
  Key(SDL_SCANCODE_A, true);
  Step();
  EXPECT_EQ(1.0, Call("keyboard_check_pressed", {65}));
  EXPECT_EQ(1.0, Call("keyboard_check", {65}));
  EXPECT_EQ(1.0, Call("keyboard_check_pressed", {1}));
  Step();
  EXPECT_EQ(0.0, Call("keyboard_check_pressed", {65}));
  EXPECT_EQ(0.0, Call("keyboard_check_pressed", {1}));
  EXPECT_EQ(1.0, Call("keyboard_check", {65}));
  EXPECT_TRUE(QZKQL_keyboard_check(65));
}

// The repeated keydown and its text add neither an edge nor a second character: the text is still
// "a" after two steps.
TEST_F(Input, HeldKeyGivesOneEdgeAndOneCharacter) {
  Key(SDL_SCANCODE_A, true);
  Text("a");
  Key(SDL_SCANCODE_A, true, true);
  Text("a");
  Step();
  EXPECT_EQ(1.0, Call("keyboard_check_pressed", {65}));
  EXPECT_EQ("a", std::string(IO_String_Get()));
  Key(SDL_SCANCODE_A, true, true);
  Text("a");
  Step();
  EXPECT_EQ(0.0, Call("keyboard_check_pressed", {65}));
  EXPECT_EQ("a", std::string(IO_String_Get()));
}

// A press and a release inside one step give both edges, yet the key ends up not down.
TEST_F(Input, PressAndReleaseBetweenStepsArePressedAndReleasedNotDown) {
  Key(SDL_SCANCODE_SPACE, true);
  Key(SDL_SCANCODE_SPACE, false);
  Step();
  EXPECT_EQ(1.0, Call("keyboard_check_pressed", {32}));
  EXPECT_EQ(1.0, Call("keyboard_check_released", {32}));
  EXPECT_EQ(0.0, Call("keyboard_check", {32}));
}

TEST_F(Input, TextRuleOfBackspaceArrowsAndTheFullText) {
  for (const char* c : {"a", "b"}) {
    Key(SDL_SCANCODE_A, true);
    Text(c);
    Key(SDL_SCANCODE_A, false);
  }
  Key(SDL_SCANCODE_BACKSPACE, true);
  Key(SDL_SCANCODE_BACKSPACE, false);
  Step();
  EXPECT_EQ("a", std::string(IO_String_Get()));
  EXPECT_EQ(127, IO_Char_Last_Get());
  Key(SDL_SCANCODE_LEFT, true);
  Step();
  EXPECT_EQ(0, IO_Char_Last_Get());
  EXPECT_EQ("a", std::string(IO_String_Get()));
  EXPECT_EQ(1.0, Call("keyboard_check", {37}));

  // The text is filled to 1023 characters. Typing "z" leaves "yz", so the full text starts over
  // from its last character.
  IO_String_Set((std::string(1022, 'x') + "y").c_str());
  Key(SDL_SCANCODE_Z, true);
  Text("z");
  Step();
  EXPECT_EQ("yz", std::string(IO_String_Get()));
  // A delete on an empty text stores nothing.
  IO_String_Set("");
  appendToIOString(127);
  EXPECT_EQ(0, g_IO_String_Curr);
}

// Left and right shift hold 160 and 161. The generic 16 stays down while either side is down, so
// releasing only the right side does not release 16.
TEST_F(Input, ModifierSidesHoldTheirGenericKey) {
  Key(SDL_SCANCODE_LSHIFT, true);
  Key(SDL_SCANCODE_RSHIFT, true);
  Key(SDL_SCANCODE_RSHIFT, false);
  Step();
  EXPECT_EQ(1.0, Call("keyboard_check", {160}));
  EXPECT_EQ(0.0, Call("keyboard_check", {161}));
  EXPECT_EQ(1.0, Call("keyboard_check", {16}));
  Key(SDL_SCANCODE_LSHIFT, false);
  Step();
  EXPECT_EQ(0.0, Call("keyboard_check", {16}));
  EXPECT_EQ(1.0, Call("keyboard_check_released", {16}));
  // As the test expects, F11 reads as key 128 and left GUI as key 91.
  Key(SDL_SCANCODE_F11, true);
  Key(SDL_SCANCODE_LGUI, true);
  Step();
  EXPECT_EQ(1.0, Call("keyboard_check", {128}));
  EXPECT_EQ(1.0, Call("keyboard_check", {91}));
}

// With nothing held, key 0 reads as true. Out-of-range codes such as 256 and -3 read 0 whether or
// not a key is down.
TEST_F(Input, KeyboardChecksOfNoKeyAnyKeyAndOutOfRange) {
  EXPECT_EQ(1.0, Call("keyboard_check", {0}));
  EXPECT_EQ(0.0, Call("keyboard_check", {1}));
  EXPECT_EQ(0.0, Call("keyboard_check", {256}));
  EXPECT_EQ(0.0, Call("keyboard_check", {-3}));
  Key(SDL_SCANCODE_B, true);
  Step();
  EXPECT_EQ(0.0, Call("keyboard_check", {0}));
  EXPECT_EQ(0.0, Call("keyboard_check", {256}));
}

// With 65 mapped to 66, a real A reads as 66 only. Unsetting the map restores identity.
// IO_Keymap_Get passes codes outside 0 to 255 through unchanged, as -5 and 400 show.
TEST_F(Input, KeyMapAndSimulatedKeys) {
  Call("keyboard_set_map", {65, 66});
  Key(SDL_SCANCODE_A, true);
  Step();
  EXPECT_EQ(1.0, Call("keyboard_check", {66}));
  EXPECT_EQ(0.0, Call("keyboard_check", {65}));
  EXPECT_EQ(66.0, Call("keyboard_get_map", {65}));
  Call("keyboard_unset_map");
  EXPECT_EQ(65.0, Call("keyboard_get_map", {65}));
  EXPECT_EQ(-5, IO_Keymap_Get(-5));
  EXPECT_EQ(400, IO_Keymap_Get(400));

  // A simulated press gives an edge in the next step. Pressing again while held gives no new edge,
  // and the key stays down.
  Call("keyboard_key_press", {70});
  Step();
  EXPECT_EQ(1.0, Call("keyboard_check_pressed", {70}));
  Call("keyboard_key_press", {70});
  Step();
  EXPECT_EQ(0.0, Call("keyboard_check_pressed", {70}));
  EXPECT_EQ(1.0, Call("keyboard_check", {70}));
  // Keys outside 0 to 255 after the map are ignored.
  Call("keyboard_key_press", {300});
  Call("keyboard_set_map", {71, 300});
  Key(SDL_SCANCODE_G, true);
  Step();
  EXPECT_EQ(0.0, Call("keyboard_check", {71}));
  Call("keyboard_unset_map");
}

// With left and middle pressed, the current button is 3, the one pressed last. After middle is
// released, current falls back to 1 and last keeps 3.
TEST_F(Input, MouseButtonsCurrentButtonAndTheWheel) {
  Button(SDL_BUTTON_LEFT, true);
  Button(SDL_BUTTON_MIDDLE, true);
  Step();
  EXPECT_EQ(3, IO_Button_Current_Get(0));
  Button(SDL_BUTTON_MIDDLE, false);
  Step();
  EXPECT_EQ(1, IO_Button_Current_Get(0));
  EXPECT_EQ(3, IO_Button_Last_Get(0));
  EXPECT_EQ(1.0, Call("mouse_check_button_released", {3}));
  EXPECT_EQ(0.0, Call("mouse_check_button_released", {1}));
  EXPECT_EQ(1.0, Call("mouse_check_button", {1}));
  Button(SDL_BUTTON_LEFT, false);

  // An up and a down wheel event in the same step read as up only.
  Wheel(1);
  Wheel(-1);
  Step();
  EXPECT_EQ(1.0, Call("mouse_wheel_up"));
  EXPECT_EQ(0.0, Call("mouse_wheel_down"));

  // With no button held, button 0 reads true. With X2 held, -1 reads true and 0 reads false.
  EXPECT_EQ(1.0, Call("mouse_check_button", {0}));
  Button(SDL_BUTTON_X2, true);
  Step();
  EXPECT_EQ(1.0, Call("mouse_check_button", {-1}));
  EXPECT_EQ(0.0, Call("mouse_check_button", {0}));
  RValue r{};
  F_CheckMouseButton_Common(r, nullptr, nullptr, 0, 12);
  EXPECT_EQ(1.0, REAL_RValue(&r));
  F_CheckMouseButton_Common(r, nullptr, nullptr, 5, 12);
  EXPECT_EQ(0.0, REAL_RValue(&r));
  Button(SDL_BUTTON_X2, false);
}

// CLICK_ON_TAP is read only from the IPAD_OPTIONS section. The same key in another section leaves
// it at 0.
TEST_F(Input, ClickOnTapComesFromTheOptions) {
  IniFile with;
  with.SetText("[IPAD_OPTIONS]\nCLICK_ON_TAP=5\n");
  IO_Setup(&with);
  EXPECT_EQ(5, g_ClickOnTap);
  IniFile without;
  without.SetText("[OTHER]\nCLICK_ON_TAP=5\n");
  IO_Setup(&without);
  EXPECT_EQ(0, g_ClickOnTap);
}

// A virtual key of code 65 over the GUI rectangle (10, 10)-(60, 60).
SVirtualKeyDef* AddVirtualKey(int key) {
  // Each call takes a new slot, and ids count up from 0 until DeleteAllVirtualKeys is called.
  SVirtualKeyDef* k = AllocateVirtualKey();
  k->left = k->top = 10;
  k->width = k->height = 50;
  k->right = k->bottom = 60;
  k->key = key;
  k->button = 0;
  k->flags = 1;
  return k;
}

// A button held over the key gives the pressed edge in the first step and the down state only from
// the next. Moving the pointer out of the rectangle releases the key.
TEST_F(Input, VirtualKeyUnderAHeldButton) {
  AddVirtualKey(65);
  Button(SDL_BUTTON_LEFT, true, 20, 20);
  Step();
  EXPECT_EQ(1.0, Call("keyboard_check_pressed", {65}));
  EXPECT_EQ(0.0, Call("keyboard_check", {65}));
  Step();
  EXPECT_EQ(1.0, Call("keyboard_check", {65}));
  EXPECT_EQ(0.0, Call("keyboard_check_pressed", {65}));
  Move(200, 20);
  Step();
  EXPECT_EQ(1.0, Call("keyboard_check_released", {65}));
  EXPECT_EQ(0.0, Call("keyboard_check", {65}));
  Button(SDL_BUTTON_LEFT, false);
}

TEST_F(Input, OnlyTheFirstThirtyTwoVirtualKeysPress) {
  // Slots 0 to 31 are filled with keys whose button is 9. The key at slot 32 then never goes down,
  // and only the real left button reads as held.
  for (int i = 0; i < 32; ++i) AddVirtualKey(0)->button = 9;  // buttons outside 1-5 merge nothing
  AddVirtualKey(66);  // slot 32
  Button(SDL_BUTTON_LEFT, true, 20, 20);
  Step();
  Step();
  EXPECT_EQ(0.0, Call("keyboard_check", {66}));
  EXPECT_EQ(1.0, Call("mouse_check_button", {1}));  // only the real button
  DeleteAllVirtualKeys();
  EXPECT_EQ(0, AllocateVirtualKey()->id);
  Button(SDL_BUTTON_LEFT, false);
}

}  // namespace
