// Game controllers and the pad table; see Gamepad.h. Connection events go out through the
// asynchronous event queue of data/AsyncRequest.h with a map made by data/DS_Helpers.h.
#include "platform/Gamepad.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>

#include "core/BuiltinResult.h"
#include "core/Console.h"
#include "core/MemoryManager.h"
#include "core/WorldConstants.h"
#include "data/AsyncRequest.h"
#include "data/DS_Helpers.h"
#include "platform/GamepadMapping.h"
#include "platform/Shell.h"

// Keeps the global pad table and, for each pad, paired current and previous arrays of buttons,
// axes and hats. A back end sizes the table with SetGamePadCount, places pads in it and feeds them
// with Update. Update shifts the current values into the previous arrays before taking new ones.
// The readers compare the two arrays against m_buttonThreshold to report presses and releases, and
// apply m_axisDeadzone to axes. SetConnected queues an asynchronous event carrying the pad's slot
// each time the state changes. Each pad also owns a fixed-size option table whose entries are
// claimed by name, a GUID text and a mapping that is either its own or shared with the database.
KQGamePad** KQGamePad::ms_ppGamePads = nullptr;
int KQGamePad::msGamePadCount = 0;

namespace {


// A linear scan; a pad that is not in any slot gives -1, which goes into the event as the pad
// index.
int IndexOf(const KQGamePad* pad) {
  for (int i = 0; i < KQGamePad::msGamePadCount; ++i)
    if (KQGamePad::ms_ppGamePads[i] == pad) return i;
  return -1;
}

void QueueConnectionEvent(const KQGamePad* pad, bool connected) {
  const int map = CreateDsMap(2, "event_type", 0.0, connected ? "gamepad discovered" : "gamepad lost",
                              "pad_index", static_cast<double>(IndexOf(pad)), static_cast<const char*>(nullptr));
  // The event is queued only when the map was created (a non-negative id).
  if (map >= 0) CreateAsynEventWithDSMap(map, ev_async_system);
}

// Resizes a zero-filled array, keeping what fits.
template <typename T>
void Resize(T*& array, int32_t oldCount, int32_t newCount) {
  // new T[n]() zero-fills, so grown entries read 0; e.g. 4 to 6 copies 4 values and leaves 2
  // zeros, while 6 to 4 copies 4. A new count of 0 leaves null. The memcpy relies on T being a
  // plain type such as float or int32_t.
  T* fresh = newCount > 0 ? new T[newCount]() : nullptr;
  if (array != nullptr && fresh != nullptr) std::memcpy(fresh, array, sizeof(T) * std::min(oldCount, newCount));
  delete[] array;
  array = fresh;
}

void ResetOption(GamepadOption& o) {
  // Releases the value's reference before marking it undefined; clearing the name makes the entry
  // free for NextFreeOption.
  FREE_RValue(&o.value);
  o.value.kind = VALUE_UNDEFINED;
  o.name = nullptr;
  o.changed = false;
}

}  // namespace

void KQGamePad::SetGamePadCount(int n) {
  rel_csol->Output("Attempting to set gamepadcount to %d\n", n);
  if (n < 0) n = 0;
  // Checked after the clamp, so any negative count on an empty table returns here without
  // reallocating.
  if (n == msGamePadCount) return;
  KQGamePad** table = n > 0 ? new KQGamePad*[n]() : nullptr;
  // Slots past the old count stay null from the zero-filled new table.
  for (int i = 0; i < std::min(n, msGamePadCount); ++i) table[i] = ms_ppGamePads[i];
  delete[] ms_ppGamePads;
  ms_ppGamePads = table;
  msGamePadCount = n;
}

void KQGamePad::GamePadRestart() {
  for (int i = 0; i < msGamePadCount; ++i)
    if (ms_ppGamePads[i] != nullptr && ms_ppGamePads[i]->m_connected) QueueConnectionEvent(ms_ppGamePads[i], true);
}

void KQGamePad::ForgetAllGamePads() {
  for (int i = 0; i < msGamePadCount; ++i) {
    KQGamePad* pad = ms_ppGamePads[i];
    if (pad == nullptr) continue;
    // Queues "gamepad lost" only for a pad that was connected, while the Clear after it runs for
    // every pad.
    pad->SetConnected(false);
    pad->Clear();
  }
}

// The main loop's restart entry (Shell.h).
void GamePadRestart() { KQGamePad::GamePadRestart(); }

KQGamePad::KQGamePad() = default;

// Starts with no options.
KQGamePad::KQGamePad(int32_t buttons, int32_t axes) : KQGamePad(buttons, axes, 0) {}

