// Gamepads: the mapping parser and database, a pad's button and axis reads, the gamepad built-ins
// through the built-in table, and virtual controllers attached to SDL's joystick layer and read
// through the runner's input update.
#include <SDL.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/Console.h"
#include "core/MemoryManager.h"
#include "core/Thread.h"
#include "data/AsyncRequest.h"
#include "data/BufferMutex.h"
#include "data/DS_Helpers.h"
#include "data/DS_Map.h"
#include "data/LoadSave.h"
#include "platform/Function_Gamepad.h"
#include "platform/Gamepad.h"
#include "platform/GamepadBackend.h"
#include "platform/GamepadMapping.h"
#include "platform/Input.h"
#include "support/BuiltinCall.h"
#include "support/ConsoleCapture.h"
#include "support/Process.h"
#include "support/VirtualPad.h"

using builtin_call::Call;
using builtin_call::CallNum;
using builtin_call::Num;
using builtin_call::Str;

namespace {

// Collects the release console while in scope.
class ReleaseCapture {
 public:
  // Saves whatever console is installed before redirecting rel_csol to the member, so the
  // destructor puts back the previous one and nested captures unwind in reverse order.
  ReleaseCapture() : m_previous(rel_csol) { rel_csol = &m_console; }
  ~ReleaseCapture() { rel_csol = m_previous; }
  // Copies are deleted so that only one object ever restores the saved console pointer.
  ReleaseCapture(const ReleaseCapture&) = delete;
  ReleaseCapture& operator=(const ReleaseCapture&) = delete;
  const std::string& Text() const { return m_console.text; }

