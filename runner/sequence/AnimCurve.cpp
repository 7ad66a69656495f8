// Animation curves, channels, points and the curve manager; see AnimCurve.h.
#include "sequence/AnimCurve.h"

#include <cmath>
#include <cstring>

#include "core/Console.h"
#include "core/GarbageCollector.h"
#include "core/MemoryManager.h"
#include "data/DataFileBase.h"
#include "sequence/Bisect.h"
#include "sequence/SeqReader.h"
#include "sequence/SequenceTrack.h"

// Holds the table of registered curves. A curve's id is its slot index, and GetNewCurve fills the
// first free slot, so freed ids are reused.
CAnimCurveManager g_AnimCurveManager;

namespace {

// Catmull-Rom works on the values normalised into this scratch array of (x, value) pairs, reused
// between builds; it grows to the point count plus 2 and never shrinks.
CachedCurvePoint* g_ScratchPoints = nullptr;
// Capacity of g_ScratchPoints in points. g_NumScratchPoints counts those in use for the current
// build.
int g_MaxScratchPoints = 0;
int g_NumScratchPoints = 0;

// Resets the in-use count and grows only past capacity. For example, builds of 5, then 3, then 8
// points allocate 7, keep 7, then grow to 10.
void _AllocScratchPoints(int count) {
  g_NumScratchPoints = 0;
  if (count <= g_MaxScratchPoints) return;
  g_ScratchPoints = static_cast<CachedCurvePoint*>(MemoryManager::ReAlloc(
      g_ScratchPoints, sizeof(CachedCurvePoint) * static_cast<size_t>(count), __FILE__, __LINE__, false));
  g_MaxScratchPoints = count;
}

template <typename T>
T** ResizeRefArray(T** array, int count) {
  // A count of zero or less frees the array and returns null, so a cleared list holds no storage.
  if (count <= 0) {
    MemoryManager::Free(array);
    return nullptr;
  }
  return static_cast<T**>(MemoryManager::ReAlloc(array, sizeof(T*) * static_cast<size_t>(count), __FILE__, __LINE__, true));
}

}  // namespace

// ---- Points and channels ---------------------------------------------------------------------

CCurvePoint::CCurvePoint() {
  m_kind = OBJECT_KIND_ANIMCURVEPOINT;
  CurvePoint_SetupObject(this);
}

CAnimCurveChannel::CAnimCurveChannel() {
  m_kind = OBJECT_KIND_ANIMCURVECHANNEL;
  AnimCurveChannel_SetupObject(this);
}

CAnimCurveChannel::~CAnimCurveChannel() {
  SequenceStrFree(m_pName);
  MemoryManager::Free(m_pPoints);
  MemoryManager::Free(m_pCachedPoints);
}

// Only when the base marks this channel are its non-null points passed to AddGCRefObj.
bool CAnimCurveChannel::Mark4GC(unsigned* bitmap, int bits) {
  const bool marked = QZObjectBase::Mark4GC(bitmap, bits);
  if (marked) {
    for (int32_t i = 0; i < m_numPoints; ++i)
      if (m_pPoints[i] != nullptr) AddGCRefObj(m_pPoints[i], false);
  }
  return marked;
}

// Rebuilds the cache as soon as any point reports a change against the channel's change index, and
// checks no further.
void CAnimCurveChannel::UpdateDirtiness() {
  for (int32_t i = 0; i < m_numPoints; ++i) {
    if (m_pPoints[i] != nullptr && m_pPoints[i]->IsDirty(m_changeIndex)) {
      UpdateCachedPoints();
      return;
    }
  }
}

// The array takes the given pointers, and each point is passed to DeterminePotentialRoot with the
// channel. A negative count is treated as zero, which frees the array.
void CAnimCurveChannel::SetPoints(CCurvePoint* const* points, int count) {
  if (count < 0) count = 0;
  m_pPoints = ResizeRefArray(m_pPoints, count);
  for (int i = 0; i < count; ++i) {
    m_pPoints[i] = points[i];
    DeterminePotentialRoot(this, points[i]);
  }
  m_numPoints = count;
}

