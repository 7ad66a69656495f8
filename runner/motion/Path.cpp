// The path table; see Path.h. No path is loaded yet, so every query finds none.
#include "motion/Path.h"

void CPath::GetPosition(float /*t*/, float& x, float& y, float& speed) const {
  x = 0.0f;
  y = 0.0f;
  speed = 100.0f;
}

float CPath::XPosition(float /*t*/) const { return 0.0f; }

float CPath::YPosition(float /*t*/) const { return 0.0f; }

bool Path_Exists(int /*index*/) { return false; }

CPath* Path_Data(int /*index*/) { return nullptr; }

int CountPaths() { return 0; }
