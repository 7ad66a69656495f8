// Readable names of events (type and subtype) for error reports and debugger texts: a long form
// ("Keyboard Event for A-key Key") and a short form ("A-key"), with the name tables of the key,
// mouse, other and asynchronous subtypes.
//
// Main thread only: KeyToStr, Get_Event_Name and Get_Event_Name_Short write into static buffers
// that stay valid until the next call of the same function (the two event-name functions share
// one buffer). The other results are constant texts.
#pragma once

// "Begin" for 1, "End" for 2, else an empty text.
const char* StepToStr(int subtype);
// "<no key>", "A-key", "Keypad-4", "F1", ...; "<unknown>" for codes without a name.
const char* KeyToStr(int key);
// Mouse subtypes 0 to 61 ("Left Button", "Joystick 1 Up", ...); "<unknown>" otherwise.
const char* MouseToStr(int subtype);
// Other subtypes 0 to 58 ("Outside Room", "User Defined 3", ...); "<unknown>" otherwise.
const char* OtherToStr(int subtype);
// Asynchronous subtypes 60 to 75 ("HTTP", "Save-Load", ...); "<unknown>" otherwise.
const char* WebToStr(int subtype);

// Long name, e.g. " Step Event0", "Alarm Event for alarm 3", "Other Event: Room Start".
const char* Get_Event_Name(int type, int subtype);
// Short name, e.g. "BeginStep", "Alarm 3", "press A-key".
const char* Get_Event_Name_Short(int type, int subtype);
