// The gamepad built-ins; see Function_Gamepad.h.
#include "platform/Function_Gamepad.h"

#include <string>

#include "core/BuiltinResult.h"
#include "core/Console.h"
#include "core/Error.h"
#include "core/Function.h"
#include "core/MemoryManager.h"
#include "platform/Gamepad.h"
#include "platform/GamepadBackend.h"
#include "platform/GamepadMapping.h"

namespace {

// What an empty slot reads as: a pad that is not connected.
const KQGamePad& EmptyPad() {
  // The function-local static is built once, on first use, and is shared by every read of an empty
  // slot.
  static const KQGamePad pad;
  return pad;
}

// msGamePadCount is the size of the ms_ppGamePads table, so this bound guards every index into it.
bool ValidPad(int pad) { return pad >= 0 && pad < KQGamePad::msGamePadCount; }

// The pad of a valid number (an empty slot reads as EmptyPad); null for a bad number.
const KQGamePad* ReadPad(RValue* args) {
  const int pad = QZGetInt32(args, 0);
  if (!ValidPad(pad)) return nullptr;
  const KQGamePad* p = KQGamePad::ms_ppGamePads[pad];
  return p != nullptr ? p : &EmptyPad();
}

void CheckSupport() {
  if (!GamepadSupportedM()) GamepadReportFailureM();
}

void Text(RValue& r, const char* text) { QZCreateString(&r, text); }

void F_GamepadSupported(RValue& r, CInstance*, CInstance*, int, RValue*) { Result_Real(r, GamepadSupportedM() ? 1.0 : 0.0); }

// This answers the size of the slot table, not the number of connected pads.
void F_GamepadGetDeviceCount(RValue& r, CInstance*, CInstance*, int, RValue*) { Result_Real(r, KQGamePad::msGamePadCount); }

void F_GamepadConnected(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  // The 0 stays as the answer when the pad number is out of range.
  Result_Real(r, 0.0);
  if (const KQGamePad* pad = ReadPad(a)) Result_Real(r, pad->IsConnected() ? 1.0 : 0.0);
}

void F_GamepadGetDescription(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  const KQGamePad* pad = ReadPad(a);
  // A bad pad number answers a string value that holds no text.
  Text(r, pad != nullptr ? pad->GetDeviceId() : nullptr);
}

void F_GamepadGetButtonThreshold(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  Result_Real(r, 0.0);
  if (const KQGamePad* pad = ReadPad(a)) Result_Real(r, pad->m_buttonThreshold);
}

void F_GamepadGetAxisDeadzone(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  Result_Real(r, 0.0);
  if (const KQGamePad* pad = ReadPad(a)) Result_Real(r, pad->m_axisDeadzone);
}

// Threshold and dead zone: 0 to 1, anything else (NaN too) is refused and changes nothing.
void SetUnitValue(RValue& r, RValue* a, float KQGamePad::*field, const char* message) {
  // A bad pad number returns before the value is read, with no error. The range test is written
  // negated so that NaN fails it. For example, 1.5 raises the error, while 0.25 on a filled slot
  // is stored. On an empty slot, a valid value is dropped silently.
  Result_Real(r, 0.0);
  const int index = QZGetInt32(a, 0);
  if (!ValidPad(index)) return;
  const float value = QZGetFloat(a, 1);
  if (!(value >= 0.0f && value <= 1.0f)) {
    QZError("%s", message);
    return;
  }
  // The pointer to member lets the threshold and dead-zone setters share this one check.
  if (KQGamePad* pad = KQGamePad::ms_ppGamePads[index]) pad->*field = value;
}

void F_GamepadSetButtonThreshold(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  SetUnitValue(r, a, &KQGamePad::m_buttonThreshold, "Button threshold is outside the accepted range");
}

void F_GamepadSetAxisDeadzone(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  SetUnitValue(r, a, &KQGamePad::m_axisDeadzone, "Axis dead zone is outside the accepted range");
}

void F_GamepadButtonCount(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  Result_Real(r, 0.0);
  if (const KQGamePad* pad = ReadPad(a)) Result_Real(r, pad->ButtonCount());
}

void F_GamepadAxisCount(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  Result_Real(r, 0.0);
  if (const KQGamePad* pad = ReadPad(a)) Result_Real(r, pad->AxisCount());
}

void F_GamepadHatCount(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  Result_Real(r, 0.0);
  if (const KQGamePad* pad = ReadPad(a)) Result_Real(r, pad->HatCount());
}

// The four button reads: support check, pad, the translated button code.
template <typename Read>
void ButtonRead(RValue& r, RValue* a, Read read) {
  Result_Real(r, 0.0);
  CheckSupport();
  // The pad number is read apart from ReadPad because the translation is made per pad. An empty
  // slot still translates and reads as EmptyPad, so it answers 0.
  const int index = QZGetInt32(a, 0);
  const KQGamePad* pad = ReadPad(a);
  if (pad == nullptr) return;
  const int32_t code = TranslateGamepadButtonM(index, QZGetInt32(a, 1));
  Result_Real(r, read(*pad, code));
}

void F_GamepadButtonCheck(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  ButtonRead(r, a, [](const KQGamePad& p, int32_t c) { return p.ButtonDown(c) ? 1.0 : 0.0; });
}
void F_GamepadButtonCheckPressed(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  ButtonRead(r, a, [](const KQGamePad& p, int32_t c) { return p.ButtonPressed(c) ? 1.0 : 0.0; });
}
void F_GamepadButtonCheckReleased(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  ButtonRead(r, a, [](const KQGamePad& p, int32_t c) { return p.ButtonReleased(c) ? 1.0 : 0.0; });
}
void F_GamepadButtonValue(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  ButtonRead(r, a, [](const KQGamePad& p, int32_t c) { return static_cast<double>(p.ButtonValue(c)); });
}

void F_GamepadAxisValue(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  Result_Real(r, 0.0);
  CheckSupport();
  const int index = QZGetInt32(a, 0);
  const KQGamePad* pad = ReadPad(a);
  if (pad == nullptr) return;
  // Axes are translated through the back end per pad, like buttons.
  Result_Real(r, pad->AxisValue(TranslateGamepadAxisM(index, QZGetInt32(a, 1))));
}

void F_GamepadHatValue(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  Result_Real(r, 0.0);
  CheckSupport();
  // The hat number goes to HatValue untranslated, unlike button and axis codes.
  if (const KQGamePad* pad = ReadPad(a)) Result_Real(r, pad->HatValue(QZGetInt32(a, 1)));
}

// The writable pad of a valid number; null for a bad number or an empty slot.
KQGamePad* WritablePad(RValue* a) { return KQGamePad::Get(QZGetInt32(a, 0)); }

// Through WritablePad, a bad number or an empty slot does nothing, and the result is left as the
// bridge set it.
void F_GamepadRemoveMapping(RValue&, CInstance*, CInstance*, int, RValue* a) {
  if (KQGamePad* pad = WritablePad(a)) pad->RemoveMapping();
}

void F_GamepadAddMapping(RValue&, CInstance*, CInstance*, int, RValue* a) {
  if (KQGamePad* pad = WritablePad(a)) pad->AddMapping(QZGetString(a, 1));
}

void F_GamepadGetMapping(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  const KQGamePad* pad = ReadPad(a);
  if (pad == nullptr) return Text(r, "device index out of range");
  // The mapping text is copied into the result and then released with MemoryManager::Free. A null
  // text answers "no mapping".
  char* text = pad->GetMappingString();
  Text(r, text != nullptr ? text : "no mapping");
  MemoryManager::Free(text);
}

void F_GamepadGetGuid(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  const KQGamePad* pad = ReadPad(a);
  if (pad == nullptr) return Text(r, "device index out of range");
  // The GUID text is used in place and is not freed here, unlike the mapping text.
  Text(r, pad->GetGuid() != nullptr ? pad->GetGuid() : "none");
}

void F_GamepadSetVibration(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  Result_Real(r, 0.0);
  CheckSupport();
  if (KQGamePad* pad = WritablePad(a)) pad->SetMotorSpeeds(QZGetFloat(a, 1), QZGetFloat(a, 2));
}

void F_GamepadAddMappingFromString(RValue&, CInstance*, CInstance*, int, RValue* a) {
  const char* text = QZGetString(a, 0);
  // On success, the parsed mapping is added together with its source text. A failure only logs to
  // the console and leaves the result untouched.
  if (SGamepadMapping* m = SGamepadMapping::CreateFromString(text)) {
    SGamepadMapping::AddToDatabase(m, text);
  } else {
    rel_csol->Output("Unable to parse mapping string - %s\n", text != nullptr ? text : "");
  }
}

void F_GamepadAddMappingFromFile(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  // The result is the value CreateFromFile returns, stored as a real.
  Result_Real(r, SGamepadMapping::CreateFromFile(QZGetString(a, 0)));
}

void F_GamepadGetDatabase(RValue& r, CInstance*, CInstance*, int, RValue*) {
  std::string all;
  // The database is walked as a linked list through next. Each entry becomes one line ending in
  // '\n', so an empty database answers the empty text.
  for (const SGamepadMapping* m = SGamepadMapping::s_pGPDatabaseEntries; m != nullptr; m = m->next) {
    char* text = m->ToString();
    all += text;
    all += '\n';
    MemoryManager::Free(text);
  }
  Text(r, all.c_str());
}

void F_GamepadSetColour(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  Result_Real(r, 0.0);
  CheckSupport();
  const int index = QZGetInt32(a, 0);
  // Only the low 24 bits of the colour are kept, and bit 24 is set. For example, 0xFF0000 becomes
  // 0x1FF0000. The pad number is passed to SetColour as well.
  if (KQGamePad* pad = KQGamePad::Get(index)) pad->SetColour(index, (QZGetUint32(a, 1) & 0xFFFFFFu) | 0x1000000u);
}

const char* OptionName(RValue* a) {
  // A non-string argument 1 gives a null name, which SetOption and GetOption receive as it is.
  return RValue_Kind(&a[1]) == VALUE_STRING ? QZGetString(a, 1) : nullptr;
}

void F_GamepadSetOption(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  // The answer is false unless the slot is filled and SetOption accepts the option. A bad number
  // is refused silently, while an empty slot or a rejected option is logged.
  Result_Bool(r, false);
  CheckSupport();
  const int index = QZGetInt32(a, 0);
  if (!ValidPad(index)) return;
  const char* name = OptionName(a);
  KQGamePad* pad = KQGamePad::ms_ppGamePads[index];
  if (pad == nullptr || !pad->SetOption(name, &a[2])) {
    rel_csol->Output("Failed to set option '%s' for gamepad %d.\n", name != nullptr ? name : "", index);
    return;
  }
  Result_Bool(r, true);
}

void F_GamepadGetOption(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  // The answer stays undefined on any failure. Otherwise it is a copy of the option's stored
  // value.
  Result_Undefined(r);
  CheckSupport();
  const int index = QZGetInt32(a, 0);
  if (!ValidPad(index)) return;
  const char* name = OptionName(a);
  KQGamePad* pad = KQGamePad::ms_ppGamePads[index];
  const GamepadOption* option = pad != nullptr ? pad->GetOption(name) : nullptr;
  if (option == nullptr) {
    rel_csol->Output("Could not get option '%s' for gamepad %d.\n", name != nullptr ? name : "", index);
    return;
  }
  Result_Copy(r, &option->value);
}

// This is one built-in to register: its name, its handler and the argument count given to
// Function_Add.
struct Row {
  const char* name;
  TRoutine handler;
  int argc;
};

// Rows register in table order. gamepad_test_mapping is served by F_GamepadAddMapping, and
// gamepad_set_color and gamepad_set_colour share one handler.
const Row kRows[] = {
    {"gamepad_is_supported", F_GamepadSupported, 0},
    {"gamepad_get_device_count", F_GamepadGetDeviceCount, 0},
    {"gamepad_is_connected", F_GamepadConnected, 1},
    {"gamepad_get_description", F_GamepadGetDescription, 1},
    {"gamepad_get_button_threshold", F_GamepadGetButtonThreshold, 1},
    {"gamepad_set_button_threshold", F_GamepadSetButtonThreshold, 2},
    {"gamepad_get_axis_deadzone", F_GamepadGetAxisDeadzone, 1},
    {"gamepad_set_axis_deadzone", F_GamepadSetAxisDeadzone, 2},
    {"gamepad_button_count", F_GamepadButtonCount, 1},
    {"gamepad_button_check", F_GamepadButtonCheck, 2},
    {"gamepad_button_check_pressed", F_GamepadButtonCheckPressed, 2},
    {"gamepad_button_check_released", F_GamepadButtonCheckReleased, 2},
    {"gamepad_button_value", F_GamepadButtonValue, 2},
    {"gamepad_axis_count", F_GamepadAxisCount, 1},
    {"gamepad_axis_value", F_GamepadAxisValue, 2},
    {"gamepad_hat_value", F_GamepadHatValue, 2},
    {"gamepad_hat_count", F_GamepadHatCount, 1},
    {"gamepad_remove_mapping", F_GamepadRemoveMapping, 1},
    {"gamepad_test_mapping", F_GamepadAddMapping, 2},
    {"gamepad_get_mapping", F_GamepadGetMapping, 1},
    {"gamepad_get_guid", F_GamepadGetGuid, 1},
    {"gamepad_set_vibration", F_GamepadSetVibration, 3},
    {"gamepad_add_hardware_mapping_from_string", F_GamepadAddMappingFromString, 1},
    {"gamepad_add_hardware_mapping_from_file", F_GamepadAddMappingFromFile, 1},
    {"gamepad_get_hardware_mappings", F_GamepadGetDatabase, 0},
    {"gamepad_set_color", F_GamepadSetColour, 2},
    {"gamepad_set_colour", F_GamepadSetColour, 2},
    {"gamepad_set_option", F_GamepadSetOption, 3},
    {"gamepad_get_option", F_GamepadGetOption, 2},
};

}  // namespace

// The mapping sink is assigned before the database is loaded and the back end is started.
void InitGamepadFunctions() {
  for (const Row& row : kRows) Function_Add(row.name, row.handler, row.argc, true);
  g_pGamepadMappingSink = GamepadSDL_AddMapping;
  SGamepadMapping::LoadDatabase();
  GamepadInitM();
}
