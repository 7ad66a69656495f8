// The gamepad back end: what the rest of the runner calls to start, stop and update gamepads and
// to turn the runner's button and axis constants into the codes of a pad (Gamepad.h).
//
// At start-up GamepadInitM looks for the companion library "libZuvaGamepad.so" beside the
// executable. When it opens and exports all six entry points, every gamepad call goes to it;
// otherwise the runner's own back end over SDL's game-controller layer (linux/GamepadSDL.cpp)
// runs four pad slots, slot i fed by the i-th open controller in connection order. Main thread.
#pragma once

#include <cstdint>

// The runner's gamepad constants.
constexpr int32_t GP_FACE1 = 32769, GP_FACE2 = 32770, GP_FACE3 = 32771, GP_FACE4 = 32772;
constexpr int32_t GP_SHOULDERL = 32773, GP_SHOULDERR = 32774, GP_SHOULDERLB = 32775, GP_SHOULDERRB = 32776;
constexpr int32_t GP_SELECT = 32777, GP_START = 32778, GP_STICKL = 32779, GP_STICKR = 32780;
constexpr int32_t GP_PADU = 32781, GP_PADD = 32782, GP_PADL = 32783, GP_PADR = 32784;
constexpr int32_t GP_AXISLH = 32785, GP_AXISLV = 32786, GP_AXISRH = 32787, GP_AXISRV = 32788;

// The runner's own back end: four slots of 26 buttons and 4 axes.
constexpr int GAMEPAD_SLOTS = 4;
constexpr int GAMEPAD_BUTTONS = 26;
constexpr int GAMEPAD_AXES = 4;

// Kinds of the device feeding a slot: 0 none or one the device layer cannot map, 2 a mapped
// controller (the extended layout).
extern int32_t g_PadType[GAMEPAD_SLOTS];

void GamepadInitM();
void GamepadQuitM();
void GamepadUpdateM();
bool GamepadSupportedM();
void GamepadReportFailureM();
// Constants of 0x8000 and above are translated (-1 when unknown, or for a slot without a mapped
// controller); smaller numbers are raw codes and pass unchanged.
int32_t TranslateGamepadButtonM(int32_t pad, int32_t constant);
int32_t TranslateGamepadAxisM(int32_t pad, int32_t constant);
// Where the companion library is looked for: the executable's folder.
const char* Gamepad_CompanionPath();
// GamepadInitM with the companion library looked for at path.
void Gamepad_StartBackend(const char* path);

// The runner's own translations (used when the companion library is not).
int32_t TranslateIOSGamepadButton(int32_t pad, int32_t constant);
int32_t TranslateIOSGamepadAxis(int32_t pad, int32_t constant);

// The SDL back end (linux/GamepadSDL.cpp): starts SDL's game-controller layer (once per process;
// mappings may arrive before), closes the open devices, and runs one update of the four slots.
void GamepadSDL_Init();
void GamepadSDL_Quit();
void GamepadSDL_Update();
// Hands one mapping line to SDL's own mapping list.
void GamepadSDL_AddMapping(const char* text);