 private:
  // Receives everything written through rel_csol while this object lives; Text() reads it back.
  CollectingConsole m_console;
  tagIConsole* m_previous;
};

// One drained event: subtype is what the request's process callback returned, and type and pad
// come from the event_type and pad_index entries of its map. They stay "" and -2 when the map has
// no such entry.
struct AsyncEvent {
  int subtype;
  std::string type;
  double pad;
};

// Takes every queued asynchronous event, as the asynchronous stage would, with its map's entries.
std::vector<AsyncEvent> TakeEvents() {
  std::vector<AsyncEvent> out;
  // The HTTP mutex is held for the whole drain, so the request list cannot change while it is
  // walked.
  Mutex_AutoLock lock(HttpMutex());
  // Each pass unlinks the current head, so the next read of g_pHttpHead yields the following
  // request until the list is empty.
  while (HTTP_REQ_CONTEXT* r = g_pHttpHead) {
    HttpRequest_Unlink(r);
    int map = -1;
    // The process callback may store a map id in map. If it leaves -1, or GetDsMap resolves no
    // map, the event keeps its default type and pad.
    AsyncEvent ev{r->m_pProcess(r, r->m_pUserData, &map), "", -2};
    if (CDS_Map* m = GetDsMap(map)) {
      // FindNext takes the current key to step past it, so every entry of the map is visited once.
      for (MapStore* e = m->FindFirst(); e != nullptr; e = m->FindNext(&e->m_key)) {
        const std::string key = RValue_GetText(&e->m_key);
        if (key == "event_type") ev.type = RValue_GetText(&e->m_value);
        if (key == "pad_index") ev.pad = e->m_value.val;
      }
    }
    // The cleanup hook is optional; the request itself is always deleted after it runs.
    if (r->m_pCleanup != nullptr) r->m_pCleanup(r);
    delete r;
    out.push_back(ev);
  }
  // Events are queued at the head: oldest first.
  return std::vector<AsyncEvent>(out.rbegin(), out.rend());
}

// ToString's buffer comes from MemoryManager, so it is copied into a std::string before being
// freed here.
std::string Written(const SGamepadMapping* m) {
  char* text = m->ToString();
  std::string s = text;
  MemoryManager::Free(text);
  return s;
}

// A non-string result and a string with null text both give "<no text>". The RValue is freed after
// its text has been copied.
std::string CallText(const char* name, std::vector<RValue> args = {}) {
  RValue r = Call(name, std::move(args));
  const char* text = RValue_Kind(&r) == VALUE_STRING ? RValue_GetText(&r) : nullptr;
  std::string s = text != nullptr ? text : "<no text>";
  FREE_RValue(&r);
  return s;
}

// SavePrefix must be a plain function pointer for the area source, so each test's save directory
// is kept in this global.
std::string g_savePath;
const char* SavePrefix() { return g_savePath.c_str(); }
// Both bundle-style area sources get this fixed path, which no test writes to.
const char* NoBundle() { return "/nonexistent/"; }
bool SandboxOff() { return true; }

class Gamepad : public ::testing::Test {
 protected:
  // Runs once for the suite. Gamepad built-ins are registered only when the function table lacks
  // gamepad_is_connected, so a program that already registered them is not re-registered. The
  // registration's console output is swallowed.
  static void SetUpTestSuite() {
    MemoryManager::Init();
    BufferMutex_Init();
    int id = -1;
    if (!Code_Function_Find("gamepad_is_connected", &id)) {
      ReleaseCapture quiet;
      InitGamepadFunctions();
    }
    // SDL drops controller input while a window of the process lacks focus; earlier tests of this
    // program leave windows behind.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  }
  void SetUp() override {
    // A slot count of zero means no pad table exists, for example after the runner's back end was
    // quit, so it is built before the test.
    if (KQGamePad::msGamePadCount == 0) GamepadInitM();
    // The trailing slash matters: file names are appended directly to this prefix, as in
    // g_savePath + "pads.txt".
    g_savePath = save_.Path() + "/";
    LoadSave_SetAreaSource({SavePrefix, NoBundle, NoBundle, SandboxOff});
    // Drains events left by earlier tests, so each test sees only what it raises.
    TakeEvents();
  }
  void TearDown() override {
    // Recorded before the loop because Detach empties handles_. One input update runs only when
    // something was detached, so the runner notices the removals; their lost events are drained
    // below.
    const bool any = !handles_.empty();
    while (!handles_.empty()) Detach(handles_.back());
    if (any) GamepadUpdateM();
    // A pad keeps its settings, GUID and mapping when its controller goes: the next test starts
    // from slots that never had one.
    for (int slot = 0; slot < KQGamePad::msGamePadCount; ++slot) {
      KQGamePad* pad = KQGamePad::ms_ppGamePads[slot];
      pad->m_buttonThreshold = 0.5f;
      pad->m_axisDeadzone = 0.0f;
      pad->SetGuid(nullptr);
      pad->RemoveMapping();
    }
    TakeEvents();
    // Clears the area source installed in SetUp.
    LoadSave_SetAreaSource({});
  }

  // A virtual controller with every standard button and axis, opened for setting its values.
  SDL_Joystick* Attach(const char* name, Uint16 product) {
    // ASSERT macros only work in functions returning void, so failures here are recorded with
    // EXPECT and the handle is returned regardless.
    SDL_Joystick* js = AttachVirtualPad(name, product);
    EXPECT_NE(js, nullptr) << SDL_GetError();
    handles_.push_back(js);
    // The button constants used later are read through SDL's controller mapping, so a joystick
    // without one would make those checks meaningless.
    EXPECT_TRUE(SDL_IsGameController(DeviceIndexOf(SDL_JoystickInstanceID(js)))) << "SDL maps no virtual controller";
    return js;
  }
  void Detach(SDL_Joystick* js) {
    const SDL_JoystickID id = SDL_JoystickInstanceID(js);
    // Device indices shift as devices come and go, so the index is looked up from the stable
    // instance id just before detaching. The handle is then closed and forgotten.
    SDL_JoystickDetachVirtual(DeviceIndexOf(id));
    SDL_JoystickClose(js);
    std::erase(handles_, js);
  }
  // Linear scan over SDL's current devices; -1 when the id is not among them.
  static int DeviceIndexOf(SDL_JoystickID id) {
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
      if (SDL_JoystickGetDeviceInstanceID(i) == id) return i;
    return -1;
  }
  // One step's input update.
  static void Step() { IO_Start_Step(); }

  TempDir save_;
  std::vector<SDL_Joystick*> handles_;
};

// ---- Mapping text ----

TEST_F(Gamepad, MappingValuesParseIntoEntries) {
  // slot indexes m->entries, and the other fields are the values expected there. Traced:
  // "leftx:-a0" gives slot 16, kind 1, index 0, flags 2 from the leading minus; "righty:a3~" gives
  // flags 4 from the trailing tilde; "+b5" gives flags 1.
  struct Case {
    const char* field;
    int slot, kind, index, hatMask, flags;
  } cases[] = {
      {"leftx:-a0", 16, 1, 0, -1, 2},
      {"righty:a3~", 19, 1, 3, -1, 4},
      {"dpup:h0.1", 12, 3, 0, 1, 0},
      {"a:a12~", 0, 1, 12, -1, 4},
      {"B:+b5", 1, 2, 5, -1, 1},                  // keys ignore case
      {"x:b99999999999999", 2, 2, INT32_MAX, -1, 0},  // a huge number saturates
      {"back:-q3", 20, 0, -1, -1, 2},             // unknown letter: only the sign stays
  };
  for (const Case& c : cases) {
    // Each field is framed by a GUID, a name and a platform, so the parser reads a complete line.
    const std::string line = std::string("0300aa,Pad,") + c.field + ",platform:Linux,";
    ReleaseCapture console;
    SGamepadMapping* m = SGamepadMapping::CreateFromString(line.c_str());
    ASSERT_NE(m, nullptr) << c.field;
    const SGamepadEntry& e = m->entries[c.slot];
    EXPECT_EQ(e.kind, c.kind) << c.field;
    EXPECT_EQ(e.index, c.index) << c.field;
    EXPECT_EQ(e.hatMask, c.hatMask) << c.field;
    EXPECT_EQ(e.flags, c.flags) << c.field;
    // Only the unknown-letter case writes to the release console; every other field must parse
    // silently.
    EXPECT_EQ(console.Text(), c.kind == 0 ? "Unable to parse gamepad mapping value - -q3" : "") << c.field;
    delete m;
  }
}

TEST_F(Gamepad, MappingLinesPlatformsAndWrittenForm) {
  // A line needs a comma after its name: "g,Just a name," below is accepted, but "guid,name" is
  // not.
  EXPECT_EQ(SGamepadMapping::CreateFromString("no commas"), nullptr);
  EXPECT_EQ(SGamepadMapping::CreateFromString("guid,name"), nullptr);
  // Written form, as these cases show: platform follows the name, entries come in slot order,
  // signs and tildes are dropped, a missing platform becomes linux, "LINUX" is lowered, and an
  // unknown platform gives 0, written as Windows.
  struct Case {
    const char* line;
    int platform;
    const char* written;
  } cases[] = {
      {"g,Just a name,", 6, "g,Just a name,platform:linux,"},
      {"g,n,leftx:-a0,platform:Mac OS X", 1, "g,n,platform:Mac OS X,leftx:a0,"},
      {"g,n,platform:LINUX,dpup:h0.1,a:b3,righty:a3~", 6, "g,n,platform:linux,a:b3,dpup:h0.1,righty:a3,"},
      {"g,n,platform:beos,a:b1", 0, "g,n,platform:Windows,a:b1,"},
      {"g,n,platform:Android,a:b1", 4, "g,n,platform:android,a:b1,"},
      // A field without ":" ends the line; unknown keys and empty values are skipped.
      {"g,n,misc1:b4,a:,b:b2,junk,x:b3", 6, "g,n,platform:linux,b:b2,"},
  };
  for (const Case& c : cases) {
    SGamepadMapping* m = SGamepadMapping::CreateFromString(c.line);
    ASSERT_NE(m, nullptr) << c.line;
    EXPECT_EQ(m->platform, c.platform) << c.line;
    EXPECT_EQ(Written(m), c.written);
    delete m;
  }
}

TEST_F(Gamepad, DatabaseTakesFileLinesAndFindsTheNewestByGuid) {
  // The byte form handed to the lookup. The test expects it to match the GUID text on each of the
  // three data lines.
  const uint8_t guid[16] = {0x03, 0, 0, 0, 0x05, 0xe0, 0, 0, 0x8e, 0x02, 0, 0, 0x14, 0x01, 0, 0};
  const std::string text =
      "\n# a comment\r\n"
      "0300000005E000008E02000014010000,Old,a:b0,platform:Linux\r\n\r\n"
      "0300000005e000008e02000014010000,Mac,a:b7,platform:Mac OS X\n"
      "0300000005E000008E02000014010000,New,a:b1,platform:Linux";
  ConsoleCapture console;
  // Three mappings are made, the macOS line included. Of the comment and the blank lines, only the
  // leading empty line is reported, as the two counts below show.
  EXPECT_EQ(SGamepadMapping::CreateFromFileAsString(text.data(), static_cast<int32_t>(text.size())), 3);
  EXPECT_EQ(console.Count("Unable to parse mapping string - \n"), 1);  // the leading empty line
  EXPECT_EQ(console.Count("Unable to parse mapping string"), 1);
  // Upper-case digits are found; the Linux line read last wins; the macOS line is never found.
  const SGamepadMapping* found = SGamepadMapping::FindFromGUID(guid);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->name, "New");
  EXPECT_TRUE(found->inDatabase);
  // Null text yields no mappings whatever length is passed.
  EXPECT_EQ(SGamepadMapping::CreateFromFileAsString(nullptr, 5), 0);
}

// ---- A pad's reads ----

TEST_F(Gamepad, AxisDeadzoneAndInversion) {
  // Code 4 counts as past the axis count below, so this pad has four axes. With dead zone 0.2, the
  // value 0.6 reads (0.6 - 0.2) / (1 - 0.2) = 0.5. With dead zone 1.0, only a full ±1 passes. Code
  // 0x8000 turns 0.5 into -0.5.
  KQGamePad pad(26, 4);
  struct Case {
    float deadzone, value;
    int code;
    float expected;
  } cases[] = {
      {0.2f, 0.1f, 0, 0.0f}, {0.2f, 0.6f, 0, 0.5f},  {0.2f, -1.0f, 0, -1.0f}, {1.0f, 1.0f, 0, 1.0f},
      {1.0f, -1.0f, 0, -1.0f}, {1.0f, 0.99f, 0, 0.0f}, {0.0f, 0.5f, 0x8000, -0.5f}, {0.0f, 0.3f, 0, 0.3f},
      {0.0f, 0.3f, 4, 0.0f},  // past the axis count
      {0.0f, 0.3f, -1, 0.0f},
  };
  for (const Case& c : cases) {
    pad.m_axisDeadzone = c.deadzone;
    const float axes[4] = {c.value, 0, 0, 0};
    // Buttons may be null when only axes are updated.
    pad.Update(nullptr, axes);
    EXPECT_NEAR(pad.AxisValue(c.code), c.expected, 1e-6) << c.deadzone << " " << c.value << " " << c.code;
  }
}

// Two buttons and three axes; the flags select an axis read as a button and which half of it is
// read.
TEST_F(Gamepad, AxesReadAsButtons) {
  KQGamePad pad(2, 3);
  const int axis0 = 0x1000, negative = 0x2000, full = 0x4000;
  const float axes[3] = {-0.7f, 0.1f, 0.0f};
  const float buttons[2] = {0.25f, 1.0f};
  pad.Update(buttons, axes);
  // Axis 0 at -0.7 read through its negative half gives the magnitude 0.7.
  EXPECT_NEAR(pad.ButtonValue(axis0 | negative), 0.7f, 1e-6);
  EXPECT_EQ(pad.ButtonValue(axis0), 0.0f);
  EXPECT_EQ(pad.ButtonValue(axis0 | negative | full), 0.0f);  // both halves at once
  EXPECT_EQ(pad.ButtonValue(axis0 | 3), 0.0f);                // past the axis count
  EXPECT_FALSE(pad.ButtonDown(axis0 | negative | full));
  // Inside the dead zone the positive half reads 0, not the axis's small negative or positive value.
  pad.m_axisDeadzone = 0.2f;
  // The dead zone is set after Update yet still zeroes axis 1 (0.1), so it is applied when a value
  // is read, not when it is stored.
  EXPECT_EQ(pad.ButtonValue(axis0 | 1), 0.0f);
  const float inside[3] = {-0.1f, 0.1f, 0.0f};
  pad.Update(buttons, inside);
  EXPECT_EQ(pad.ButtonValue(axis0), 0.0f);
  EXPECT_EQ(pad.ButtonValue(axis0 | negative), 0.0f);
  // A button read as an axis; plain codes outside the pad.
  EXPECT_EQ(pad.AxisValue(0x1000 | 1), 1.0f);
  EXPECT_EQ(pad.AxisValue(0x1000 | 2), 0.0f);
  EXPECT_FALSE(pad.ButtonDown(2));
  EXPECT_FALSE(pad.ButtonDown(-1));
  EXPECT_EQ(pad.ButtonValue(-5), 0.0f);
}

TEST_F(Gamepad, ATriggerAsButtonPressesAtTheThreshold) {
  // No buttons; axis 2 read as a button. The threshold is the default 0.5, reached inclusively:
  // 0.5 counts as down, and 0.49 releases.
  KQGamePad pad(0, 3);
  const int trigger = 0x1000 | 2;
  struct Frame {
    float value;
    bool down, pressed, released;
  } frames[] = {{0.2f, false, false, false}, {0.5f, true, true, false}, {0.7f, true, false, false},
                {0.49f, false, false, true}, {0.1f, false, false, false}};
  for (const Frame& f : frames) {
    const float axes[3] = {0, 0, f.value};
    pad.Update(nullptr, axes);
    EXPECT_EQ(pad.ButtonDown(trigger), f.down) << f.value;
    EXPECT_EQ(pad.ButtonPressed(trigger), f.pressed) << f.value;
    EXPECT_EQ(pad.ButtonReleased(trigger), f.released) << f.value;
  }
}

TEST_F(Gamepad, ConnectionChangesRaiseOneEventEach) {
  // Slot 2 of the runner's table; TearDown clears its state afterwards.
  KQGamePad* pad = KQGamePad::ms_ppGamePads[2];
  ASSERT_NE(pad, nullptr);
  ASSERT_FALSE(pad->IsConnected());
  // Restart raises a discovered event for each connected pad, so with none connected it raises
  // nothing.
  KQGamePad::GamePadRestart();
  EXPECT_TRUE(TakeEvents().empty());  // nothing connected, nothing raised

  // The option is set before connecting; it is expected to be gone once the pad disconnects.
  pad->InitOptionDouble("rumble", 0.5);
  pad->SetConnected(true);
  // Only the first button is 1; the rest are zero-initialised.
  const float buttons[26] = {1.0f};
  pad->Update(buttons, nullptr);
  // Two events: one from connecting and one from the restart re-announcing the connected pad.
  KQGamePad::GamePadRestart();
  std::vector<AsyncEvent> events = TakeEvents();
  ASSERT_EQ(events.size(), 2u);
  for (const AsyncEvent& e : events) {
    EXPECT_EQ(e.subtype, 75);
    EXPECT_EQ(e.type, "gamepad discovered");
    EXPECT_EQ(e.pad, 2.0);
  }
  pad->SetConnected(false);
  // Repeating the same state raises no second event; only changes do.
  pad->SetConnected(false);
  events = TakeEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].type, "gamepad lost");
  // Disconnecting also clears the pad's button values.
  EXPECT_EQ(pad->ButtonValue(0), 0.0f);
  EXPECT_EQ(pad->GetOption("rumble"), nullptr);  // options go with the connection

  // A pad missing from ms_ppGamePads reports its index as -1.
  KQGamePad loose(1, 1);  // a pad outside the table
  loose.SetConnected(true);
  events = TakeEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].pad, -1.0);
  // Disconnect and drain before the local pad goes out of scope.
  loose.SetConnected(false);
  TakeEvents();
}