void CAnimCurveChannel::SetName(const char* name) {
  SequenceStrFree(m_pName);
  m_pName = SequenceStrDup(name);
}

CachedCurvePoint* CAnimCurveChannel::AllocNewCachedPoint() {
  // Capacity doubles when full (1, 2, 4, ...). Pointers returned earlier may move when the array
  // grows.
  if (m_numCachedPoints >= m_cachedCapacity) {
    m_cachedCapacity = m_cachedCapacity > 0 ? m_cachedCapacity * 2 : 1;
    m_pCachedPoints = static_cast<CachedCurvePoint*>(MemoryManager::ReAlloc(
        m_pCachedPoints, sizeof(CachedCurvePoint) * static_cast<size_t>(m_cachedCapacity), __FILE__, __LINE__, false));
  }
  CachedCurvePoint* p = &m_pCachedPoints[m_numCachedPoints++];
  p->x = 0.0f;
  p->value = 0.0f;
  return p;
}

void CAnimCurveChannel::UpdateCachedPoints() {
  // The count is reset but the storage is kept, so the rebuild writes over the previous samples.
  m_numCachedPoints = 0;
  if (m_curveType == eCurveType_CatmullRom) {
    ComputeCatmullRom();
  } else if (m_curveType == eCurveType_Bezier) {
    ComputeBezier();
  } else {
    // Other curve types copy the points as they are. A null point still takes a sample left at (0,
    // 0), so sample i stays aligned with point i.
    for (int32_t i = 0; i < m_numPoints; ++i) {
      const CCurvePoint* point = m_pPoints[i];
      CachedCurvePoint* c = AllocNewCachedPoint();
      if (point == nullptr) continue;
      c->x = point->m_x;
      c->value = point->m_value;
    }
  }
  // The channel takes the newest change index among its points, and later dirtiness checks compare
  // against that.
  for (int32_t i = 0; i < m_numPoints; ++i)
    if (m_pPoints[i] != nullptr && m_pPoints[i]->m_changeIndex > m_changeIndex) m_changeIndex = m_pPoints[i]->m_changeIndex;
  // Evaluate searches the segments' starts, every sample but the last.
  m_cacheSorted = m_numCachedPoints < 2 || m_pCachedPoints[0].x == m_pCachedPoints[0].x;
  // For example, starts 0, 0.5, 0.4 followed by a last sample at 1 compare 0 <= 0.5, then 0.5 <=
  // 0.4, and come out unsorted.
  for (int32_t i = 0; i + 2 < m_numCachedPoints && m_cacheSorted; ++i)
    m_cacheSorted = m_pCachedPoints[i].x <= m_pCachedPoints[i + 1].x;
  // The segment hint restarts at the first segment after every rebuild.
  m_lastSegment = 0;
}

