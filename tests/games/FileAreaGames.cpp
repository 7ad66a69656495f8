// A test game for the file areas: the Create event of its one instance (once the sounds are
// prepared) saves the game's save file through the buffer built-ins, writes a text file and reads
// it back, then goes through every file built-in that
// writes, reads, appends, tests, deletes or lists a file below "sub/" (text and binary files,
// buffers, INI files, folders, search, copy, rename, zip extraction), reads the bundle's files (a
// name the bundle keeps lower-cased, an audio group, a streamed sound and a missing one), writes a
// binary file under that lower-cased name's other spelling and reads it back, tests and creates
// the save area's and the game's own folders as folders and destroys neither, prints
// what each gave as "<what> = <value>", leaves a changed INI file open, and ends the game, all
// through built-in calls as compiled code makes them.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "core/QZKQL.h"
#include "support/FakeGame.h"

namespace {

struct FileAreaGame : FakeGame {
  FileAreaGame();
  std::map<std::string, QZFuncRecord*> builtins;
} g_fileAreaGame;

CInstance* g_self = nullptr;

// Calls a bound built-in with the arguments, as compiled code does.
QZRValue Call(const char* name, std::initializer_list<QZRValue> values = {}) {
  std::vector<QZRValue> args(values);
  std::vector<QZRValue*> pointers;
  for (QZRValue& a : args) pointers.push_back(&a);
  QZRValue result;
  QZKQL_CallLegacyFunction(g_self, g_self, result, static_cast<int>(pointers.size()),
                           g_fileAreaGame.builtins.at(name)->index, pointers.data());
  return result;
}

// A result as a number, whatever kind the built-in gave it; NaN for a result not set.
double Num(const QZRValue& v) { return RValue_Kind(&v) == VALUE_UNDEFINED ? std::nan("") : (v + 0.0).val; }

std::string Text(const QZRValue& v) {
  const char* t = RValue_GetText(&v);
  return t != nullptr ? t : "";
}

void Print(const char* what, const std::string& value) { std::printf("%s = %s\n", what, value.c_str()); }
void Print(const char* what, double value) { std::printf("%s = %g\n", what, value); }

void WriteText(const char* name, const char* text) {
  const double f = Num(Call("file_text_open_write", {QZRValue(name)}));
  Call("file_text_write_string", {QZRValue(f), QZRValue(text)});
  Call("file_text_close", {QZRValue(f)});
}

// The first line of a text file, or "(not opened)".
std::string ReadText(const char* name) {
  const double f = Num(Call("file_text_open_read", {QZRValue(name)}));
  if (f < 0) return "(not opened)";
  std::string s = Text(Call("file_text_read_string", {QZRValue(f)}));
  Call("file_text_close", {QZRValue(f)});
  return s;
}

// The bytes of a buffer up to its used size.
std::string BufferBytes(double b) {
  std::string s;
  const int size = static_cast<int>(Num(Call("buffer_get_size", {QZRValue(b)})));
  Call("buffer_seek", {QZRValue(b), QZRValue(0.0), QZRValue(0.0)});
  for (int i = 0; i < size; ++i) s += static_cast<char>(Num(Call("buffer_read", {QZRValue(b), QZRValue(1.0)})));
  return s;
}

// The names a search of the mask lists, sorted, separated by spaces.
std::string Find(const char* mask) {
  std::vector<std::string> names;
  for (std::string n = Text(Call("file_find_first", {QZRValue(mask), QZRValue(0.0)})); !n.empty();
       n = Text(Call("file_find_next")))
    names.push_back(n);
  Call("file_find_close");
  std::sort(names.begin(), names.end());
  std::string s;
  for (const std::string& n : names) s += (s.empty() ? "" : " ") + n;
  return s;
}

void EveryFileBuiltIn() {
  // Text files: written, appended to, read back; a stored save of the same file name beside them.
  WriteText("sub/x.txt", "probe");
  const double a = Num(Call("file_text_open_append", {QZRValue("sub/x.txt")}));
  Call("file_text_write_string", {QZRValue(a), QZRValue(" more")});
  Call("file_text_close", {QZRValue(a)});
  Print("text", ReadText("sub/x.txt"));
  Print("stored save", ReadText("x.txt"));

  // Binary files: written, opened to write one byte more after them, read back.
  double f = Num(Call("file_bin_open", {QZRValue("sub/b.bin"), QZRValue(1.0)}));
  for (char c : std::string("bin")) Call("file_bin_write_byte", {QZRValue(f), QZRValue(static_cast<double>(c))});
  Call("file_bin_close", {QZRValue(f)});
  f = Num(Call("file_bin_open", {QZRValue("sub/b.bin"), QZRValue(2.0)}));
  Call("file_bin_seek", {QZRValue(f), QZRValue(3.0)});
  Call("file_bin_write_byte", {QZRValue(f), QZRValue(static_cast<double>('!'))});
  Call("file_bin_close", {QZRValue(f)});
  f = Num(Call("file_bin_open", {QZRValue("sub/b.bin"), QZRValue(0.0)}));
  std::string bin;
  for (int i = 0, n = static_cast<int>(Num(Call("file_bin_size", {QZRValue(f)}))); i < n; ++i)
    bin += static_cast<char>(Num(Call("file_bin_read_byte", {QZRValue(f)})));
  Call("file_bin_close", {QZRValue(f)});
  Print("binary", bin);

  // Buffers.
  double b = Num(Call("buffer_create", {QZRValue(8.0), QZRValue(1.0), QZRValue(1.0)}));
  Call("buffer_write", {QZRValue(b), QZRValue(11.0), QZRValue("buffer")});
  Call("buffer_save", {QZRValue(b), QZRValue("sub/buf.bin")});
  Call("buffer_delete", {QZRValue(b)});
  b = Num(Call("buffer_load", {QZRValue("sub/buf.bin")}));
  Print("buffer", b < 0 ? "(not loaded)" : BufferBytes(b));
  Call("buffer_delete", {QZRValue(b)});

  // INI files.
  Call("ini_open", {QZRValue("sub/conf.ini")});
  Call("ini_write_string", {QZRValue("s"), QZRValue("k"), QZRValue("ini")});
  Call("ini_close");
  Call("ini_open", {QZRValue("sub/conf.ini")});
  Print("ini", Text(Call("ini_read_string", {QZRValue("s"), QZRValue("k"), QZRValue("(none)")})));
  Call("ini_close");

  // Folders and search: a folder made, a file in it listed, the folder destroyed with it.
  Print("directory_create", Num(Call("directory_create", {QZRValue("sub/dir")})));
  WriteText("sub/dir/f.txt", "f");
  Print("directory listed", Find("sub/dir/*.txt"));
  Call("directory_destroy", {QZRValue("sub/dir")});
  Print("directory destroyed", Num(Call("directory_exists", {QZRValue("sub/dir")})));
  Print("its file exists", Num(Call("file_exists", {QZRValue("sub/dir/f.txt")})));

  // Copy and rename.
  Print("file_copy", Num(Call("file_copy", {QZRValue("sub/x.txt"), QZRValue("sub/copy.txt")})));
  Print("file_rename", Num(Call("file_rename", {QZRValue("sub/copy.txt"), QZRValue("sub/moved.txt")})));
  Print("moved", ReadText("sub/moved.txt"));
  Print("renamed away", Num(Call("file_exists", {QZRValue("sub/copy.txt")})));

  // Deletion: deleted means gone for every built-in.
  WriteText("sub/gone.txt", "gone");
  Print("before file_delete", Num(Call("file_exists", {QZRValue("sub/gone.txt")})));
  Print("file_delete", Num(Call("file_delete", {QZRValue("sub/gone.txt")})));
  Print("after file_delete", Num(Call("file_exists", {QZRValue("sub/gone.txt")})));
  Print("read after file_delete", ReadText("sub/gone.txt"));

  // Zip extraction from the bundle into the save area.
  Print("zip_unzip", Num(Call("zip_unzip", {QZRValue("levels.zip"), QZRValue("sub/levels")})));
  Print("unzipped", ReadText("sub/levels/level.txt"));

  Print("listed", Find("sub/*.txt"));

  // The bundle: a name that the bundle keeps lower-cased with "_" for spaces, an audio group, a
  // streamed sound and one whose file is missing.
  Print("bundle file_exists", Num(Call("file_exists", {QZRValue("Bundle Mixed.dat")})));
  Print("bundle text", ReadText("Bundle Mixed.dat"));
  b = Num(Call("buffer_load", {QZRValue("Bundle Mixed.dat")}));
  Print("bundle buffer", b < 0 ? "(not loaded)" : BufferBytes(b));
  Call("buffer_delete", {QZRValue(b)});
  // A binary file written under the name the bundle keeps lower-cased reads back by that name; the
  // bundle's file keeps its bytes.
  f = Num(Call("file_bin_open", {QZRValue("Bundle Mixed.dat"), QZRValue(1.0)}));
  for (char c : std::string("mine")) Call("file_bin_write_byte", {QZRValue(f), QZRValue(static_cast<double>(c))});
  Call("file_bin_close", {QZRValue(f)});
  f = Num(Call("file_bin_open", {QZRValue("Bundle Mixed.dat"), QZRValue(0.0)}));
  bin.clear();
  for (int i = 0, n = static_cast<int>(Num(Call("file_bin_size", {QZRValue(f)}))); i < n; ++i)
    bin += static_cast<char>(Num(Call("file_bin_read_byte", {QZRValue(f)})));
  Call("file_bin_close", {QZRValue(f)});
  Print("bundle name rewritten", bin);
  Print("audio_group_load", Num(Call("audio_group_load", {QZRValue(1.0)})));
  Print("streamed sound has a length", Num(Call("audio_sound_length", {QZRValue(0.0)})) > 0 ? 1.0 : 0.0);
  Call("audio_sound_length", {QZRValue(1.0)});
}

// The text of a built-in variable.
std::string Variable(const char* name) {
  QZRValue value;
  Variable_GetBuiltIn_Direct(reinterpret_cast<QZObjectBase*>(g_self), Variable_BuiltIn_Find(name), ARRAY_INDEX_NO_INDEX,
                             &value);
  return Text(value);
}

// The save area's and the game's folders, as the variables give them (ending in "/") and without
// the "/", tested and created as folders.
void AreaFolders() {
  std::string exists, created;
  const auto add = [](std::string& to, double value) {
    to += (to.empty() ? "" : " ") + std::to_string(static_cast<int>(value));
  };
  for (const char* variable : {"game_save_id", "working_directory"}) {
    const std::string folder = Variable(variable);
    for (const std::string& spelling : {folder, folder.substr(0, folder.size() - 1)}) {
      add(exists, Num(Call("directory_exists", {QZRValue(spelling.c_str())})));
      add(created, Num(Call("directory_create", {QZRValue(spelling.c_str())})));
    }
  }
  Print("area folders exist", exists);
  Print("area folders created", created);
  // Neither folder is ever destroyed, however it is spelled: not bare, not with "/", "//" or "/.",
  // not as the game's current folder, nor the game's folder by its name as a save (which, where the
  // game's folder lies inside the save area, names the game's folder itself).
  std::vector<std::string> spellings = {"", ".", "./"};
  for (const char* variable : {"game_save_id", "working_directory"}) {
    const std::string folder = Variable(variable), bare = folder.substr(0, folder.size() - 1);
    for (const std::string& s : {bare, folder, folder + "/", folder + "."}) spellings.push_back(s);
    if (std::strcmp(variable, "working_directory") == 0) spellings.push_back(bare.substr(bare.rfind('/') + 1));
  }
  for (const std::string& spelling : spellings) Call("directory_destroy", {QZRValue(spelling.c_str())});
  std::string kept;
  for (const char* variable : {"game_save_id", "working_directory"})
    add(kept, Num(Call("directory_exists", {QZRValue(Variable(variable).c_str())})));
  Print("area folders kept", kept);
}

void SaveAndEnd(CInstance* self, CInstance*) {
  g_self = self;
  const char* text = "{ \"ROOT\": { } }";
  const double b = Num(Call("buffer_create", {QZRValue(std::strlen(text) + 1.0), QZRValue(0.0), QZRValue(1.0)}));
  Call("buffer_write", {QZRValue(b), QZRValue(11.0), QZRValue(text)});
  Call("buffer_save", {QZRValue(b), QZRValue("tolvicsavegame.sav")});
  Call("buffer_delete", {QZRValue(b)});
  WriteText("notes/probe.txt", "probe");
  std::printf("read back \"%s\"\n", ReadText("notes/probe.txt").c_str());
  EveryFileBuiltIn();
  AreaFolders();
  Call("ini_open", {QZRValue("settings.ini")});
  Call("ini_write_string", {QZRValue("sound"), QZRValue("volume"), QZRValue("7")});
  std::printf("saved\n");
  std::fflush(stdout);
  Call("game_end");
}

FileAreaGame::FileAreaGame() : FakeGame("fileareas") {
  for (const char* name :
       {"buffer_create", "buffer_write", "buffer_save", "buffer_load", "buffer_delete", "buffer_get_size",
        "buffer_seek", "buffer_read", "ini_open", "ini_write_string", "ini_read_string", "ini_close", "game_end",
        "file_text_open_write", "file_text_open_append", "file_text_open_read", "file_text_write_string",
        "file_text_read_string", "file_text_close", "file_bin_open", "file_bin_write_byte", "file_bin_read_byte",
        "file_bin_seek", "file_bin_size", "file_bin_close", "file_exists", "file_delete", "file_copy", "file_rename",
        "directory_create", "directory_exists", "directory_destroy", "file_find_first", "file_find_next",
        "file_find_close", "zip_unzip", "audio_group_load", "audio_sound_length"})
    builtins[name] = Builtin(name);
  Event("kql_Object_files_0", SaveAndEnd, false);
}

}  // namespace
