// The drawing layers' direct entries; see DrawEntries.h.
#include "core/DrawEntries.h"

namespace {
void NoSprite(CInstance*, int, int, float, float, float, float, float, int, float) {}
void NoSetting(int) {}
}  // namespace

QZDrawEntries g_QZDrawEntries = {NoSprite, NoSetting, NoSetting};
