// The path table as the instance and motion code see it: a path's length and its points and
// point speeds by position along it.
//
// So far the table is empty (no path exists); the PATH chunk, path drawing and the path
// operations arrive with the paths unit. Until then the editing operations below change nothing
// and the table answers as an empty one. Main thread only.
#pragma once

// One control point; speed is a factor in percent (100 = unchanged).
struct SPathPoint {
  float x, y, speed;
};

class CPath {
 public:
  // The length in pixels.
  float GetPathLength() const { return m_length; }
  // The point at position t in [0, 1] and the point speed there in percent (100 = normal).
  void GetPosition(float t, float& x, float& y, float& speed) const;
  float XPosition(float t) const;
  float YPosition(float t) const;
  float Speed(float t) const;

  int GetCount() const;
  int GetKind() const;
  bool GetClosed() const;
  int GetPrecision() const;
  // The point, or the shared default point (0, 0, speed 1) for an index outside the points.
  const SPathPoint& GetPoint(int index) const;

  void SetKind(int kind);
  void SetClosed(bool closed);
  void SetPrecision(int precision);
  void AddPoint(float x, float y, float speed);
  void InsertPoint(int index, float x, float y, float speed);
  void ChangePoint(int index, float x, float y, float speed);
  void DeletePoint(int index);
  void Clear();
  void Reverse();
  void Mirror();
  void Flip();
  void Rotate(float degrees);
  void Scale(float sx, float sy);
  void Shift(float dx, float dy);
  void Append(const CPath* other);

 private:
  float m_length = 0.0f;
};

// True when the index names a path asset.
bool Path_Exists(int index);
// The path, or null.
CPath* Path_Data(int index);
// The number of occupied slots of the path table.
int CountPaths();
// The slot count.
int Path_Number();
// The name, or "<undefined>" for an index naming no path.
const char* Path_Name(int index);
// The lowest slot holding a path of exactly that name, or -1.
int Path_Find(const char* name);
// A new empty path in a new last slot, named "__newpath<index>"; its index.
int Path_Add();
// A copy of the path in a new last slot; its index, or -1.
int Path_Duplicate(int index);
// Copies the source path into the target slot; success.
bool Path_Assign(int target, int source);
// Frees the path and empties its slot; success.
bool Path_Delete(int index);