void CAnimCurveChannel::ComputeCatmullRom() {
  const int n = m_numPoints;
  // Fewer than two points, or any null point, leaves the cache empty, and Evaluate then returns 0.
  if (n < 2) {
    dbg_csol->Output("Cannot evaluate catmull-rom animation curve, a minimum of 2 points is required\n");
    return;
  }
  for (int i = 0; i < n; ++i)
    if (m_pPoints[i] == nullptr) return;
  float min = 3.40282347e38f;
  float max = 1.17549435e-38f;
  for (int i = 0; i < n; ++i) {
    const float v = m_pPoints[i]->m_value;
    if (v < min) min = v;
    if (v > max) max = v;
  }
  // Values are normalised by their spread, but a spread of 1 or less divides by 1. For example,
  // values 2 to 2.5 become 0 to 0.5, not 0 to 1.
  const float range = max - min > 1.0f ? max - min : 1.0f;
  _AllocScratchPoints(n + 2);
  CachedCurvePoint* s = g_ScratchPoints;
  // Real points sit at 1..n. The end points are duplicated into 0 and n+1, so the first and last
  // segments have outer neighbours.
  for (int i = 0; i < n; ++i) s[i + 1] = {m_pPoints[i]->m_x, (m_pPoints[i]->m_value - min) / range};
  s[0] = s[1];
  s[n + 1] = s[n];
  g_NumScratchPoints = n + 2;
  const int m = m_iterations;
  // There is one segment per pair of neighbouring points, built from the four scratch points
  // around it. Each segment gets m_iterations samples, and none when that is zero or negative.
  for (int j = 0; j + 1 < n && m > 0; ++j) {
    const CachedCurvePoint p0 = s[j], p1 = s[j + 1], p2 = s[j + 2], p3 = s[j + 3];
    // Knot spacing is the fourth root of the squared distance, which gives centripetal
    // parameterisation. Coincident points get a small squared distance, so spacing never becomes
    // zero.
    auto knot = [](const CachedCurvePoint& a, const CachedCurvePoint& b) {
      const float dx = b.x - a.x, dy = b.value - a.value;
      float d = dx * dx + dy * dy;
      if (d == 0.0f) d = 0.0001f;
      return std::pow(static_cast<double>(d), 0.25);
    };
    const double t0 = 0.0;
    const double t1 = t0 + knot(p0, p1);
    const double t2 = t1 + knot(p1, p2);
    const double t3 = t2 + knot(p2, p3);
    // Samples run from t1 up to, but not including, t2, so a segment's end point arrives as the
    // next segment's first sample.
    const double step = (t2 - t1) / m;
    float previousX = p1.x;
    // One blend of two points, rounded to single precision as each level of the pyramid is.
    auto blend = [](const CachedCurvePoint& a, const CachedCurvePoint& b, double wa, double wb, double div) {
      return CachedCurvePoint{static_cast<float>((wa * a.x + wb * b.x) / div),
                              static_cast<float>((wa * a.value + wb * b.value) / div)};
    };
    for (int k = 0; k < m; ++k) {
      const double t = t1 + k * step;
      // Barry-Goldman pyramid: three blends across neighbouring knots, two across wider spans, and
      // a final blend over t1..t2.
      const CachedCurvePoint a1 = blend(p0, p1, t1 - t, t - t0, t1 - t0);
      const CachedCurvePoint a2 = blend(p1, p2, t2 - t, t - t1, t2 - t1);
      const CachedCurvePoint a3 = blend(p2, p3, t3 - t, t - t2, t3 - t2);
      const CachedCurvePoint b1 = blend(a1, a2, t2 - t, t - t0, t2 - t0);
      const CachedCurvePoint b2 = blend(a2, a3, t3 - t, t - t1, t3 - t1);
      const CachedCurvePoint c = blend(b1, b2, t2 - t, t - t1, t2 - t1);
      // x is clamped so it never goes back and never passes the segment's end point. Samples
      // therefore stay in order when the points are in x order.
      float x = c.x > previousX ? c.x : previousX;
      if (x > p2.x) x = p2.x;
      previousX = x;
      CachedCurvePoint* out = AllocNewCachedPoint();
      out->x = x;
      // The value is mapped back out of the normalised range.
      out->value = c.value * range + min;
    }
  }
  // The last point closes the cache exactly, since the segments stop short of their end points.
  CachedCurvePoint* last = AllocNewCachedPoint();
  last->x = m_pPoints[n - 1]->m_x;
  last->value = m_pPoints[n - 1]->m_value;
}

