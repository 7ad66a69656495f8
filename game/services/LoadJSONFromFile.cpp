// Script asset LoadJSONFromFile: reads a file's text up to its zero byte and decodes it as JSON.
#include "game/GameApi.h"

// LoadJSONFromFile(name[, depth]): the id of the map json_decode gives for the file's text (the
// caller destroys it), or -1 when the file cannot be read. An empty file decodes as empty text: a
// buffer of no bytes has no string to read. With depth, the values lying deeper than that level
// decode as null and the rest of the file is kept (json_decode's second argument).
KQL_SCRIPT_FN(kql_Script_LoadJSONFromFile) {
  kql::Self s(self, other);
  const kql::Value b = s.call(fn::buffer_load, kql::Argument(argc, args, 0));
  if (kql::Lt(kql::Num(b), 0)) {
    result = kql::Real(-1);
    return result;
  }
  kql::Value text = kql::Text("");
  if (kql::Gt(kql::Num(s.call(fn::buffer_get_size, b)), 0)) text = s.call(fn::buffer_read, b, 11);
  s.call(fn::buffer_delete, b);
  result = argc > 1 ? s.call(fn::json_decode, text, kql::Argument(argc, args, 1)) : s.call(fn::json_decode, text);
  return result;
}
