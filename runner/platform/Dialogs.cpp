// Message windows; see Dialogs.h.
#include "platform/Dialogs.h"

#include <cstdio>

#include "core/Error.h"

void ShowMessage(const char* text) {
  std::fprintf(stderr, "%s\n", text != nullptr ? text : "");
  std::fflush(stderr);
}
