// Script asset LoadJSONFromFile: reads a file's text up to its zero byte and decodes it as JSON,
// and its binder.
#include "game/GameApi.h"

namespace {
const kql::Global gThisScript("LoadJSONFromFile");
const kql::Builtin buffer_load("buffer_load");
const kql::Builtin buffer_get_size("buffer_get_size");
const kql::Builtin buffer_read("buffer_read");
const kql::Builtin buffer_delete("buffer_delete");
const kql::Builtin json_decode("json_decode");
}  // namespace

// LoadJSONFromFile(name): the id of the map json_decode gives for the file's text (the caller
// destroys it), or -1 when the file cannot be read. An empty file decodes as empty text: a buffer
// of no bytes has no string to read.
KQL_SCRIPT_FN(kql_Script_LoadJSONFromFile) {
  kql::Self s(self, other);
  const kql::Value b = s.call(buffer_load, kql::Argument(argc, args, 0));
  if (kql::Lt(kql::Num(b), 0)) {
    result = kql::Real(-1);
    return result;
  }
  kql::Value text = kql::Text("");
  if (kql::Gt(kql::Num(s.call(buffer_get_size, b)), 0)) text = s.call(buffer_read, b, 11);
  s.call(buffer_delete, b);
  result = s.call(json_decode, text);
  return result;
}

KQL_SCRIPT_FN(kql_GlobalScript_LoadJSONFromFile) {
  (void)self, (void)other, (void)argc, (void)args;
  kql::Publish(gThisScript, kql_Script_LoadJSONFromFile);
  return result;
}
