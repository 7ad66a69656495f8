// Readable event names; see EventNames.h.
#include "run/EventNames.h"

#include <cstdio>

#include "run/Object.h"

namespace {

// Shared by every unnamed slot of the tables below and by each lookup that falls outside them.
const char kUnknown[] = "<unknown>";

// Holds KeyToStr's built names ("A-key", "Keypad-4", "F12"); 64 bytes hold any of them, and each
// call overwrites the last.
char g_keyText[64];
// Get_Event_Name and Get_Event_Name_Short write the names they have to format here; snprintf cuts
// anything longer than 511 characters.
char g_eventText[512];

// Indexed by the mouse subtype itself: slot 16 is "Joystick 1 Left" and slot 60 is "Mouse Wheel
// Up". Gaps in the numbering hold kUnknown so the later positions stay aligned.
const char* const kMouseNames[62] = {
    "Left Button", "Right Button", "Middle Button", "No Button", "Left Pressed", "Right Pressed",
    "Middle Pressed", "Left Released", "Right Released", "Middle Released", "Mouse Enter", "Mouse Leave",
    kUnknown, kUnknown, kUnknown, kUnknown,
    "Joystick 1 Left", "Joystick 1 Right", "Joystick 1 Up", "Joystick 1 Down", kUnknown,
    "Joystick 1 Button 1", "Joystick 1 Button 2", "Joystick 1 Button 3", "Joystick 1 Button 4",
    "Joystick 1 Button 5", "Joystick 1 Button 6", "Joystick 1 Button 7", "Joystick 1 Button 8",
    kUnknown, kUnknown,
    "Joystick 2 Left", "Joystick 2 Right", "Joystick 2 Up", "Joystick 2 Down", kUnknown,
    "Joystick 2 Button 1", "Joystick 2 Button 2", "Joystick 2 Button 3", "Joystick 2 Button 4",
    "Joystick 2 Button 5", "Joystick 2 Button 6", "Joystick 2 Button 7", "Joystick 2 Button 8",
    kUnknown, kUnknown, kUnknown, kUnknown, kUnknown, kUnknown,
    "Glob Left Button", "Glob Right Button", "Glob Middle Button", "Glob Left Pressed", "Glob Right Pressed",
    "Glob Middle Pressed", "Glob Left Released", "Glob Right Released", "Glob Middle Released", kUnknown,
    "Mouse Wheel Up", "Mouse Wheel Down",
};

// Indexed by the other-event subtype: 10 to 25 are the user events, 40 to 47 and 50 to 57 are the
// per-view events, and 58 is the last entry.
const char* const kOtherNames[59] = {
    "Outside Room", "Intersect Boundary", "Game Start", "Game End", "Room Start", "Room End",
    "No More Lives", "Animation End", "End Of Path", "No More Health",
    "User Defined 0", "User Defined 1", "User Defined 2", "User Defined 3", "User Defined 4",
    "User Defined 5", "User Defined 6", "User Defined 7", "User Defined 8", "User Defined 9",
    "User Defined 10", "User Defined 11", "User Defined 12", "User Defined 13", "User Defined 14",
    "User Defined 15",
    kUnknown, kUnknown, kUnknown, kUnknown,
    "Close Button",
    kUnknown, kUnknown, kUnknown, kUnknown, kUnknown, kUnknown, kUnknown, kUnknown, kUnknown,
    "Outside View 0", "Outside View 1", "Outside View 2", "Outside View 3", "Outside View 4",
    "Outside View 5", "Outside View 6", "Outside View 7",
    kUnknown, kUnknown,
    "Boundary View 0", "Boundary View 1", "Boundary View 2", "Boundary View 3", "Boundary View 4",
    "Boundary View 5", "Boundary View 6", "Boundary View 7",
    "Animation Update",
};

// Indexed by subtype minus 60, so subtype 62 reads "HTTP" and 64 and 65 have no name.
const char* const kWebNames[16] = {
    "Image Loaded", "Sound Loaded", "HTTP", "Dialog", kUnknown, kUnknown, "IAP", "Cloud",
    "Networking", "Steam", "Social", "Push", "Save-Load", "Audio Recording", "Audio Playback",
    "System Event",
};

}  // namespace

const char* StepToStr(int subtype) {
  // Subtype 0, the plain step, gets an empty text, so its short name is just "Step".
  if (subtype == 1) return "Begin";
  if (subtype == 2) return "End";
  return "";
}