// ---- Built-ins ----

TEST_F(Gamepad, BuiltinsWithoutAController) {
  // Without controllers the runner still offers its four slots.
  EXPECT_EQ(CallNum("gamepad_is_supported"), 1.0);
  EXPECT_EQ(CallNum("gamepad_get_device_count"), 4.0);
  EXPECT_EQ(CallNum("gamepad_is_connected", {Num(0)}), 0.0);
  // Index 7 lies beyond the four slots. Slot 0 is in range but empty, which gives "no mapping" and
  // "none" instead.
  EXPECT_EQ(CallText("gamepad_get_mapping", {Num(7)}), "device index out of range");
  EXPECT_EQ(CallText("gamepad_get_guid", {Num(7)}), "device index out of range");
  EXPECT_EQ(CallText("gamepad_get_mapping", {Num(0)}), "no mapping");
  EXPECT_EQ(CallText("gamepad_get_guid", {Num(0)}), "none");
  {
    // Collects reported errors for this scope. A threshold above 1 and a dead zone below 0 are
    // both rejected; NaN must raise some error, whose text is not checked.
    builtin_call::Errors errors;
    Call("gamepad_set_button_threshold", {Num(0), Num(1.5)});
    EXPECT_TRUE(errors.Reported("Button threshold is outside the accepted range"));
    errors.Clear();
    Call("gamepad_set_axis_deadzone", {Num(0), Num(-0.1)});
    EXPECT_TRUE(errors.Reported("Axis dead zone is outside the accepted range"));
    errors.Clear();
    Call("gamepad_set_axis_deadzone", {Num(0), Num(NAN)});
    EXPECT_TRUE(errors.Any());
  }
  // The rejected calls left the defaults untouched.
  EXPECT_FLOAT_EQ(CallNum("gamepad_get_button_threshold", {Num(0)}), 0.5);
  EXPECT_EQ(CallNum("gamepad_get_axis_deadzone", {Num(0)}), 0.0);
  Call("gamepad_set_button_threshold", {Num(0), Num(0.25)});
  EXPECT_FLOAT_EQ(CallNum("gamepad_get_button_threshold", {Num(0)}), 0.25);

  ReleaseCapture console;
  RValue missing = Call("gamepad_get_option", {Num(0), Str("rumble")});
  EXPECT_EQ(RValue_Kind(&missing), VALUE_UNDEFINED);
  EXPECT_EQ(console.Text(), "Could not get option 'rumble' for gamepad 0.\n");
  // Setting an option the pad lacks returns a false bool and logs a message.
  RValue set = Call("gamepad_set_option", {Num(1), Str("rumble"), Num(1)});
  EXPECT_EQ(RValue_Kind(&set), VALUE_BOOL);
  EXPECT_EQ(set.val, 0.0);
  EXPECT_NE(console.Text().find("Failed to set option 'rumble' for gamepad 1.\n"), std::string::npos);
}

