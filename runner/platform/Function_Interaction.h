// The interaction built-in family: messages, questions, text input, logins, errors, high scores,
// file-name panels, and the keyboard and mouse built-ins over the input state (Input.h). The
// asynchronous dialogs go through the dialog queue (Dialogs.h) and answer with their request id;
// the file-name panels run the system's panels modally and admit the chosen file to the load or
// save whitelist. Main thread only.
#pragma once

class CInstance;
struct RValue;

// Registers the family in its fixed order (compiled code binds built-ins by index); called once
// while the built-in families are registered. Keeps a copy of the game's display name as the
// dialogs' window caption.
void InitInteractionFunctions();

// The compiled-code entries of keyboard_check and keyboard_check_direct.
bool QZKQL_keyboard_check(int key);
bool QZKQL_keyboard_check_direct(int key);

// The mouse-button checks shared by the mouse and pointer-device rows: button 0 none held, -1 any,
// 1 to 5 one button; other buttons and devices outside 0 to 9 read as up.
void F_CheckMouseButton_Common(RValue& result, CInstance* self, CInstance* other, int button, int device);
void F_CheckMouseButtonPressed_Common(RValue& result, CInstance* self, CInstance* other, int button, int device);
void F_CheckMouseButtonReleased_Common(RValue& result, CInstance* self, CInstance* other, int button, int device);
