// Gamepads: one input update of the SDL back end with four virtual controllers connected, and one
// gamepad_button_check call through the built-in table on a connected pad.
#include <benchmark/benchmark.h>

#include "core/BuiltinResult.h"
#include "core/Console.h"
#include "core/Function.h"
#include "core/MemoryManager.h"
#include "data/AsyncRequest.h"
#include "data/BufferMutex.h"
#include "platform/Function_Gamepad.h"
#include "platform/Gamepad.h"
#include "platform/GamepadBackend.h"
#include "support/VirtualPad.h"

namespace {

// Registers the family (which starts the back end) and attaches four virtual controllers, each
// with a button held and a stick pushed so that every update carries values.
void Start() {
  static bool started = false;
  if (started) return;
  started = true;
  MemoryManager::Init();
  BufferMutex_Init();
  g_InhibitConsoleStdout = true;
  InitGamepadFunctions();
  for (int i = 0; i < GAMEPAD_SLOTS; ++i) {
    SDL_Joystick* js = AttachVirtualPad("Bench Pad", static_cast<Uint16>(i + 1));
    SDL_JoystickSetVirtualButton(js, SDL_CONTROLLER_BUTTON_A, 1);
    SDL_JoystickSetVirtualAxis(js, SDL_CONTROLLER_AXIS_LEFTX, 20000);
  }
  GamepadUpdateM();
  HttpRequest_FreeAll();  // the connection events
}

void BM_GamepadUpdateFourPads(benchmark::State& state) {
  Start();
  for (auto _ : state) GamepadUpdateM();
  int connected = 0;
  for (int i = 0; i < GAMEPAD_SLOTS; ++i) connected += KQGamePad::ms_ppGamePads[i]->IsConnected() ? 1 : 0;
  if (connected != GAMEPAD_SLOTS) state.SkipWithError("the virtual controllers are not connected");
}
BENCHMARK(BM_GamepadUpdateFourPads);

void BM_GamepadButtonCheckBuiltin(benchmark::State& state) {
  Start();
  int id = -1;
  Code_Function_Find("gamepad_button_check", &id);
  RFunction& f = the_functions[id];
  RValue args[2] = {};
  Result_Real(args[0], 2.0);
  Result_Real(args[1], GP_FACE1);
  RValue result{};
  double sum = 0.0;
  for (auto _ : state) {
    result.kind = VALUE_UNDEFINED;
    f.f_routine(result, nullptr, nullptr, 2, args);
    sum += result.val;
  }
  if (sum != static_cast<double>(state.iterations())) state.SkipWithError("the held button does not read as down");
}
BENCHMARK(BM_GamepadButtonCheckBuiltin);

}  // namespace