void CAnimCurveChannel::ComputeBezier() {
  const int n = m_numPoints;
  if (n < 2) {
    dbg_csol->Output("Cannot evaluate bezier animation curve, a minimum of 2 points is required\n");
    return;
  }
  for (int i = 0; i < n; ++i)
    if (m_pPoints[i] == nullptr) return;
  const int m = m_iterations;
  // Each segment takes 2*m samples, with t stepping by 1/(2m) and stopping short of 1; for
  // example, m = 2 gives 0, 0.25, 0.5, 0.75. Below 1, only the closing point is cached.
  if (m >= 1) {
    const int steps = 2 * m;
    const float s = 1.0f / static_cast<float>(steps);
    for (int i = 0; i + 1 < n; ++i) {
      const CCurvePoint* a = m_pPoints[i];
      const CCurvePoint* b = m_pPoints[i + 1];
      const float x0 = a->m_x, y0 = a->m_value;
      // The outgoing control point is offset from the segment's start, and the incoming one from
      // its end.
      const float x1 = x0 + a->m_outDX, y1 = y0 + a->m_outDY;
      const float x3 = b->m_x, y3 = b->m_value;
      const float x2 = x3 + b->m_inDX, y2 = y3 + b->m_inDY;
      for (int j = 0; j < steps; ++j) {
        const float t = static_cast<float>(j) * s;
        const float u = 1.0f - t;
        const float w0 = u * u * u, w1 = 3.0f * u * u * t, w2 = 3.0f * u * t * t, w3 = t * t * t;
        CachedCurvePoint* out = AllocNewCachedPoint();
        out->x = w0 * x0 + w1 * x1 + w2 * x2 + w3 * x3;
        out->value = w0 * y0 + w1 * y1 + w2 * y2 + w3 * y3;
      }
    }
  }
  CachedCurvePoint* last = AllocNewCachedPoint();
  last->x = m_pPoints[n - 1]->m_x;
  last->value = m_pPoints[n - 1]->m_value;
}

void CAnimCurveChannel::Refresh() {
  // A non-empty cache is checked at most once per value of g_CurrSeqObjChangeIndex. An empty cache
  // is always rebuilt, so a curve that cannot be built is retried on every call.
  if (m_numCachedPoints != 0) {
    if (m_lastCheckedIndex >= g_CurrSeqObjChangeIndex) return;
    m_lastCheckedIndex = g_CurrSeqObjChangeIndex;
    bool dirty = false;
    for (int32_t i = 0; i < m_numPoints && !dirty; ++i) dirty = m_pPoints[i] != nullptr && m_pPoints[i]->IsDirty(m_changeIndex);
    if (!dirty) return;
  }
  // The rebuilt cache takes a stamp of its own (the counter moves on), so that a point changed
  // right after the rebuild is newer than the channel and is seen.
  UpdateCachedPoints();
  SignalChange();
  m_lastCheckedIndex = g_CurrSeqObjChangeIndex;
}

// Makes the same test as Refresh without rebuilding, but it records the check. A second call in
// the same period therefore answers false even when the first said true.
bool CAnimCurveChannel::NeedsRegen() {
  if (m_numCachedPoints == 0) return true;
  if (m_lastCheckedIndex >= g_CurrSeqObjChangeIndex) return false;
  m_lastCheckedIndex = g_CurrSeqObjChangeIndex;
  for (int32_t i = 0; i < m_numPoints; ++i)
    if (m_pPoints[i] != nullptr && m_pPoints[i]->IsDirty(m_changeIndex)) return true;
  return false;
}

// The returned pointer holds only until the cache is next rebuilt or grown.
const CachedCurvePoint* CAnimCurveChannel::GetCachedPoints(int& count) {
  Refresh();
  count = m_numCachedPoints;
  return m_pCachedPoints;
}