TEST_F(Gamepad, OptionsSetAndGetThroughTheBuiltins) {
  KQGamePad* pad = KQGamePad::ms_ppGamePads[3];
  // Room for exactly two options: the third init is dropped. Names match without regard to case.
  // The count is reset at the end because TearDown does not clear options.
  pad->UpdateOptionCount(2);
  pad->InitOptionString("Colour", "red");
  pad->InitOptionBool("light", true);
  pad->InitOptionInt32("full", 1);  // no free entry left: nothing happens
  EXPECT_EQ(CallText("gamepad_get_option", {Num(3), Str("colour")}), "red");
  EXPECT_EQ(CallNum("gamepad_set_option", {Num(3), Str("COLOUR"), Str("blue")}), 1.0);
  EXPECT_EQ(CallText("gamepad_get_option", {Num(3), Str("Colour")}), "blue");
  EXPECT_EQ(CallNum("gamepad_get_option", {Num(3), Str("light")}), 1.0);
  EXPECT_EQ(pad->GetOption("full"), nullptr);
  pad->UpdateOptionCount(0);
}

TEST_F(Gamepad, BadPadNumbersGiveTheFirstResultInEveryBuiltin) {
  // Compared by pointer, so this marks rows expecting a string with null text; the text itself is
  // never compared.
  static const char kNoText[] = "(a string without text)";
  struct Row {
    const char* name;
    int extra;  // arguments after the pad number
    const char* text;  // the expected text result, or null for a number (0)
  } rows[] = {
      {"gamepad_is_connected", 0, nullptr},        {"gamepad_get_description", 0, kNoText},
      {"gamepad_get_button_threshold", 0, nullptr}, {"gamepad_set_button_threshold", 1, nullptr},
      {"gamepad_get_axis_deadzone", 0, nullptr},    {"gamepad_set_axis_deadzone", 1, nullptr},
      {"gamepad_button_count", 0, nullptr},         {"gamepad_button_check", 1, nullptr},
      {"gamepad_button_check_pressed", 1, nullptr}, {"gamepad_button_check_released", 1, nullptr},
      {"gamepad_button_value", 1, nullptr},         {"gamepad_axis_count", 0, nullptr},
      {"gamepad_axis_value", 1, nullptr},           {"gamepad_hat_value", 1, nullptr},
      {"gamepad_hat_count", 0, nullptr},            {"gamepad_set_vibration", 2, nullptr},
      {"gamepad_set_colour", 1, nullptr},           {"gamepad_get_mapping", 0, "device index out of range"},
      {"gamepad_get_guid", 0, "device index out of range"},
  };
  builtin_call::Errors errors;
  // Below the first slot, one past the last of the four, and far out of range.
  for (double pad : {-1.0, 4.0, 1e9}) {
    for (const Row& row : rows) {
      std::vector<RValue> args{Num(pad)};
      // Extra arguments are all the A constant, so only the pad number is invalid.
      for (int i = 0; i < row.extra; ++i) args.push_back(Num(32769));
      RValue r = Call(row.name, std::move(args));
      if (row.text != nullptr) {
        ASSERT_EQ(RValue_Kind(&r), VALUE_STRING) << row.name;
        if (row.text == kNoText)
          EXPECT_EQ(RValue_GetText(&r), nullptr) << row.name;
        else
          EXPECT_STREQ(RValue_GetText(&r) != nullptr ? RValue_GetText(&r) : "", row.text) << row.name;
      } else {
        EXPECT_EQ(RValue_Kind(&r), VALUE_REAL) << row.name;
        EXPECT_EQ(r.val, 0.0) << row.name << " " << pad;
      }
      FREE_RValue(&r);
    }
    // These calls' results are not checked; they must only report no error.
    Call("gamepad_remove_mapping", {Num(pad)});
    Call("gamepad_test_mapping", {Num(pad), Str("g,n,a:b1")});
    RValue option = Call("gamepad_get_option", {Num(pad), Str("x")});
    EXPECT_EQ(RValue_Kind(&option), VALUE_UNDEFINED);
  }
  // Across all the bad numbers, no built-in may report an error.
  EXPECT_FALSE(errors.Any());
}

