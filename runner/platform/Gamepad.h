// The runner's game controllers: one KQGamePad per pad slot, in one table indexed by the pad
// number game code passes to the gamepad built-ins (Function_Gamepad.h).
//
// A back end (GamepadBackend.h) sizes the table, creates the pads, feeds them values once per
// input update and marks them connected or disconnected. Each change of connection queues an
// asynchronous system event (Other 75) whose map holds "event_type" ("gamepad discovered" or
// "gamepad lost") and "pad_index" (the slot, or -1 for a pad outside the table).
//
// Button codes: a plain button index, or an axis read as a button: bit 0x1000 with the axis index
// in the low bits, qualified by 0x2000 (the axis's negative half) or 0x4000 (the whole axis).
// Axis codes: a plain axis index, optionally with 0x8000 (inverted), or 0x1000 with a button index
// (a button read as an axis). Negative codes, and codes naming an input the pad does not have,
// read as false or 0. Main thread only; nothing here allocates on the reading paths.
#pragma once

#include <cstdint>

#include "core/RValue.h"

struct SGamepadMapping;

constexpr int GAMEPAD_SOURCE_AXIS = 0x1000;
constexpr int GAMEPAD_SWITCH_SOURCE_NEG_AXIS = 0x2000;
constexpr int GAMEPAD_SWITCH_SOURCE_FULL_AXIS = 0x4000;
constexpr int GAMEPAD_AXIS_INVERT = 0x8000;
constexpr int GAMEPAD_DESCRIPTION_SIZE = 512;

// One entry of a pad's option table. The name is a constant owned by whoever registered the
// option (null while the entry is free); the value is undefined while free.
struct GamepadOption {
  const char* name;
  RValue value;
  bool changed;
};

class KQGamePad {
 public:
  // The pad table: msGamePadCount slots, each a pad or null.
  static KQGamePad** ms_ppGamePads;
  static int msGamePadCount;

  // Resizes the table to n slots (new ones empty). Pads in dropped slots are not deleted: the back
  // end deletes them first.
  static void SetGamePadCount(int n);
  // Queues "gamepad discovered" for every connected pad (after a game restart).
  static void GamePadRestart();
  // Disconnects every pad ("gamepad lost" for those that were connected) and clears them all.
  static void ForgetAllGamePads();
  // The pad of a slot; null for a number outside the table or an empty slot.
  static KQGamePad* Get(int index) {
    return index >= 0 && index < msGamePadCount ? ms_ppGamePads[index] : nullptr;
  }

  KQGamePad();
  KQGamePad(int32_t buttons, int32_t axes);
  KQGamePad(int32_t buttons, int32_t axes, int32_t options);
  ~KQGamePad();
  KQGamePad(const KQGamePad&) = delete;
  KQGamePad& operator=(const KQGamePad&) = delete;

  // Stores the state; a change queues one event, and a pad now disconnected is cleared.
  void SetConnected(bool connected);
  bool IsConnected() const { return m_connected; }
  // Zeroes every value and frees every option entry.
  void Clear();
  // Copies at most 511 bytes of a non-null text into the description.
  void SetDeviceId(const char* text);
  const char* GetDeviceId() const { return m_description; }
  // Resize the arrays whose count changed; values are kept where they fit.
  void UpdateCounts(int32_t buttons, int32_t axes);
  void UpdateCounts(int32_t buttons, int32_t axes, int32_t hats);
  void UpdateOptionCount(int32_t count);
  // Moves the current values to the previous ones, then takes the given arrays (each may be null;
  // axes only when the pad has axes, hats only when it has hats). The arrays hold at least the
  // pad's counts.
  void Update(const float* buttons, const float* axes);
  void Update(const float* buttons, const float* axes, const uint32_t* hats);

  // Counts while connected, else 0.
  int32_t ButtonCount() const { return m_connected ? m_buttonCount : 0; }
  int32_t AxisCount() const { return m_connected ? m_axisCount : 0; }
  int32_t HatCount() const { return m_connected ? m_hatCount : 0; }

  bool ButtonDown(int32_t code) const;
  bool ButtonPressed(int32_t code) const;
  bool ButtonReleased(int32_t code) const;
  float ButtonValue(int32_t code) const;
  // The value of an axis-sourced button code over the given axes (the current or previous ones).
  float GetButtonValueFromAxis(int32_t code, const float* axes) const;
  float AxisValue(int32_t code) const;
  // The current value of hat index, 0 outside the hat count (not gated by the connection).
  int32_t HatValue(int32_t index) const;

  float m_buttonThreshold = 0.5f;  // set by the built-ins within 0 to 1
  float m_axisDeadzone = 0.0f;
  // Each clamped to 0 to 1.
  void SetMotorSpeeds(float left, float right);
  float MotorSpeed(int side) const { return m_motorSpeeds[side & 1]; }
  // No light bar on this platform.
  void SetColour(int32_t, uint32_t) {}

  // Mappings: a pad's own mapping is deleted when replaced or removed; a database mapping is not.
  void AddMapping(const char* text);
  void RemoveMapping();
  // Stores the GUID as 32 lower-case hexadecimal digits and takes the database's mapping for it
  // on this platform (or none).
  void FindMappingFromGUID(const uint8_t guid[16]);
  const SGamepadMapping* GetMapping() const { return m_mapping; }
  // New memory-manager text of the mapping's written form, or null without a mapping.
  char* GetMappingString() const;
  const char* GetGuid() const { return m_guid; }
  void SetGuid(const char* text);

  // Options: names compare ignoring case.
  GamepadOption* GetOption(const char* name);
  // Replaces the entry's value with a counted copy; false when no entry has the name.
  bool SetOption(const char* name, const RValue* value);
  // Give the first free entry the name and the value; nothing when none is free.
  void SelectNextUninitializedOption(const char* name);
  void InitOptionBool(const char* name, bool value);
  void InitOptionInt32(const char* name, int32_t value);
  void InitOptionInt64(const char* name, int64_t value);
  void InitOptionDouble(const char* name, double value);
  void InitOptionString(const char* name, const char* value);
  int32_t OptionCount() const { return m_optionCount; }

 private:
  float ButtonOf(int32_t code, const float* buttons, const float* axes) const;
  GamepadOption* NextFreeOption(const char* name);
  void FreeOptions();
  void DropMapping();

  bool m_connected = false;
  int32_t m_buttonCount = 0;
  int32_t m_axisCount = 0;
  int32_t m_hatCount = 0;
  float* m_prevButtons = nullptr;
  float* m_buttons = nullptr;
  float* m_axes = nullptr;
  float* m_prevAxes = nullptr;
  int32_t* m_hats = nullptr;
  int32_t* m_prevHats = nullptr;
  SGamepadMapping* m_mapping = nullptr;
  char* m_guid = nullptr;
  float m_motorSpeeds[2] = {0.0f, 0.0f};
  char m_description[GAMEPAD_DESCRIPTION_SIZE] = {};
  GamepadOption* m_options = nullptr;
  int32_t m_optionCount = 0;
};
