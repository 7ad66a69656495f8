// The data layer's direct entries; see DataEntries.h.
#include "core/DataEntries.h"

namespace {
void NoDecode(RValue& result, const RValue&, int) {
  FREE_RValue(&result);
  RValue_SetReal(&result, -1.0);
}
}  // namespace

QZDataEntries g_QZDataEntries = {NoDecode};