TEST_F(Gamepad, HardwareMappingsFromFilesAndStrings) {
  {
    // The stream closes at the end of this scope, so the file is complete before the built-in
    // reads it.
    std::ofstream f(g_savePath + "pads.txt");
    f << "# three pads\n"
         "aa000000000000000000000000000001,One,a:b0,platform:Linux,\n"
         "aa000000000000000000000000000002,Two,a:b0,platform:Linux,\n"
         "aa000000000000000000000000000003,Three,a:b0,platform:Linux,\n";
  }
  // Returns the number of mappings added: three lines here, and 0 for a missing file.
  EXPECT_EQ(CallNum("gamepad_add_hardware_mapping_from_file", {Str("pads.txt")}), 3.0);
  EXPECT_EQ(CallNum("gamepad_add_hardware_mapping_from_file", {Str("absent.txt")}), 0.0);

  Call("gamepad_add_hardware_mapping_from_string", {Str("bb000000000000000000000000000001,Added,leftx:-a0,b:b2,")});
  // rfind at position 0 checks a prefix: the mapping just added heads the listing in its written
  // form, followed by a newline.
  EXPECT_EQ(CallText("gamepad_get_hardware_mappings").rfind("bb000000000000000000000000000001,Added,platform:linux,b:b2,leftx:a0,\n", 0),
            0u);
  ReleaseCapture console;
  // A line without commas is logged and otherwise ignored.
  Call("gamepad_add_hardware_mapping_from_string", {Str("junk")});
  EXPECT_EQ(console.Text(), "Unable to parse mapping string - junk\n");

  // A pad's own test mapping is its until removed.
  Call("gamepad_test_mapping", {Num(1), Str("cc,Test,a:b4")});
  // Slot 1 has no controller, yet get_mapping reports the test mapping in its written form.
  EXPECT_EQ(CallText("gamepad_get_mapping", {Num(1)}), "cc,Test,platform:linux,a:b4,");
  Call("gamepad_remove_mapping", {Num(1)});
  EXPECT_EQ(CallText("gamepad_get_mapping", {Num(1)}), "no mapping");
}

