// libFuzzer target: arbitrary bytes as the text of json_decode (a ds_map with nested marked maps
// and lists; a second time through the game's decode keeping values to a level, from the first
// byte) and of json_parse (structs, arrays, strings and numbers). What decodes is encoded again
// (json_encode, json_stringify), then destroyed: the map with what it marks, the value by the
// collection at the end of the input, so a converter that leaves a value half-built or links it
// twice shows up under the sanitizers (LeakSanitizer included).
//
// Seeded with fuzz/regressions-json:
//   build-fuzz/bin/fuzz_json -max_total_time=60 corpus-json fuzz/regressions-json
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "EmptyGameStart.h"
#include "core/BuiltinResult.h"
#include "core/DataEntries.h"
#include "core/Error.h"
#include "core/Function.h"
#include "core/GCThread.h"
#include "core/GarbageCollector.h"
#include "core/QZKQLException.h"
#include "data/DS_Tables.h"
#include "data/Function_File.h"

namespace {

enum Builtin { kDecode, kEncode, kParse, kStringify, kMapDestroy, kCount };
const char* const kNames[kCount] = {"json_decode", "json_encode", "json_parse", "json_stringify", "ds_map_destroy"};
int g_ids[kCount];

void Setup() {
  static bool done = false;
  if (done) return;
  done = true;
  StartEmptyGame();
  int id;
  if (!Code_Function_Find("json_decode", &id)) InitFileFunctions();
  if (!Code_Function_Find("ds_map_destroy", &id)) InitDataStructuresFunctions();
  FindBuiltins(kNames, kCount, g_ids);
  g_fSuppressErrors = true;
}

// Calls a built-in with one argument (released afterwards), or with level the game's decode
// keeping values to that level; the caller releases the result.
RValue Call(Builtin which, RValue argument, int level = 0) {
  RValue result;
  RValue_SetUndefined(&result);
  RFunction& f = the_functions[g_ids[which]];
  try {
    if (level > 0) {
      g_QZDataEntries.jsonDecodeKeeping(result, argument, level);
    } else {
      f.f_routine(result, nullptr, nullptr, 1, &argument);
    }
  } catch (const QZKQLException&) {
  }
  FREE_RValue(&argument);
  return result;
}

void Discard(RValue v) { FREE_RValue(&v); }

// Encodes a decoded map, then destroys it with what it marks.
void EncodeAndDestroy(RValue map) {
  if (RValue_Kind(&map) == VALUE_REAL && map.val >= 0) {
    RValue handle = map;
    Discard(Call(kEncode, handle));
    Discard(Call(kMapDestroy, map));
  } else {
    FREE_RValue(&map);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Setup();
  if (size > 1 << 16) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  RValue argument;
  RValue_SetUndefined(&argument);

  QZCreateString(&argument, text.c_str());
  EncodeAndDestroy(Call(kDecode, argument));
  RValue_SetUndefined(&argument);
  QZCreateString(&argument, text.c_str());
  EncodeAndDestroy(Call(kDecode, argument, size > 0 ? 1 + data[0] % 8 : 1));

  RValue_SetUndefined(&argument);
  QZCreateString(&argument, text.c_str());
  RValue value = Call(kParse, argument);
  RValue copy;
  RValue_SetUndefined(&copy);
  COPY_RValue(&copy, &value);
  Discard(Call(kStringify, copy));
  FREE_RValue(&value);

  // Two collections: the first may leave what the last input made to the next.
  for (int i = 0; i < 2; ++i) {
    DoGenerationalGC(4);
    if (g_pGCThread != nullptr) WaitForGCThread();
  }
  return 0;
}
