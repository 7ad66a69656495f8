// The path table as the instance and motion code see it: a path's length and its points and
// point speeds by position along it.
//
// So far the table is empty (no path exists); the PATH chunk, path drawing and the path built-ins
// arrive with the paths unit. Main thread only.
#pragma once

class CPath {
 public:
  // The length in pixels.
  float GetPathLength() const { return m_length; }
  // The point at position t in [0, 1] and the point speed there in percent (100 = normal).
  void GetPosition(float t, float& x, float& y, float& speed) const;
  float XPosition(float t) const;
  float YPosition(float t) const;

 private:
  float m_length = 0.0f;
};

// True when the index names a path asset.
bool Path_Exists(int index);
// The path, or null.
CPath* Path_Data(int index);
// The number of occupied slots of the path table.
int CountPaths();