// ---- Virtual controllers through SDL ----

TEST_F(Gamepad, AVirtualControllerIsDiscoveredReadAndLost) {
  // Each SDL test attaches with its own product number.
  SDL_Joystick* js = Attach("Virtual Pad", 1);
  // Attaching alone raises nothing; discovery happens during the input update.
  EXPECT_TRUE(TakeEvents().empty());  // nothing before the next input update
  Step();
  std::vector<AsyncEvent> events = TakeEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].subtype, 75);
  EXPECT_EQ(events[0].type, "gamepad discovered");
  EXPECT_EQ(events[0].pad, 0.0);
  EXPECT_EQ(CallNum("gamepad_is_connected", {Num(0)}), 1.0);
  EXPECT_EQ(CallNum("gamepad_button_count", {Num(0)}), 26.0);
  EXPECT_EQ(CallNum("gamepad_axis_count", {Num(0)}), 4.0);
  EXPECT_EQ(CallText("gamepad_get_description", {Num(0)}), "Virtual Pad");
  // The GUID is reported as 32 characters of text.
  EXPECT_EQ(CallText("gamepad_get_guid", {Num(0)}).size(), 32u);
  EXPECT_NE(CallText("gamepad_get_mapping", {Num(0)}), "no mapping");  // SDL's mapping is the pad's

  // The south button: pressed for exactly one step, down while held, released once.
  SDL_JoystickSetVirtualButton(js, SDL_CONTROLLER_BUTTON_A, 1);
  Step();
  EXPECT_EQ(CallNum("gamepad_button_check_pressed", {Num(0), Num(32769)}), 1.0);
  EXPECT_EQ(CallNum("gamepad_button_check", {Num(0), Num(32769)}), 1.0);
  // Raw button 0 and the A constant both read the south button here.
  EXPECT_EQ(CallNum("gamepad_button_value", {Num(0), Num(0)}), 1.0);  // raw button 0: the A value
  Step();
  EXPECT_EQ(CallNum("gamepad_button_check_pressed", {Num(0), Num(32769)}), 0.0);
  EXPECT_EQ(CallNum("gamepad_button_check", {Num(0), Num(32769)}), 1.0);
  SDL_JoystickSetVirtualButton(js, SDL_CONTROLLER_BUTTON_A, 0);
  Step();
  EXPECT_EQ(CallNum("gamepad_button_check_released", {Num(0), Num(32769)}), 1.0);
  EXPECT_EQ(CallNum("gamepad_button_check", {Num(0), Num(32769)}), 0.0);

  // Every constant reaches its control.
  struct Control {
    int button;  // SDL button, or -1
    int axis;    // SDL axis, or -1
    int constant;
  } controls[] = {
      {SDL_CONTROLLER_BUTTON_B, -1, 32770},          {SDL_CONTROLLER_BUTTON_X, -1, 32771},
      {SDL_CONTROLLER_BUTTON_Y, -1, 32772},          {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, -1, 32773},
      {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, -1, 32774}, {-1, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32775},
      {-1, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32776},   {SDL_CONTROLLER_BUTTON_BACK, -1, 32777},
      {SDL_CONTROLLER_BUTTON_START, -1, 32778},      {SDL_CONTROLLER_BUTTON_LEFTSTICK, -1, 32779},
      {SDL_CONTROLLER_BUTTON_RIGHTSTICK, -1, 32780}, {SDL_CONTROLLER_BUTTON_DPAD_UP, -1, 32781},
      {SDL_CONTROLLER_BUTTON_DPAD_DOWN, -1, 32782},  {SDL_CONTROLLER_BUTTON_DPAD_LEFT, -1, 32783},
      {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, -1, 32784},
  };
  for (const Control& c : controls) {
    if (c.button >= 0) SDL_JoystickSetVirtualButton(js, c.button, 1);
    if (c.axis >= 0) SDL_JoystickSetVirtualAxis(js, c.axis, 32767);
    Step();
    EXPECT_EQ(CallNum("gamepad_button_check_pressed", {Num(0), Num(c.constant)}), 1.0) << c.constant;
    EXPECT_EQ(CallNum("gamepad_button_check_pressed", {Num(0), Num(32769)}), 0.0) << c.constant;
    if (c.button >= 0) SDL_JoystickSetVirtualButton(js, c.button, 0);
    if (c.axis >= 0) SDL_JoystickSetVirtualAxis(js, c.axis, 0);
    Step();
    EXPECT_EQ(CallNum("gamepad_button_check", {Num(0), Num(c.constant)}), 0.0) << c.constant;
  }
  // 32800 is past the last constant the test uses, so it reads up.
  EXPECT_EQ(CallNum("gamepad_button_check", {Num(0), Num(32800)}), 0.0);  // no such constant

  // Sticks scale to -1..1 with y growing downward, as SDL reports it.
  SDL_JoystickSetVirtualAxis(js, SDL_CONTROLLER_AXIS_LEFTX, 32767);
  SDL_JoystickSetVirtualAxis(js, SDL_CONTROLLER_AXIS_LEFTY, -32768);
  SDL_JoystickSetVirtualAxis(js, SDL_CONTROLLER_AXIS_RIGHTY, 16384);
  Step();
  EXPECT_FLOAT_EQ(CallNum("gamepad_axis_value", {Num(0), Num(32785)}), 1.0);
  EXPECT_FLOAT_EQ(CallNum("gamepad_axis_value", {Num(0), Num(32786)}), -1.0);
  EXPECT_NEAR(CallNum("gamepad_axis_value", {Num(0), Num(32788)}), 0.5, 1e-3);
  EXPECT_EQ(CallNum("gamepad_axis_value", {Num(0), Num(32790)}), 0.0);

  // Detaching raises lost for slot 0 on the next step; a second step raises nothing more.
  Detach(js);
  Step();
  events = TakeEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].type, "gamepad lost");
  EXPECT_EQ(events[0].pad, 0.0);
  EXPECT_EQ(CallNum("gamepad_is_connected", {Num(0)}), 0.0);
  EXPECT_EQ(CallNum("gamepad_axis_value", {Num(0), Num(0)}), 0.0);
  EXPECT_EQ(CallNum("gamepad_button_check", {Num(0), Num(32769)}), 0.0);  // no mapped controller now
  Step();
  EXPECT_TRUE(TakeEvents().empty());
}