float CAnimCurveChannel::Evaluate(float x) {
  Refresh();
  const int count = m_numCachedPoints;
  if (count == 0) return 0.0f;
  if (count == 1) return m_pCachedPoints[0].value;
  // x is clamped to 0..1. An x below the first sample's x stays on the first segment, which is
  // extended linearly.
  if (!(x >= 0.0f)) x = 0.0f;  // NaN goes to 0 too
  if (x > 1.0f) x = 1.0f;
  // The segment: the last start not past x (the first segment when every one is).
  const CachedCurvePoint* points = m_pCachedPoints;
  // There are count-1 segment starts. The last segment found is passed as the starting hint, or
  // the last start when the hint is out of range.
  const unsigned starts = static_cast<unsigned>(count - 1);
  const unsigned lo = BisectFrom([points](unsigned i) { return points[i].x; }, starts, m_cacheSorted,
                                 m_lastSegment < starts ? m_lastSegment : starts - 1, [x](float px) { return px > x; });
  m_lastSegment = lo;
  const CachedCurvePoint& a = points[lo];
  const CachedCurvePoint& b = points[lo + 1];
  // A zero-width segment returns its start value instead of dividing by zero.
  if (a.x == b.x) return a.value;
  // For example, with a = (0.2, 10), b = (0.6, 30) and x = 0.3, the result is 10 + 20 * 0.1 / 0.4
  // = 15.
  return a.value + (b.value - a.value) * (x - a.x) / (b.x - a.x);
}

// ---- Curves --------------------------------------------------------------------------------

void CAnimCurve::Evaluate(CSequenceParameterTrack* track, int channel, int row, float offset, float xscale,
                          float valuescale) {
  // A null track, an out-of-range channel or a null channel adds nothing.
  if (track == nullptr || channel < 0 || channel >= m_numChannels || m_pChannels[channel] == nullptr) return;
  int count = 0;
  const CachedCurvePoint* points = m_pChannels[channel]->GetCachedPoints(count);
  // Each cached sample is appended to the track's row, with x scaled and then offset, and the
  // value scaled.
  for (int i = 0; i < count; ++i) {
    CachedCurvePoint* p = track->AllocNewCachedPoint(row);
    p->x = points[i].x * xscale + offset;
    p->value = points[i].value * valuescale;
  }
}

CAnimCurve::CAnimCurve() {
  m_kind = OBJECT_KIND_ANIMCURVE;
  AnimCurve_SetupObject(this);
}

CAnimCurve::~CAnimCurve() {
  SequenceStrFree(m_pName);
  MemoryManager::Free(m_pChannels);
}

bool CAnimCurve::Mark4GC(unsigned* bitmap, int bits) {
  const bool marked = QZObjectBase::Mark4GC(bitmap, bits);
  if (marked) {
    for (int32_t i = 0; i < m_numChannels; ++i)
      if (m_pChannels[i] != nullptr) AddGCRefObj(m_pChannels[i], false);
  }
  return marked;
}

void CAnimCurve::PreFree() {
  // The curve leaves the manager's table before the base release runs. FreeCurve does nothing for
  // a curve not in the table.
  g_AnimCurveManager.FreeCurve(this);
  QZObjectBase::PreFree();
}

// The curve takes the newest change index among channels that report a change; this never lowers
// it.
void CAnimCurve::UpdateDirtiness() {
  const int c = m_changeIndex;
  for (int32_t i = 0; i < m_numChannels; ++i) {
    CAnimCurveChannel* channel = m_pChannels[i];
    if (channel != nullptr && channel->IsDirty(c) && channel->m_changeIndex > m_changeIndex)
      m_changeIndex = channel->m_changeIndex;
  }
}

void CAnimCurve::SetChannels(CAnimCurveChannel* const* channels, int count) {
  if (count < 0) count = 0;
  m_pChannels = ResizeRefArray(m_pChannels, count);
  for (int i = 0; i < count; ++i) {
    m_pChannels[i] = channels[i];
    DeterminePotentialRoot(this, channels[i]);
  }
  m_numChannels = count;
}

void CAnimCurve::SetName(const char* name) {
  SequenceStrFree(m_pName);
  m_pName = SequenceStrDup(name);
}

// ---- Manager -------------------------------------------------------------------------------

