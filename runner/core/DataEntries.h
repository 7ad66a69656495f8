// The data layer's direct entries that compiled game code calls without going through the built-in
// table, for what no built-in offers: core declares them, the data layer fills them when the
// program starts; until then they answer as a failure. Main thread only.
#pragma once

#include "core/RValue.h"

struct QZDataEntries {
  // json_decode of `text` (released into `result` first: the handle of a new map, or -1), keeping
  // only the values down to level `keepDepth` of the object read (the object itself is level 0; a
  // wrapped text's own value lies at level 1): each deeper value reads as JSON null in its
  // container (a map's entry pointer null, a list's entry undefined), however deep it goes, and
  // the rest is kept. Below 1 counts as 1.
  void (*jsonDecodeKeeping)(RValue& result, const RValue& text, int keepDepth);
};
extern QZDataEntries g_QZDataEntries;