KQGamePad::KQGamePad(int32_t buttons, int32_t axes, int32_t options) {
  // Hats start at 0; the three-argument form is used so the current hat count, still 0, is not
  // read.
  UpdateCounts(buttons, axes, 0);
  UpdateOptionCount(options);
}

KQGamePad::~KQGamePad() {
  delete[] m_prevButtons;
  delete[] m_buttons;
  delete[] m_axes;
  delete[] m_prevAxes;
  delete[] m_hats;
  delete[] m_prevHats;
  // The GUID comes from MemoryManager, so it is returned there rather than with delete.
  MemoryManager::Free(m_guid);
  FreeOptions();
  DropMapping();
}

void KQGamePad::SetConnected(bool connected) {
  // An unchanged state queues nothing, so repeated reports never duplicate events.
  if (connected == m_connected) return;
  m_connected = connected;
  // The event goes out before the values are cleared; only a disconnect clears.
  QueueConnectionEvent(this, connected);
  if (!connected) Clear();
}

void KQGamePad::Clear() {
  // The guards matter because a zero count leaves the arrays null.
  if (m_buttonCount > 0) {
    std::memset(m_buttons, 0, sizeof(float) * m_buttonCount);
    std::memset(m_prevButtons, 0, sizeof(float) * m_buttonCount);
  }
  if (m_axisCount > 0) {
    std::memset(m_axes, 0, sizeof(float) * m_axisCount);
    std::memset(m_prevAxes, 0, sizeof(float) * m_axisCount);
  }
  if (m_hatCount > 0) {
    std::memset(m_hats, 0, sizeof(int32_t) * m_hatCount);
    std::memset(m_prevHats, 0, sizeof(int32_t) * m_hatCount);
  }
  // Option entries lose their names too, so the back end must register them again.
  for (int32_t i = 0; i < m_optionCount; ++i) ResetOption(m_options[i]);
}

void KQGamePad::SetDeviceId(const char* text) {
  // Compares only the first 511 bytes, the part that can be stored, so a longer text that matches
  // them changes nothing.
  if (text == nullptr || std::strncmp(text, m_description, sizeof m_description - 1) == 0) return;
  std::strncpy(m_description, text, sizeof m_description - 1);
  m_description[sizeof m_description - 1] = 0;
}

// Keeps the current hat count.
void KQGamePad::UpdateCounts(int32_t buttons, int32_t axes) { UpdateCounts(buttons, axes, m_hatCount); }

void KQGamePad::UpdateCounts(int32_t buttons, int32_t axes, int32_t hats) {
  buttons = std::max(buttons, 0);
  axes = std::max(axes, 0);
  hats = std::max(hats, 0);
  // Current and previous arrays are resized as a pair, so both always have the count's length.
  if (buttons != m_buttonCount) {
    Resize(m_buttons, m_buttonCount, buttons);
    Resize(m_prevButtons, m_buttonCount, buttons);
    m_buttonCount = buttons;
  }
  if (axes != m_axisCount) {
    Resize(m_axes, m_axisCount, axes);
    Resize(m_prevAxes, m_axisCount, axes);
    m_axisCount = axes;
  }
  if (hats != m_hatCount) {
    Resize(m_hats, m_hatCount, hats);
    Resize(m_prevHats, m_hatCount, hats);
    m_hatCount = hats;
  }
}

void KQGamePad::UpdateOptionCount(int32_t count) {
  count = std::max(count, 0);
  if (count == m_optionCount) return;
  // A free entry has a null name and an undefined value.
  auto* table = count > 0 ? new GamepadOption[count] : nullptr;
  for (int32_t i = 0; i < count; ++i) {
    if (i < m_optionCount) {
      table[i] = m_options[i];  // the value moves over with its reference
    } else {
      table[i].name = nullptr;
      table[i].value = RValue{};
      table[i].value.kind = VALUE_UNDEFINED;
      table[i].changed = false;
    }
  }
  // Values of entries dropped by a shrink are released; the kept ones were copied over, not
  // duplicated.
  for (int32_t i = count; i < m_optionCount; ++i) FREE_RValue(&m_options[i].value);
  delete[] m_options;
  m_options = table;
  m_optionCount = count;
}

void KQGamePad::FreeOptions() { UpdateOptionCount(0); }

void KQGamePad::Update(const float* buttons, const float* axes) {
  // Saving the previous values first is what gives one-update edges; e.g. a button going 0 then 1
  // reads as pressed for exactly that update.
  if (m_buttonCount > 0) std::memcpy(m_prevButtons, m_buttons, sizeof(float) * m_buttonCount);
  if (m_axisCount > 0) std::memcpy(m_prevAxes, m_axes, sizeof(float) * m_axisCount);
  // A null array keeps the current values, so after the shift previous equals current and no edge
  // is reported.
  if (buttons != nullptr && m_buttonCount > 0) std::memcpy(m_buttons, buttons, sizeof(float) * m_buttonCount);
  if (axes != nullptr && m_axisCount > 0) std::memcpy(m_axes, axes, sizeof(float) * m_axisCount);
}