CAnimCurve* CAnimCurveManager::GetNewCurve() {
  CAnimCurve* curve = new CAnimCurve();
  // The table doubles when full, and the new slots are nulled so the search below can find them.
  if (m_numCurves == m_tableLength) {
    const int32_t length = m_tableLength > 0 ? m_tableLength * 2 : 1;
    m_pCurves = static_cast<CAnimCurve**>(
        MemoryManager::ReAlloc(m_pCurves, sizeof(CAnimCurve*) * static_cast<size_t>(length), __FILE__, __LINE__, false));
    for (int32_t i = m_tableLength; i < length; ++i) m_pCurves[i] = nullptr;
    m_tableLength = length;
  }
  for (int32_t i = 0; i < m_tableLength; ++i) {
    if (m_pCurves[i] != nullptr) continue;
    m_pCurves[i] = curve;
    curve->m_id = i;
    ++m_numCurves;
    AddGlobalObject(curve);
    return curve;
  }
  delete curve;
  return nullptr;
}

CAnimCurve* CAnimCurveManager::GetCurveFromName(const char* name) const {
  if (name == nullptr) return nullptr;
  // A linear scan that returns the first curve whose name matches.
  for (int32_t i = 0; i < m_tableLength; ++i) {
    CAnimCurve* c = m_pCurves[i];
    if (c != nullptr && c->m_pName != nullptr && std::strcmp(c->m_pName, name) == 0) return c;
  }
  return nullptr;
}

bool CAnimCurveManager::Unregister(CAnimCurve* curve) {
  if (curve == nullptr) return false;
  for (int32_t i = 0; i < m_tableLength; ++i) {
    if (m_pCurves[i] != curve) continue;
    m_pCurves[i] = nullptr;
    --m_numCurves;
    return true;
  }
  return false;
}

void CAnimCurveManager::FreeCurve(CAnimCurve* curve) {
  // RemoveGlobalObject is called only for a curve that was in the table, so freeing the same curve
  // twice does nothing more.
  if (Unregister(curve)) RemoveGlobalObject(curve);
}

bool CAnimCurveManager::IsLiveCurve(const CAnimCurve* curve) const {
  if (curve == nullptr) return false;
  for (int32_t i = 0; i < m_tableLength; ++i)
    if (m_pCurves[i] == curve) return true;
  return false;
}

// Each registered curve is passed to RemoveGlobalObject, but none is deleted here, and then the
// table itself is released.
void CAnimCurveManager::Clean() {
  for (int32_t i = 0; i < m_tableLength; ++i) {
    if (m_pCurves[i] == nullptr) continue;
    CAnimCurve* curve = m_pCurves[i];
    m_pCurves[i] = nullptr;
    RemoveGlobalObject(curve);
  }
  MemoryManager::Free(m_pCurves);
  m_pCurves = nullptr;
  m_numCurves = m_tableLength = 0;
}

bool AnimCurve_Exists(int id) { return g_AnimCurveManager.GetCurveFromID(id) != nullptr; }

const char* AnimCurve_Name(int id) {
  const CAnimCurve* c = g_AnimCurveManager.GetCurveFromID(id);
  return c != nullptr ? c->m_pName : nullptr;
}

int AnimCurve_Find(const char* name) {
  const CAnimCurve* c = g_AnimCurveManager.GetCurveFromName(name);
  // Returns -1 for an unknown or null name.
  return c != nullptr ? c->m_id : -1;
}

// ---- Readers -------------------------------------------------------------------------------