TEST_F(Gamepad, ARemovalShiftsTheControllersBehindIt) {
  SDL_Joystick* first = Attach("First", 2);
  SDL_Joystick* second = Attach("Second", 3);
  Step();
  ASSERT_EQ(TakeEvents().size(), 2u);
  EXPECT_EQ(CallText("gamepad_get_description", {Num(1)}), "Second");
  // Y is held on Second before First goes, so the read after the shift shows Second's live state
  // in slot 0.
  SDL_JoystickSetVirtualButton(second, SDL_CONTROLLER_BUTTON_Y, 1);
  Detach(first);
  Step();
  const std::vector<AsyncEvent> events = TakeEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].type, "gamepad lost");
  // The lost event names slot 1, the slot that empties, even though First sat in slot 0; Second's
  // reads move down to slot 0.
  EXPECT_EQ(events[0].pad, 1.0);
  EXPECT_EQ(CallText("gamepad_get_description", {Num(0)}), "Second");
  EXPECT_EQ(CallNum("gamepad_button_check", {Num(0), Num(32772)}), 1.0);
}

TEST_F(Gamepad, ADatabaseMappingIsHandedToSDLAndUsedForTheController) {
  SDL_Joystick* js = Attach("Remapped", 4);
  char guid[33];
  // The mapping line is keyed by SDL's own GUID text for this joystick.
  SDL_JoystickGetGUIDString(SDL_JoystickGetGUID(js), guid, sizeof guid);
  // South and east swapped: joystick button 0 is now "b", button 1 "a".
  const std::string line = std::string(guid) + ",Remapped,a:b1,b:b0,platform:Linux,";
  // Added before the step, so the runner finds it when it discovers the controller.
  Call("gamepad_add_hardware_mapping_from_string", {Str(line.c_str())});
  Step();
  TakeEvents();
  EXPECT_EQ(CallText("gamepad_get_mapping", {Num(0)}), std::string(guid) + ",Remapped,platform:linux,a:b1,b:b0,");
  // Raw button 1 is now "a": the A constant reads down and B reads up.
  SDL_JoystickSetVirtualButton(js, 1, 1);
  Step();
  EXPECT_EQ(CallNum("gamepad_button_check", {Num(0), Num(32769)}), 1.0);
  EXPECT_EQ(CallNum("gamepad_button_check", {Num(0), Num(32770)}), 0.0);
}

