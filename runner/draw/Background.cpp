// The background table; see Background.h.
#include "draw/Background.h"

#include <cstddef>
#include <vector>

namespace {
std::vector<CBackground*> g_backgrounds;
}  // namespace

void Background_Init() {
  for (CBackground* b : g_backgrounds) delete b;
  g_backgrounds.clear();
}

int Background_Number() { return static_cast<int>(g_backgrounds.size()); }

bool Background_Exists(int index) {
  return index >= 0 && index < Background_Number() && g_backgrounds[static_cast<size_t>(index)] != nullptr;
}

CBackground* Background_Data(int index) {
  return (index >= 0 && index < Background_Number()) ? g_backgrounds[static_cast<size_t>(index)] : nullptr;
}

int Background_AddEmpty() {
  g_backgrounds.push_back(new CBackground());
  return Background_Number() - 1;
}

void FINALIZE_Background() { Background_Init(); }
