// The test games "file_panel" and "message_box": one object whose first Step opens the system's
// file panel (get_open_filename, which blocks until the panel answers) or an asynchronous message
// box (show_message_async), logging around the call, and runs on until the run is stopped.
// "box_among_children" first starts a plain child process (as a native extension starts a helper,
// logged with its id) and opens a URL, then opens the box; it ends the game itself once the file
// that QZ_TEST_END_FILE names exists.
#include <spawn.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "core/QZKQL.h"
#include "support/FakeGame.h"

extern char** environ;

namespace {

// Each game's own records: the runner binds those of the game it runs.
struct Builtins {
  QZFuncRecord* showDebugMessage;
  QZFuncRecord* getOpenFilename;
  QZFuncRecord* showMessageAsync;
  QZFuncRecord* urlOpen;
  QZFuncRecord* gameEnd;
} g_panel, g_box, g_children;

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

void ChildrenStep(CInstance* self, CInstance*) {
  static bool opened = false, ended = false;
  if (opened) {
    const char* end = std::getenv("QZ_TEST_END_FILE");
    if (!ended && end != nullptr && access(end, F_OK) == 0) {
      ended = true;
      CallBuiltin(self, self, g_children.gameEnd);
    }
    return;
  }
  opened = true;
  char program[] = "/bin/sleep", seconds[] = "60";
  char* argv[] = {program, seconds, nullptr};
  pid_t child = 0;
  if (posix_spawn(&child, program, nullptr, nullptr, argv, environ) == 0)
    Log(self, g_children, ("plain-child " + std::to_string(child)).c_str());
  QZRValue url("https://example.com/news");
  CallBuiltin(self, self, g_children.urlOpen, {&url});
  QZRValue text("a box among other children");
  CallBuiltin(self, self, g_children.showMessageAsync, {&text});
  Log(self, g_children, "message-box-opened");
}

struct SystemBoxGame : FakeGame {
  SystemBoxGame(const char* name, PFUNC_EVENT step, Builtins* builtins) : FakeGame(name) {
    Event("kql_Object_box_Step_0", step, false);  // code 0
    *builtins = {Builtin("show_debug_message"), Builtin("get_open_filename"), Builtin("show_message_async"),
                 Builtin("url_open"), Builtin("game_end")};
  }
};
SystemBoxGame g_filePanelGame("file_panel", PanelStep, &g_panel);
SystemBoxGame g_messageBoxGame("message_box", BoxStep, &g_box);
SystemBoxGame g_boxAmongChildrenGame("box_among_children", ChildrenStep, &g_children);

}  // namespace
