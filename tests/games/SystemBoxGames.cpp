// The test games "file_panel" and "message_box": one object whose first Step opens the system's
// file panel (get_open_filename, which blocks until the panel answers) or an asynchronous message
// box (show_message_async), logging around the call, and runs on until the run is stopped.
#include "core/QZKQL.h"
#include "support/FakeGame.h"

namespace {

// Each game's own records: the runner binds those of the game it runs.
struct Builtins {
  QZFuncRecord* showDebugMessage;
  QZFuncRecord* getOpenFilename;
  QZFuncRecord* showMessageAsync;
} g_panel, g_box;

void Log(CInstance* self, const Builtins& builtins, const char* line) {
  QZRValue text(line);
  CallBuiltin(self, self, builtins.showDebugMessage, {&text});
}

void PanelStep(CInstance* self, CInstance*) {
  static bool opened = false;
  if (opened) return;
  opened = true;
  QZRValue filter("Saves|*.sav"), name("");
  Log(self, g_panel, "file-panel-opening");
  CallBuiltin(self, self, g_panel.getOpenFilename, {&filter, &name});
  Log(self, g_panel, "file-panel-answered");
}

void BoxStep(CInstance* self, CInstance*) {
  static bool opened = false;
  if (opened) return;
  opened = true;
  QZRValue text("a box held up while the run is stopped");
  CallBuiltin(self, self, g_box.showMessageAsync, {&text});
  Log(self, g_box, "message-box-opened");
}

struct SystemBoxGame : FakeGame {
  SystemBoxGame(const char* name, PFUNC_EVENT step, Builtins* builtins) : FakeGame(name) {
    Event("kql_Object_box_Step_0", step, false);  // code 0
    *builtins = {Builtin("show_debug_message"), Builtin("get_open_filename"), Builtin("show_message_async")};
  }
};
SystemBoxGame g_filePanelGame("file_panel", PanelStep, &g_panel);
SystemBoxGame g_messageBoxGame("message_box", BoxStep, &g_box);

}  // namespace
