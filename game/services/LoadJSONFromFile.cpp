// Script asset LoadJSONFromFile: reads a file's text up to its zero byte and decodes it as JSON;
// the saver's read of its file, keeping values to the depth a save holds them, shares it.
#include "SaveFile.h"
#include "game/GameApi.h"

namespace savefile {

kql::Value LoadJSON(const kql::Self& s, const kql::Value& name, int keepDepth) {
  const kql::Value b = s.call(fn::buffer_load, name);
  if (kql::Lt(kql::Num(b), 0)) return kql::Real(-1);
  kql::Value text = kql::Text("");
  if (kql::Gt(kql::Num(s.call(fn::buffer_get_size, b)), 0)) text = s.call(fn::buffer_read, b, 11);
  s.call(fn::buffer_delete, b);
  if (keepDepth <= 0) return s.call(fn::json_decode, text);
  kql::Value result;
  g_QZDataEntries.jsonDecodeKeeping(result, text, keepDepth);
  return result;
}

}  // namespace savefile

// LoadJSONFromFile(name): the id of the map json_decode gives for the file's text (the caller
// destroys it), or -1 when the file cannot be read. An empty file decodes as empty text: a buffer
// of no bytes has no string to read.
KQL_SCRIPT_FN(kql_Script_LoadJSONFromFile) {
  kql::Self s(self, other);
  result = savefile::LoadJSON(s, kql::Argument(argc, args, 0), 0);
  return result;
}
