// Animation curves: a named set of channels, each mapping x in [0, 1] to a value through control
// points and an interpolation (linear, Catmull-Rom or Bezier). A channel samples its points into a
// cache when first evaluated and again only when a point has changed since (the change tracking of
// SequenceBase.h); evaluation interpolates linearly between cached samples.
//
// Every curve with an id lives in g_AnimCurveManager, its id being its slot; registered curves are
// collector roots. Curves embedded in a real or colour keyframe are private (id -1) and live as
// long as the keyframe payload that holds them. Points, channels and curves are collected objects:
// a curve keeps its channels alive and a channel its points. Main thread only.
#pragma once

#include <cstdint>

#include "sequence/SequenceBase.h"

struct RValue;
struct SeqReader;
class CSequenceParameterTrack;

class CCurvePoint : public CSequenceBaseClass {
 public:
  CCurvePoint();
  float m_x = 0.0f;
  float m_value = 0.0f;
  float m_inDX = 0.0f, m_inDY = 0.0f;    // Bezier handle toward the previous point
  float m_outDX = 0.0f, m_outDY = 0.0f;  // Bezier handle toward the next point
};

struct CachedCurvePoint {
  float x;
  float value;
};

enum ECurveType : int32_t { eCurveType_Linear = 0, eCurveType_CatmullRom = 1, eCurveType_Bezier = 2 };

class CAnimCurveChannel : public CSequenceBaseClass {
 public:
  CAnimCurveChannel();
  ~CAnimCurveChannel() override;
  bool Mark4GC(unsigned* bitmap, int bits) override;
  // Rebuilds the cache when a point is dirty relative to the channel.
  void UpdateDirtiness() override;

  // The value at x (clamped to [0, 1]) after refreshing the cache; extrapolates along the first
  // or last cached segment. A cache of one sample gives its value, an empty one 0.
  float Evaluate(float x);
  // The cache after refreshing it.
  const CachedCurvePoint* GetCachedPoints(int& count);
  // Whether the cache must be rebuilt (empty, or a point changed since the channel's stamp).
  bool NeedsRegen();
  void UpdateCachedPoints();
  void ScrubCachedPoints() { m_numCachedPoints = 0; }
  // Replaces the points by count references (stored through the write barrier); the array is
  // the channel's own copy.
  void SetPoints(CCurvePoint* const* points, int count);
  void SetName(const char* name);

  char* m_pName = nullptr;
  int32_t m_curveType = eCurveType_Linear;
  int32_t m_iterations = 16;
  int32_t m_numPoints = 0;
  CCurvePoint** m_pPoints = nullptr;
  int32_t m_numCachedPoints = 0;
  int32_t m_cachedCapacity = 0;
  CachedCurvePoint* m_pCachedPoints = nullptr;

 private:
  void Refresh();
  CachedCurvePoint* AllocNewCachedPoint();
  // Samples' x in order (none NaN): Evaluate then searches from the segment it found last.
  bool m_cacheSorted = false;
  uint32_t m_lastSegment = 0;
  void ComputeCatmullRom();
  void ComputeBezier();
};

class CAnimCurve : public CSequenceBaseClass {
 public:
  CAnimCurve();
  ~CAnimCurve() override;
  bool Mark4GC(unsigned* bitmap, int bits) override;
  // Takes the curve out of the manager (when registered) before it goes (Free runs it too).
  void PreFree() override;
  // Raises the curve's stamp from its dirty channels.
  void UpdateDirtiness() override;
  // Replaces the channels by count references (write barrier for each).
  void SetChannels(CAnimCurveChannel* const* channels, int count);
  void SetName(const char* name);
  // Refreshes channel's cache and appends each cached point to the track's cached row as
  // (x * xscale + offset, value * valuescale); nothing for a channel out of range.
  void Evaluate(CSequenceParameterTrack* track, int channel, int row, float offset, float xscale, float valuescale);

  int32_t m_id = -1;
  char* m_pName = nullptr;
  int32_t m_numChannels = 0;
  CAnimCurveChannel** m_pChannels = nullptr;
  uint8_t m_fromDataFile = 0;
};

// The registry of curves with an id; a curve's id is its slot.
class CAnimCurveManager {
 public:
  // A new curve in the first empty slot (the table doubles when full), a collector root.
  CAnimCurve* GetNewCurve();
  CAnimCurve* GetCurveFromID(int id) const {
    return id >= 0 && id < m_tableLength ? m_pCurves[id] : nullptr;
  }
  // The first curve in slot order with exactly that name, or null.
  CAnimCurve* GetCurveFromName(const char* name) const;
  // Empties the curve's slot and lets the collector have it; nothing for a curve in no slot.
  void FreeCurve(CAnimCurve* curve);
  bool IsLiveCurve(const CAnimCurve* curve) const;
  // Lets every curve go and frees the table (shut-down, a new data file).
  void Clean();

  int32_t m_numCurves = 0;
  int32_t m_tableLength = 0;
  CAnimCurve** m_pCurves = nullptr;

 private:
  // Empties the slot holding the curve; false when no slot holds it.
  bool Unregister(CAnimCurve* curve);
};

extern CAnimCurveManager g_AnimCurveManager;

bool AnimCurve_Exists(int id);
const char* AnimCurve_Name(int id);  // null for a bad id
int AnimCurve_Find(const char* name);  // -1 when none

// Reads the ACRV chunk into the manager; curve i of the chunk takes slot i (the manager is empty
// then). A curve record that does not fit in the chunk is refused with one line on the debug
// console and its slot left empty. Returns true.
bool AnimCurve_Load(const uint8_t* chunk, uint32_t size, uint8_t* base);
// Reads a curve record embedded in a sequence (unnamed: a skipped word, the channel count, the
// channels) at the reader; registered in the manager when asked, else private. Null (reader
// marked failed) when the record runs out.
CAnimCurve* SequenceRealCurve_Load(SeqReader& reader, bool registered);

// The script classes' shared prototypes: curves, channels and points get their properties there.
void AnimCurve_SetupObject(CAnimCurve* curve);
void AnimCurveChannel_SetupObject(CAnimCurveChannel* channel);
void CurvePoint_SetupObject(CCurvePoint* point);