const char* KeyToStr(int key) {
  switch (key) {
    case 0: return "<no key>";
    case 1: return "<any key>";
    case 8: return "<Backspace>";
    case 9: return "<Tab>";
    case 13: return "<Enter>";
    case 16: return "<Shift>";
    case 17: return "<Ctrl>";
    case 18: return "<Alt>";
    case 27: return "<Escape>";
    case 32: return "<Space>";
    case 33: return "<Page Up>";
    case 34: return "<Page Down>";
    case 35: return "<End>";
    case 36: return "<Home>";
    case 37: return "<Left>";
    case 38: return "<Up>";
    case 39: return "<Right>";
    case 40: return "<Down>";
    case 45: return "<Insert>";
    case 46: return "<Delete>";
    case 106: return "Keypad *";
    case 107: return "Keypad +";
    case 109: return "Keypad -";
    case 110: return "Keypad .";
    case 111: return "Keypad /";
    default: break;
  }
  // Digit and letter codes print as the character itself: 65 gives "A-key" and 48 gives "0-key".
  if ((key >= 48 && key <= 57) || (key >= 65 && key <= 90)) {
    std::snprintf(g_keyText, sizeof g_keyText, "%c-key", key);
    return g_keyText;
  }
  // Codes 96 to 105 are the keypad digits: 100 gives "Keypad-4".
  if (key >= 96 && key <= 105) {
    std::snprintf(g_keyText, sizeof g_keyText, "Keypad-%d", key - 96);
    return g_keyText;
  }
  // Function keys start at 112, so 112 gives "F1" and 123 gives "F12".
  if (key >= 112 && key <= 123) {
    std::snprintf(g_keyText, sizeof g_keyText, "F%d", key - 111);
    return g_keyText;
  }
  return kUnknown;
}

const char* MouseToStr(int subtype) {
  // The range check keeps the index inside the 62 slots; negative subtypes also answer
  // "<unknown>".
  return (subtype >= 0 && subtype < 62) ? kMouseNames[subtype] : kUnknown;
}

const char* OtherToStr(int subtype) {
  return (subtype >= 0 && subtype < 59) ? kOtherNames[subtype] : kUnknown;
}

const char* WebToStr(int subtype) {
  // Subtypes 60 to 75 map onto the 16 slots; anything else, including the other-event range, is
  // "<unknown>".
  return (subtype >= 60 && subtype <= 75) ? kWebNames[subtype - 60] : kUnknown;
}

// Types 11 to 13 and anything above 14 fall to "<Unknown Event>". For type 4 the subtype is an
// object index and is named through Object_Name.
const char* Get_Event_Name(int type, int subtype) {
  char* out = g_eventText;
  const size_t n = sizeof g_eventText;
  switch (type) {
    case 0: return "Create Event";
    case 1: return "Destroy Event";
    case 2: std::snprintf(out, n, "Alarm Event for alarm %d", subtype); break;
    case 3: std::snprintf(out, n, " Step Event%d", subtype); break;
    case 4: std::snprintf(out, n, " Step Event%s", Object_Name(subtype)); break;
    // Key 13 gives "Keyboard Event for <Enter> Key"; KeyToStr writes its own buffer, so the two
    // texts do not overlap.
    case 5: std::snprintf(out, n, "%s%s%s", "Keyboard Event for ", KeyToStr(subtype), " Key"); break;
    case 6: std::snprintf(out, n, "%s%s", "Mouse Event for ", MouseToStr(subtype)); break;
    case 7:
      // Subtypes up to 59 are other events, so 59 itself reads "Other Event: <unknown>"; 60 and
      // above go to the asynchronous names.
      if (subtype <= 59)
        std::snprintf(out, n, "%s%s", "Other Event: ", OtherToStr(subtype));
      else
        std::snprintf(out, n, "Async Event: %s", WebToStr(subtype));
      break;
    case 8: return "Draw Event";
    case 9: std::snprintf(out, n, "%s%s%s", "Key Press Event for ", KeyToStr(subtype), " Key"); break;
    case 10: std::snprintf(out, n, "%s%s%s", "Key Release Event for ", KeyToStr(subtype), " Key"); break;
    case 14: return "PreCreate Event";
    default: return "<Unknown Event>";
  }
  return out;
}

// Type 4 and the key, mouse and other types hand back the lookup's own text. For keys that text
// may live in g_keyText, not in g_eventText.
const char* Get_Event_Name_Short(int type, int subtype) {
  char* out = g_eventText;
  const size_t n = sizeof g_eventText;
  switch (type) {
    case 0: return "Create";
    case 1: return "Destroy";
    case 2: std::snprintf(out, n, "Alarm %d", subtype); break;
    // Subtype 1 gives "BeginStep" and 0 gives "Step".
    case 3: std::snprintf(out, n, "%s%s", StepToStr(subtype), "Step"); break;
    case 4: return Object_Name(subtype);
    case 5: return KeyToStr(subtype);
    case 6: return MouseToStr(subtype);
    case 7:
      if (subtype <= 59) return OtherToStr(subtype);
      return WebToStr(subtype);
    case 8: return "Draw";
    case 9: std::snprintf(out, n, "%s%s", "press ", KeyToStr(subtype)); break;
    case 10: std::snprintf(out, n, "%s%s", "release ", KeyToStr(subtype)); break;
    case 14: return "PreCreate";
    default: return "<Unknown Event>";
  }
  return out;
}
