// Script asset SaveStringToFile: writes a text and one zero byte to a file of the save area through
// a buffer, replacing the file, and its binder.
#include "game/GameApi.h"

namespace {
const kql::Global gThisScript("SaveStringToFile");
const kql::Builtin string_byte_length("string_byte_length");
const kql::Builtin buffer_create("buffer_create");
const kql::Builtin buffer_write("buffer_write");
const kql::Builtin buffer_save("buffer_save");
const kql::Builtin buffer_delete("buffer_delete");
}  // namespace

// SaveStringToFile(name, text): a fixed buffer (kind 0, alignment 1) one byte longer than the
// text's UTF-8 length, the text written as a string (type 11, with its zero byte), saved whole.
KQL_SCRIPT_FN(kql_Script_SaveStringToFile) {
  kql::Self s(self, other);
  const kql::Value& name = kql::Argument(argc, args, 0);
  const kql::Value& text = kql::Argument(argc, args, 1);
  const kql::Value b = s.call(buffer_create, kql::Num(s.call(string_byte_length, text)) + 1, 0, 1);
  s.call(buffer_write, b, 11, text);
  s.call(buffer_save, b, name);
  s.call(buffer_delete, b);
  result = kql::Value();
  return result;
}

KQL_SCRIPT_FN(kql_GlobalScript_SaveStringToFile) {
  (void)self, (void)other, (void)argc, (void)args;
  kql::Publish(gThisScript, kql_Script_SaveStringToFile);
  return result;
}