namespace {

// Reads count channel records into the curve; false when they run out.
bool ReadChannels(SeqReader& r, CAnimCurve* curve, int32_t count) {
  // A count of zero or less reads nothing and returns the reader's current state.
  if (count <= 0) return r.ok;
  if (!r.Fits(count, 16)) {
    r.Fail();
    return false;
  }
  curve->m_pChannels = ResizeRefArray(curve->m_pChannels, count);
  curve->SignalChange();
  for (int32_t c = 0; c < count; ++c) {
    auto* channel = new CAnimCurveChannel();
    curve->m_pChannels[c] = channel;
    // m_numChannels grows with each stored channel, so a read that stops midway leaves a count
    // covering only the filled entries.
    curve->m_numChannels = c + 1;
    channel->SetName(r.String());
    channel->m_curveType = r.I32();
    channel->m_iterations = r.I32();
    const int32_t points = r.I32();
    if (points > 0) {
      if (!r.Fits(points, 24)) {
        r.Fail();
        // The half-read channel is still handed to DeterminePotentialRoot before the failure
        // returns.
        DeterminePotentialRoot(curve, channel);
        return false;
      }
      channel->m_pPoints = ResizeRefArray(channel->m_pPoints, points);
      channel->SignalChange();
      for (int32_t p = 0; p < points; ++p) {
        auto* point = new CCurvePoint();
        channel->m_pPoints[p] = point;
        // The point count likewise grows one point at a time.
        channel->m_numPoints = p + 1;
        point->m_x = r.F32();
        point->m_value = r.F32();
        point->m_inDX = r.F32();
        point->m_inDY = r.F32();
        point->m_outDX = r.F32();
        point->m_outDY = r.F32();
        point->SignalChange();
        DeterminePotentialRoot(channel, point);
      }
    }
    DeterminePotentialRoot(curve, channel);
    // A read that ran out inside this channel stops only after the channel is attached to the
    // curve.
    if (!r.ok) return false;
  }
  return r.ok;
}

}  // namespace

CAnimCurve* SequenceRealCurve_Load(SeqReader& r, bool registered) {
  // The first 32-bit field is skipped, and the second gives the channel count.
  r.I32();
  const int32_t channels = r.I32();
  if (!r.ok) return nullptr;
  // An unregistered curve comes from new and never enters the manager's table.
  CAnimCurve* curve = registered ? g_AnimCurveManager.GetNewCurve() : new CAnimCurve();
  if (curve == nullptr) return nullptr;
  if (!ReadChannels(r, curve, channels)) {
    // The caller drops the reader; a registered curve leaves its slot to the collector.
    if (registered) g_AnimCurveManager.FreeCurve(curve);
    return nullptr;
  }
  return curve;
}

bool AnimCurve_Load(const uint8_t* chunk, uint32_t size, uint8_t*) {
  const SeqRecordTable table(chunk, size);
  bool anyRefused = false;
  // Every record takes a slot first, in order, so each curve's id equals its record index when the
  // table starts empty.
  for (int32_t i = 0; i < table.count; ++i) {
    CAnimCurve* curve = g_AnimCurveManager.GetNewCurve();
    if (curve == nullptr) continue;
    curve->m_fromDataFile = 1;
    // A zero offset leaves an empty, nameless curve in its slot.
    if (table.Offset(i) == 0) continue;
    SeqReader r = table.Record(i);
    curve->SetName(r.String());
    r.I32();
    // One 32-bit field is skipped, and the next one is the channel count passed to ReadChannels.
    if (ReadChannels(r, curve, r.I32()) && r.ok) continue;
    dbg_csol->Output("Animation curve %d could not be read: its record is damaged\n", static_cast<int>(i));
    curve->m_fromDataFile = 0;  // marks it for release below
    anyRefused = true;
  }
  // Refused curves leave their slots only now, so that every later curve kept its slot.
  for (int32_t i = 0; anyRefused && i < table.count; ++i) {
    // Only curves whose flag was cleared above are freed. Empty curves from zero offsets keep
    // their slots.
    CAnimCurve* curve = g_AnimCurveManager.GetCurveFromID(i);
    if (curve != nullptr && !curve->m_fromDataFile) g_AnimCurveManager.FreeCurve(curve);
  }
  // Always returns true; damaged records are only logged.
  return true;
}