void KQGamePad::Update(const float* buttons, const float* axes, const uint32_t* hats) {
  // Hats are shifted before the two-argument Update runs; the unsigned hat values are copied bit
  // for bit into the signed array.
  if (m_hatCount > 0) std::memcpy(m_prevHats, m_hats, sizeof(int32_t) * m_hatCount);
  Update(buttons, axes);
  if (hats != nullptr && m_hatCount > 0) std::memcpy(m_hats, hats, sizeof(int32_t) * m_hatCount);
}

float KQGamePad::GetButtonValueFromAxis(int32_t code, const float* axes) const {
  // e.g. 0x2003 reads the negative half of axis 3: with the axis at -0.8 and a dead zone of 0.2 it
  // gives 0.8.
  const bool negative = (code & GAMEPAD_SWITCH_SOURCE_NEG_AXIS) != 0;
  const bool full = (code & GAMEPAD_SWITCH_SOURCE_FULL_AXIS) != 0;
  // A code may not ask for both halves at once, nor name an axis the pad lacks.
  if (negative && full) return 0.0f;
  // Removing the three flag bits leaves the axis index.
  const int32_t index = code & ~(GAMEPAD_SOURCE_AXIS | GAMEPAD_SWITCH_SOURCE_NEG_AXIS | GAMEPAD_SWITCH_SOURCE_FULL_AXIS);
  if (index < 0 || index >= m_axisCount) return 0.0f;
  const float dz = m_axisDeadzone;
  const float v = axes[index];
  if (negative) return v < -dz ? std::fabs(v) : 0.0f;
  // The whole axis passes any value above -dz, so with dz 0.2 a value of -0.1 returns -0.1 rather
  // than 0.
  if (full) return v > -dz ? v : 0.0f;
  // The positive half reads 0 inside the dead zone, as the negative half does.
  return v > dz ? v : 0.0f;
}

float KQGamePad::ButtonOf(int32_t code, const float* buttons, const float* axes) const {
  // Negative codes read 0 before any bit test.
  if (code < 0) return 0.0f;
  if (code & GAMEPAD_SOURCE_AXIS) return GetButtonValueFromAxis(code, axes);
  return code < m_buttonCount ? buttons[code] : 0.0f;
}

bool KQGamePad::ButtonDown(int32_t code) const {
  // Plain button codes past the count are rejected before reading; axis-sourced codes are
  // range-checked in GetButtonValueFromAxis.
  if (code < 0 || (!(code & GAMEPAD_SOURCE_AXIS) && code >= m_buttonCount)) return false;
  return ButtonOf(code, m_buttons, m_axes) >= m_buttonThreshold;
}

bool KQGamePad::ButtonPressed(int32_t code) const {
  if (code < 0 || (!(code & GAMEPAD_SOURCE_AXIS) && code >= m_buttonCount)) return false;
  const float t = m_buttonThreshold;
  // With threshold 0.5, previous 0.3 and current 0.7 is a press; 0.7 both times is not.
  return ButtonOf(code, m_buttons, m_axes) >= t && ButtonOf(code, m_prevButtons, m_prevAxes) < t;
}

bool KQGamePad::ButtonReleased(int32_t code) const {
  if (code < 0 || (!(code & GAMEPAD_SOURCE_AXIS) && code >= m_buttonCount)) return false;
  const float t = m_buttonThreshold;
  // The mirror of ButtonPressed: below the threshold now and at or above it before.
  return ButtonOf(code, m_buttons, m_axes) < t && ButtonOf(code, m_prevButtons, m_prevAxes) >= t;
}

float KQGamePad::ButtonValue(int32_t code) const { return ButtonOf(code, m_buttons, m_axes); }

float KQGamePad::AxisValue(int32_t code) const {
  if (code < 0) return 0.0f;
  if (code & GAMEPAD_SOURCE_AXIS) {
    // A button read as an axis returns the raw button value, with no dead zone applied.
    const int32_t button = code & ~GAMEPAD_SOURCE_AXIS;
    return button < m_buttonCount ? m_buttons[button] : 0.0f;
  }
  // Only the invert bit is masked, so a code carrying other flag bits lands outside the count and
  // reads 0.
  const int32_t index = code & ~GAMEPAD_AXIS_INVERT;
  if (index >= m_axisCount) return 0.0f;
  float v = m_axes[index];
  const float dz = m_axisDeadzone;
  if (dz > 0.0f) {
    const float magnitude = std::fabs(v);
    if (magnitude < dz) {
      v = 0.0f;
    } else {
      const float sign = v < 0.0f ? -1.0f : 1.0f;
      // Rescales what is left past the dead zone to 0 to 1; e.g. with dz 0.2, 0.6 gives 0.4/0.8 =
      // 0.5. A dead zone of 1 or more yields ±1 and avoids dividing by zero.
      v = dz >= 1.0f ? sign : sign * (magnitude - dz) / (1.0f - dz);
    }
  }
  // The inversion is applied after the dead zone.
  return (code & GAMEPAD_AXIS_INVERT) ? -v : v;
}

