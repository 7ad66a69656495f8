// The test game "window": one object whose Step event switches the window to full screen at step
// 2, logs the window's size and full-screen state at step 5 and switches back, logs again at step 8
// and ends the game.
#include <cstdio>

#include "core/QZKQL.h"
#include "support/FakeGame.h"

namespace {

struct Builtins {
  QZFuncRecord* showDebugMessage;
  QZFuncRecord* gameEnd;
  QZFuncRecord* setFullscreen;
  QZFuncRecord* getFullscreen;
  QZFuncRecord* getWidth;
  QZFuncRecord* getHeight;
} g_builtins;

double Number(CInstance* self, const QZFuncRecord* builtin) { return CallBuiltin(self, self, builtin).val; }

void LogWindow(CInstance* self, const char* what) {
  char line[96];
  std::snprintf(line, sizeof line, "%s %gx%g fullscreen=%g", what, Number(self, g_builtins.getWidth),
                Number(self, g_builtins.getHeight), Number(self, g_builtins.getFullscreen));
  QZRValue text(line);
  CallBuiltin(self, self, g_builtins.showDebugMessage, {&text});
}

void SetFullscreen(CInstance* self, bool on) {
  QZRValue flag(on ? 1.0 : 0.0);
  CallBuiltin(self, self, g_builtins.setFullscreen, {&flag});
}

void Step(CInstance* self, CInstance*) {
  static int step = 0;
  switch (++step) {
    case 1: LogWindow(self, "window-at-start"); break;
    case 2: SetFullscreen(self, true); break;
    case 5:
      LogWindow(self, "window-full-screen");
      SetFullscreen(self, false);
      break;
    case 8:
      LogWindow(self, "window-windowed");
      CallBuiltin(self, self, g_builtins.gameEnd);
      break;
    default: break;
  }
}

struct WindowGame : FakeGame {
  WindowGame() : FakeGame("window") {
    Event("kql_Object_window_Step_0", Step, false);  // code 0
    g_builtins = {Builtin("show_debug_message"), Builtin("game_end"),       Builtin("window_set_fullscreen"),
                  Builtin("window_get_fullscreen"), Builtin("window_get_width"), Builtin("window_get_height")};
  }
} g_windowGame;

}  // namespace
