// libFuzzer target: arbitrary bytes as a replay script. The reader accepts the text or rejects it
// with a message, never reading outside it; an accepted script's records are written whole (one
// per step, their flags agreeing), for scripts of up to a few thousand steps so that a run stays
// quick.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "replay/ReplayScript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  replay::Script script;
  std::string error;
  if (!replay::ParseScript(std::string_view(reinterpret_cast<const char*>(data), size), &script, &error)) {
    if (error.empty()) std::abort();
    return 0;
  }
  if (script.length < 1) std::abort();
  if (script.length > 4096) return 0;
  size_t records = 0;
  replay::ForEachRecord(script, [&records](const uint8_t* r) {
    // A key is never pressed and released in the same record.
    for (int k = 0; k < 256; ++k)
      if (r[4368 + k] != 0 && r[4624 + k] != 0) std::abort();
    ++records;
  });
  if (records != static_cast<size_t>(script.length)) std::abort();
  return 0;
}