int32_t KQGamePad::HatValue(int32_t index) const { return index >= 0 && index < m_hatCount ? m_hats[index] : 0; }

void KQGamePad::SetMotorSpeeds(float left, float right) {
  auto clamp01 = [](float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; };  // NaN reads 0
  m_motorSpeeds[0] = clamp01(left);
  m_motorSpeeds[1] = clamp01(right);
}

void KQGamePad::DropMapping() {
  // A mapping flagged inDatabase is shared with the database and is only let go, never deleted.
  if (m_mapping != nullptr && !m_mapping->inDatabase) delete m_mapping;
  m_mapping = nullptr;
}

void KQGamePad::AddMapping(const char* text) {
  DropMapping();
  // The old mapping is dropped even for a null text, so null acts like RemoveMapping.
  if (text != nullptr) m_mapping = SGamepadMapping::CreateFromString(text);
}

void KQGamePad::RemoveMapping() { DropMapping(); }

void KQGamePad::FindMappingFromGUID(const uint8_t guid[16]) {
  DropMapping();
  // 32 digits and the terminator.
  char digits[33];
  Gamepad_FormatGuid(guid, digits);
  // The GUID is stored before the lookup, so a pad keeps its GUID even when the database has no
  // mapping for it.
  SetGuid(digits);
  m_mapping = SGamepadMapping::FindFromGUIDText(digits);
}

char* KQGamePad::GetMappingString() const { return m_mapping != nullptr ? m_mapping->ToString() : nullptr; }

void KQGamePad::SetGuid(const char* text) {
  MemoryManager::Free(m_guid);
  m_guid = nullptr;
  if (text == nullptr) return;
  // Copies the terminator too; a null text leaves the GUID null.
  const size_t n = std::strlen(text) + 1;
  m_guid = static_cast<char*>(MemoryManager::Alloc(n, __FILE__, __LINE__, false));
  std::memcpy(m_guid, text, n);
}

GamepadOption* KQGamePad::GetOption(const char* name) {
  if (name == nullptr) return nullptr;
  for (int32_t i = 0; i < m_optionCount; ++i)
    if (m_options[i].name != nullptr && strcasecmp(m_options[i].name, name) == 0) return &m_options[i];
  return nullptr;
}

bool KQGamePad::SetOption(const char* name, const RValue* value) {
  GamepadOption* o = GetOption(name);
  if (o == nullptr || value == nullptr) return false;
  COPY_RValue(&o->value, value);
  // Marks the entry so a later reader can tell it was changed.
  o->changed = true;
  return true;
}

GamepadOption* KQGamePad::NextFreeOption(const char* name) {
  for (int32_t i = 0; i < m_optionCount; ++i) {
    GamepadOption& o = m_options[i];
    if (o.name != nullptr) continue;
    // Stores the caller's pointer as it is, so the name must outlive the entry; a full table gives
    // null and the Init calls do nothing.
    o.name = name;
    o.changed = true;
    return &o;
  }
  return nullptr;
}

void KQGamePad::SelectNextUninitializedOption(const char* name) { NextFreeOption(name); }

void KQGamePad::InitOptionBool(const char* name, bool value) {
  if (GamepadOption* o = NextFreeOption(name)) Result_Bool(o->value, value);
}
void KQGamePad::InitOptionInt32(const char* name, int32_t value) {
  if (GamepadOption* o = NextFreeOption(name)) {
    FREE_RValue(&o->value);
    // Clears all 64 bits before writing the low 32, so no bytes of an earlier 64-bit value remain.
    o->value.v64 = 0;
    o->value.v32 = value;
    o->value.flags = 0;
    o->value.kind = VALUE_INT32;
  }
}
void KQGamePad::InitOptionInt64(const char* name, int64_t value) {
  if (GamepadOption* o = NextFreeOption(name)) Result_Int64(o->value, value);
}
void KQGamePad::InitOptionDouble(const char* name, double value) {
  if (GamepadOption* o = NextFreeOption(name)) Result_Real(o->value, value);
}
void KQGamePad::InitOptionString(const char* name, const char* value) {
  if (GamepadOption* o = NextFreeOption(name)) QZCreateString(&o->value, value);
}
