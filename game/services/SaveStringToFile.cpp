// Script asset SaveStringToFile: hands a text and one zero byte to the runner's asynchronous buffer
// save, which replaces a file of the save area off the frame.
#include "game/GameApi.h"

// SaveStringToFile(name, text): a fixed buffer (kind 0, alignment 1) one byte longer than the
// text's UTF-8 length, the text written as a string (type 11, with its zero byte), saved whole.
// The save goes through a group with the empty name, so the file lands at the name itself in the
// save area (a lone asynchronous save would land in the folder "default"). The bytes are taken at
// the call, so the buffer goes at once. The result is the save's request id (its Save/Load event
// reports whether the file was written), or -1 when it was refused.
KQL_SCRIPT_FN(kql_Script_SaveStringToFile) {
  kql::Self s(self, other);
  const kql::Value& name = kql::Argument(argc, args, 0);
  const kql::Value& text = kql::Argument(argc, args, 1);
  const double size = kql::Num(s.call(fn::string_byte_length, text)) + 1;
  const kql::Value b = s.call(fn::buffer_create, size, 0, 1);
  s.call(fn::buffer_write, b, 11, text);
  s.call(fn::buffer_async_group_begin, "");
  s.call(fn::buffer_save_async, b, name, 0, size);
  result = s.call(fn::buffer_async_group_end);
  s.call(fn::buffer_delete, b);
  return result;
}
