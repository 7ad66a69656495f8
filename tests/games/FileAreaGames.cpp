// A test game for the file areas: its global script saves the game's save file through the buffer
// built-ins, writes a text file and reads it back, leaves a changed INI file open, and ends the
// game, all through built-in calls as compiled code makes them.
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "core/QZKQL.h"
#include "support/FakeGame.h"

namespace {

struct FileAreaGame : FakeGame {
  FileAreaGame();
  QZFuncRecord *create, *write, *save, *destroy, *iniOpen, *iniWrite, *gameEnd;
  QZFuncRecord *textWrite, *textRead, *textWriteString, *textReadString, *textClose;
} g_fileAreaGame;

// Calls a bound built-in with the arguments, as compiled code does.
QZRValue Call(CInstance* self, QZFuncRecord* f, std::initializer_list<QZRValue> values) {
  std::vector<QZRValue> args(values);
  std::vector<QZRValue*> pointers;
  for (QZRValue& a : args) pointers.push_back(&a);
  QZRValue result;
  QZKQL_CallLegacyFunction(self, self, result, static_cast<int>(pointers.size()), f->index, pointers.data());
  return result;
}

QZRValue& SaveAndEnd(CInstance* self, CInstance*, QZRValue& r, int, QZRValue**) {
  const FileAreaGame& g = g_fileAreaGame;
  const char* text = "{ \"ROOT\": { } }";
  const double b = Call(self, g.create, {QZRValue(std::strlen(text) + 1.0), QZRValue(0.0), QZRValue(1.0)}).val;
  Call(self, g.write, {QZRValue(b), QZRValue(11.0), QZRValue(text)});
  Call(self, g.save, {QZRValue(b), QZRValue("tolvicsavegame.sav")});
  Call(self, g.destroy, {QZRValue(b)});
  const double out = Call(self, g.textWrite, {QZRValue("notes/probe.txt")}).val;
  Call(self, g.textWriteString, {QZRValue(out), QZRValue("probe")});
  Call(self, g.textClose, {QZRValue(out)});
  const double in = Call(self, g.textRead, {QZRValue("notes/probe.txt")}).val;
  QZRValue probe = Call(self, g.textReadString, {QZRValue(in)});
  Call(self, g.textClose, {QZRValue(in)});
  const char* read = RValue_GetText(&probe);
  std::printf("read back \"%s\"\n", read != nullptr ? read : "");
  Call(self, g.iniOpen, {QZRValue("settings.ini")});
  Call(self, g.iniWrite, {QZRValue("sound"), QZRValue("volume"), QZRValue("7")});
  std::printf("saved\n");
  std::fflush(stdout);
  Call(self, g.gameEnd, {});
  return r;
}

FileAreaGame::FileAreaGame() : FakeGame("fileareas") {
  create = Builtin("buffer_create");
  write = Builtin("buffer_write");
  save = Builtin("buffer_save");
  destroy = Builtin("buffer_delete");
  iniOpen = Builtin("ini_open");
  iniWrite = Builtin("ini_write_string");
  gameEnd = Builtin("game_end");
  textWrite = Builtin("file_text_open_write");
  textRead = Builtin("file_text_open_read");
  textWriteString = Builtin("file_text_write_string");
  textReadString = Builtin("file_text_read_string");
  textClose = Builtin("file_text_close");
  Script("kql_GlobalScript_save", SaveAndEnd);
}

}  // namespace