// ---- The companion library ----

TEST_F(Gamepad, TheCompanionLibraryTakesOverOnlyWithAllSixEntryPoints) {
  // The runner's own back end is quit first, so the library's back end starts from nothing.
  ReleaseCapture console;
  GamepadQuitM();
  Gamepad_StartBackend(QZ_COMPANION_PATH);
  EXPECT_NE(console.Text().find(std::string("libZuvaGamepad.so found at path ") + QZ_COMPANION_PATH), std::string::npos);
  // Opening the same path gives a handle to the library already loaded, so dlsym reads the
  // counters the runner's calls changed.
  void* library = dlopen(QZ_COMPANION_PATH, RTLD_LAZY);
  ASSERT_NE(library, nullptr);
  const int* calls = static_cast<const int*>(dlsym(library, "companion_calls"));
  // The counters track enumeration, start, update and quit, one call each, as checked below.
  EXPECT_EQ(calls[0], 1);  // enumerated
  EXPECT_EQ(calls[1], 1);  // started
  GamepadUpdateM();
  EXPECT_EQ(calls[2], 1);
  // Every number goes to the library, raw codes too.
  EXPECT_EQ(TranslateGamepadButtonM(2, 32769), 2769);
  EXPECT_EQ(TranslateGamepadButtonM(1, 5), 1005);
  EXPECT_EQ(TranslateGamepadAxisM(1, 32785), -32786);
  GamepadQuitM();
  EXPECT_EQ(calls[3], 1);
  // Drops only the test's own reference to the library.
  dlclose(library);

  // One entry point missing, or no library at all: the runner's own back end with four slots.
  for (const char* path : {QZ_COMPANION_PARTIAL_PATH, "/nonexistent/libZuvaGamepad.so"}) {
    Gamepad_StartBackend(path);
    EXPECT_EQ(CallNum("gamepad_get_device_count"), 4.0) << path;
    EXPECT_EQ(TranslateGamepadButtonM(0, 5), 5) << path;
    EXPECT_EQ(TranslateGamepadButtonM(0, 32769), -1) << path;  // no mapped controller in slot 0
    GamepadQuitM();
  }
  // Checked up to "Error " only, since the loader's own message follows.
  EXPECT_NE(console.Text().find("Unable to find libZuvaGamepad.so at path /nonexistent/libZuvaGamepad.so. Error "),
            std::string::npos);
  // Restarts the runner's own back end for the tests that follow.
  GamepadInitM();
}

}  // namespace
