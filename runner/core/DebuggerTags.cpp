// The debugger's event-tag queue; see DebuggerTags.h.
#include "core/DebuggerTags.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/InternalCheck.h"

// Not needed.
DebugTag* g_DebugTags = nullptr;
uint16_t g_DebugTagCount = 0;
uint16_t g_DebugTagCapacity = 64;
bool g_bDebugTagsOverflowed = false;
bool g_bDebugTags = false;
bool g_bDebuggerConnected = false;
void (*g_pDebuggerErrorLoop)() = [] {};

void Debug_AddTag(int kind, const char* format, ...) {
  // The limit is checked before any allocation, so a dropped tag costs nothing but the flag; the
  // count stays below 4096 and the uint16_t capacity, doubling from 64, tops out at 8192.
  if (g_DebugTagCount >= kDebugTagLimit) {
    g_bDebugTagsOverflowed = true;
    return;
  }
  if (g_DebugTags == nullptr) {
    g_DebugTags = static_cast<DebugTag*>(std::malloc(sizeof(DebugTag) * g_DebugTagCapacity));
    QZ_INTERNAL_CHECK(g_DebugTags != nullptr);
  } else if (g_DebugTagCount + 1 >= g_DebugTagCapacity) {
    const uint16_t capacity = static_cast<uint16_t>(g_DebugTagCapacity * 2);
    auto* grown = static_cast<DebugTag*>(std::malloc(sizeof(DebugTag) * capacity));
    QZ_INTERNAL_CHECK(grown != nullptr);
    std::memcpy(grown, g_DebugTags, sizeof(DebugTag) * g_DebugTagCount);
    std::free(g_DebugTags);
    g_DebugTags = grown;
    g_DebugTagCapacity = capacity;
  }
  // A static buffer shared by every call, which is one reason tags are main-thread only; strdup
  // below gives each tag its own copy.
  static char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  g_DebugTags[g_DebugTagCount++] = DebugTag{static_cast<uint32_t>(kind), strdup(text)};
}

void Debug_FreeTags() {
  // Each text is nulled after being freed, so a second call before the count is reset frees
  // nothing twice.
  for (int i = 0; i < g_DebugTagCount; ++i) {
    std::free(g_DebugTags[i].text);
    g_DebugTags[i].text = nullptr;
  }
}
