// A test game for the file areas: its global script saves the game's save file through the buffer
// built-ins, leaves a changed INI file open, and ends the game.
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "core/Function.h"
#include "data/Function_Ini.h"
#include "run/MainLoop.h"
#include "support/FakeGame.h"

namespace {

RValue Number(double d) {
  RValue v;
  v.val = d;
  v.flags = 0;
  v.kind = VALUE_REAL;
  return v;
}

RValue Text(const char* text) {
  RValue v = Number(0);
  QZCreateString(&v, text);
  return v;
}

// Calls a built-in by name as compiled code does; the result's number.
double Call(const char* name, std::vector<RValue> args) {
  int id = -1;
  Code_Function_Find(name, &id);
  RValue result = Number(0);
  the_functions[id].f_routine(result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
  for (RValue& a : args) FREE_RValue(&a);
  double n = result.val;
  FREE_RValue(&result);
  return n;
}

QZRValue& SaveAndEnd(CInstance*, CInstance*, QZRValue& r, int, QZRValue**) {
  const char* text = "{ \"ROOT\": { } }";
  double b = Call("buffer_create", {Number(std::strlen(text) + 1), Number(0), Number(1)});
  Call("buffer_write", {Number(b), Number(11), Text(text)});
  Call("buffer_save", {Number(b), Text("tolvicsavegame.sav")});
  Call("buffer_delete", {Number(b)});
  QZKQL_ini_open("settings.ini");
  RValue args[3] = {Text("sound"), Text("volume"), Text("7")};
  RValue result = Number(0);
  F_IniWriteString(result, nullptr, nullptr, 3, args);
  for (RValue& a : args) FREE_RValue(&a);
  std::printf("saved\n");
  std::fflush(stdout);
  New_Room = ROOM_ENDGAME;
  return r;
}

struct FileAreaGame : FakeGame {
  FileAreaGame() : FakeGame("fileareas") { Script("kql_GlobalScript_save", SaveAndEnd); }
} g_fileAreaGame;

}  // namespace
