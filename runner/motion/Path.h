// Path assets: control points (position and speed factor) joined by straight lines or a smooth
// curve, open or closed, and the table that numbers them for game code.
//
// Every path keeps an internal polyline (its internal points, each with the running length from
// the first) recomputed by every operation that changes points or settings; all position queries
// interpolate along that polyline by a fraction of the total length. Paths come from the data
// file's "PATH" chunk and are made, edited and transformed at run time; instances follow them
// (CInstance::Adapt_Path) and the motion planners write their results into them.
//
// A path's number is its slot in the table; a deleted path leaves an empty slot (stale numbers
// answer "no path"). The table owns its paths and their names. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct PathPoint {
  float x, y;
  float speed;  // percent: a follower's path speed is scaled by speed / 100 here
};

struct PathInternalPoint {
  float x, y, speed;
  float l;  // polyline length from the first internal point to this one
};

class CPath {
 public:
  CPath() = default;
  ~CPath() = default;
  CPath(const CPath&) = delete;
  CPath& operator=(const CPath&) = delete;

  // Point editing; a bad index is ignored. InsertPoint takes 0..count (count appends).
  void AddPoint(float x, float y, float speed);
  void InsertPoint(int index, float x, float y, float speed);
  void ChangePoint(int index, float x, float y, float speed);
  void DeletePoint(int index);
  // The point, or the shared point (0, 0, speed 1) for a bad index.
  const PathPoint& GetPoint(int index) const;
  // Removes every point and releases the storage.
  void Clear();

  // Kind 1 is smooth; any other value stores 0 (straight). Precision is clamped to 0..8.
  void SetKind(int kind);
  void SetClosed(bool closed);
  void SetPrecision(int precision);

  // Copies kind, closed flag, precision and points.
  void Assign(const CPath* source);
  // Appends the other path's points (the path itself may be given); this path's settings stay.
  void Append(const CPath* other);
  // Reverses the point order (fewer than 2 points: nothing).
  void Reverse();
  // Transforms about the middle of the points' bounding box; speeds never change.
  void Shift(float dx, float dy);
  void Mirror();
  void Flip();
  void Rotate(float degrees);
  void Scale(float sx, float sy);

  // The place and speed factor at fraction t of the length (t clamped to [0, 1]); (0, 0, 100)
  // for a path without internal points.
  void GetPosition(float t, float& x, float& y, float& speed) const;
  float XPosition(float t) const;
  float YPosition(float t) const;
  float Speed(float t) const;

  // Draws the path as one line strip in the drawing colour at the drawing depth: where it is when
  // absolute, else moved so that it starts at (x, y).
  void Draw(float x, float y, bool absolute) const;

  float GetPathLength() const { return m_length; }
  int GetCount() const { return static_cast<int>(m_points.size()); }
  int GetKind() const { return m_kind; }
  bool GetClosed() const { return m_closed; }
  int GetPrecision() const { return m_precision; }
  int InternalCount() const { return static_cast<int>(m_internal.size()); }
  const PathInternalPoint& Internal(int i) const { return m_internal[static_cast<size_t>(i)]; }

  // Recomputes the internal points by kind, then the length.
  void ComputeInternal();

  // Fills the path from a path record of the data file (read in place by Path_Load, which has
  // checked that the record and its points lie inside the file): kind and precision as stored.
  void LoadFromRecord(int32_t kind, bool closed, int32_t precision, const uint8_t* points, int32_t count);

 private:
  void ComputeLinear();
  void ComputeCurved();
  void HandlePiece(int depth, const PathPoint& a, const PathPoint& b, const PathPoint& c);
  void ComputeLength();
  void AddInternal(float x, float y, float speed);
  // The middle of the control points' bounding box.
  void Centre(float& cx, float& cy) const;

  std::vector<PathPoint> m_points;
  std::vector<PathInternalPoint> m_internal;
  int32_t m_kind = 0;
  bool m_closed = true;
  int32_t m_precision = 4;
  float m_length = 0.0f;
};

namespace Path_Main {
// The slot count.
extern int number;
}  // namespace Path_Main

// At program start: an empty table.
void INITIALIZE_Path();
// Before the data file's chunks load, and at shut-down: frees every path and name, empties the table.
void Path_Init();
void Path_Quit();
// Reads the "PATH" chunk: u32 count, then count u32 record offsets (0 = empty slot). Records and
// their points are checked against the file; a count or record that does not fit, or a negative
// point count, refuses the chunk (false) with one line on the debug console.
bool Path_Load(const uint8_t* chunk, uint32_t size, const uint8_t* base, size_t fileSize);

int Path_Number();
// The number of slots holding a path (the debug resource counts).
int CountPaths();
bool Path_Exists(int index);
// The path, or null for a number out of range or an empty slot.
CPath* Path_Data(int index);
// The name, "<undefined>" for a missing path, "" for a path that has none.
const char* Path_Name(int index);
// The lowest slot holding a path of exactly that name, or -1.
int Path_Find(const char* name);
// A new empty path in a new last slot, named "__newpath<n>"; returns its number.
int Path_Add();
// A copy of path index in a new last slot; -1 for a missing path.
int Path_Duplicate(int index);
// Copies path source into slot target (making a path there when empty). False for a missing
// source or a target out of range; assigning a path to itself is reported and gives false.
bool Path_Assign(int target, int source);
// Frees the path and its name; false for a missing path.
bool Path_Delete(int index);
