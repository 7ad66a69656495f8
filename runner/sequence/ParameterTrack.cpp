// The value caches of real and colour tracks, their lookups and the image-speed integral, and the
// value of a sprite-frames track; see SequenceTrack.h.
//
// A row holds (frame, value) points in frame order: a keyframe without a curve adds its value at
// its start and at the end of its hold, one with a curve adds the curve's samples stretched over
// its span. Lookups bisect the row and interpolate linearly (or hold, with interpolation 0).
#include <cmath>

#include "core/Console.h"
#include "core/MemoryManager.h"
#include "sequence/AnimCurve.h"
#include "sequence/KeyframeStore.h"
#include "sequence/SequenceTrack.h"
#include "sequence/TrackKeys.h"

namespace {

// The curve a payload drives its value by, or null; whether it names one at all in hasCurve.
CAnimCurve* PayloadCurve(const CCurveTrackKey* payload, bool& hasCurve) {
  // hasCurve is true when the payload embeds a curve or names an id other than -1. An embedded
  // curve wins over the id. A named id can still give a null curve, which UpdateCachedPoints
  // reports and skips.
  hasCurve = payload->m_hasEmbeddedCurve != 0 || payload->m_curveId != -1;
  if (payload->m_hasEmbeddedCurve != 0) return payload->m_pEmbeddedCurve;
  return g_AnimCurveManager.GetCurveFromID(payload->m_curveId);
}

// The component of a packed colour that a colour row holds: 0 alpha, 1 red, 2 green, 3 blue.
float ColourComponent(uint32_t colour, int row) {
  // The row order is alpha, red, green, blue. Row 0 reads bits 24–31, row 1 bits 0–7, row 2 bits
  // 8–15 and row 3 bits 16–23, each over 255, so 0xFF gives 1.0. getValue packs the bytes back in
  // this same layout.
  switch (row) {
    case 0: return static_cast<float>((colour >> 24) & 0xFF) / 255.0f;
    case 1: return static_cast<float>(colour & 0xFF) / 255.0f;
    case 2: return static_cast<float>((colour >> 8) & 0xFF) / 255.0f;
    case 3: return static_cast<float>((colour >> 16) & 0xFF) / 255.0f;
    default: return 0.0f;
  }
}

}  // namespace

CSequenceParameterTrack::~CSequenceParameterTrack() {
  for (int32_t r = 0; r < m_numRows; ++r) MemoryManager::Free(m_ppRows[r]);
  MemoryManager::Free(m_ppRows);
  MemoryManager::Free(m_pRowCounts);
  MemoryManager::Free(m_pRowCapacities);
}

// The three parallel arrays (row pointers, counts, capacities) grow together and never shrink. A
// new row gets count -1, meaning never built, which is not the same as 0, built and empty. The
// rebuild in getCachedChannelVal skips -1 rows other than the one asked for.
void CSequenceParameterTrack::GrowRows(int rows) {
  if (rows <= m_numRows) return;
  const size_t n = static_cast<size_t>(rows);
  m_ppRows = static_cast<CachedCurvePoint**>(MemoryManager::ReAlloc(m_ppRows, sizeof(CachedCurvePoint*) * n, __FILE__, __LINE__, false));
  m_pRowCounts = static_cast<int32_t*>(MemoryManager::ReAlloc(m_pRowCounts, sizeof(int32_t) * n, __FILE__, __LINE__, false));
  m_pRowCapacities = static_cast<int32_t*>(MemoryManager::ReAlloc(m_pRowCapacities, sizeof(int32_t) * n, __FILE__, __LINE__, false));
  for (int32_t r = m_numRows; r < rows; ++r) {
    m_ppRows[r] = nullptr;
    m_pRowCounts[r] = -1;
    m_pRowCapacities[r] = 0;
  }
  m_numRows = rows;
}

// Rows grow by doubling (1, 2, 4, ...), and a -1 count becomes 0 first. The returned point is
// zeroed. It stays valid only until the next append to the same row, because ReAlloc may move the
// row.
CachedCurvePoint* CSequenceParameterTrack::AllocNewCachedPoint(int row) {
  if (row < 0) return nullptr;
  GrowRows(row + 1);
  if (m_pRowCounts[row] < 0) m_pRowCounts[row] = 0;
  if (m_pRowCounts[row] == m_pRowCapacities[row]) {
    const int32_t capacity = m_pRowCapacities[row] > 0 ? m_pRowCapacities[row] * 2 : 1;
    m_ppRows[row] = static_cast<CachedCurvePoint*>(MemoryManager::ReAlloc(
        m_ppRows[row], sizeof(CachedCurvePoint) * static_cast<size_t>(capacity), __FILE__, __LINE__, false));
    m_pRowCapacities[row] = capacity;
  }
  CachedCurvePoint* p = &m_ppRows[row][m_pRowCounts[row]++];
  p->x = 0.0f;
  p->value = 0.0f;
  return p;
}

void CSequenceParameterTrack::AppendPoint(int row, float frame, float value) {
  CachedCurvePoint* p = AllocNewCachedPoint(row);
  p->x = frame;
  p->value = value;
}

// The count is reset before the store is checked, so a track without a store ends with an empty,
// built row. end (length + 1) is where a stretched last keyframe ends.
void CSequenceParameterTrack::UpdateCachedPoints(int row, float length) {
  if (row < 0) return;
  GrowRows(row + 1);
  m_pRowCounts[row] = 0;
  const bool colour = m_type == eSTT_Color;
  CKeyFrameStore* store = getKeyframes();
  if (store == nullptr) return;
  const float end = length + 1.0f;
  const int n = store->getKeyframeCount();
  for (int i = 0; i < n; ++i) {
    const Keyframe* k = store->GetKeyframe(i);
    const Keyframe* next = store->GetKeyframe(i + 1);
    if (k == nullptr || k->m_pChannels == nullptr) continue;
    CTrackKeyBase* base = k->GetChannel(row);
    // A keyframe with no payload for this row falls back to its first payload. Colour tracks
    // always take it, since one colour payload serves all four rows. Real tracks take it only when
    // it names a curve; the curve's channel is then chosen below.
    if (base == nullptr) {
      base = k->FirstChannel();
      if (base == nullptr) continue;
      bool hasCurve = false;
      PayloadCurve(static_cast<CCurveTrackKey*>(base), hasCurve);
      if (!colour && !hasCurve) continue;
    }
    if (base->m_keyKind != eTrackKey_Real && base->m_keyKind != eTrackKey_Colour) continue;
    auto* payload = static_cast<CCurveTrackKey*>(base);
    bool hasCurve = false;
    CAnimCurve* curve = PayloadCurve(payload, hasCurve);
    if (!hasCurve) {
      const float value = colour ? ColourComponent(static_cast<CColorTrackKey*>(payload)->m_colour, row)
                                 : static_cast<CRealTrackKey*>(payload)->m_value;
      AppendPoint(row, k->m_key, value);
      // The end of the hold.
      const float holdTrim = colour ? 1.0f : 0.0f;
      // Example of the hold points for key 10 and value v. With length 5, not stretched, a real
      // row gets (10,v),(15,v) and a colour row (10,v),(14,v). Stretched with the next key at 20
      // gives (20,v) or (19,v). Stretched and last with length 30 gives end 31, so (31,v) is
      // added.
      if (k->m_stretch != 0 && next == nullptr) {
        if (end - k->m_key > 1.0f) AppendPoint(row, (end - k->m_key) + k->m_key, value);
      } else if (k->m_stretch != 0) {
        if (next->m_key > k->m_key + 1.0f) AppendPoint(row, next->m_key - holdTrim, value);
      } else if (k->m_length > 1.0f) {
        AppendPoint(row, k->m_key + k->m_length - holdTrim, value);
      }
      continue;
    }
    // The curve's span is the truncated length. A stretched keyframe reaches to the next key when
    // that key is later, and a stretched last keyframe reaches to end. A stretched last keyframe
    // is skipped when end is not above 0.
    float span = std::trunc(k->m_length);
    if (k->m_stretch != 0) {
      if (next == nullptr) {
        if (end <= 0.0f) continue;
        span = std::trunc(end - k->m_key);
      } else if (next->m_key > k->m_key) {
        span = std::trunc(next->m_key - k->m_key);
      }
    }
    if (curve == nullptr) {
      dbg_csol->Output("Could not find anim curve.\n");
      continue;
    }
    // The row is clamped to the curve's last channel, so a one-channel curve feeds every row. A
    // curve with no channels gives -1 and is skipped. Colour samples are scaled by 1/255 to match
    // ColourComponent's range.
    const int channel = row < curve->m_numChannels - 1 ? row : curve->m_numChannels - 1;
    if (channel < 0) continue;
    curve->Evaluate(this, channel, row, k->m_key, span, colour ? 0.003921569f : 1.0f);
  }
}

// A row counts as built once it holds points. Dirtiness is asked at most once per value of
// g_CurrSeqObjChangeIndex. A rebuild redoes every row up to channel, and every row already used,
// but leaves alone rows never built.
bool CSequenceParameterTrack::getCachedChannelVal(int channel, float head, float length, float* out) {
  if (out == nullptr || channel < 0) return false;
  const bool built = channel < m_numRows && m_pRowCounts[channel] > 0;
  bool rebuild = !built;
  if (built && m_lastCheckedIndex < g_CurrSeqObjChangeIndex) {
    rebuild = AreKeyframesDirty(m_changeIndex);
    m_lastCheckedIndex = g_CurrSeqObjChangeIndex;
  }
  if (rebuild) {
    const int rows = m_numRows > channel + 1 ? m_numRows : channel + 1;
    for (int r = 0; r < rows; ++r) {
      if (r < m_numRows && r != channel && m_pRowCounts[r] == -1) continue;
      UpdateCachedPoints(r, length);
    }
    const int stamp = GetKeyframeChangeIndex();
    if (stamp > m_changeIndex) m_changeIndex = stamp;
  }
  const int c = m_pRowCounts[channel];
  if (c <= 0) return false;
  const CachedCurvePoint* p = m_ppRows[channel];
  float value;
  // Heads before the first point or after the last one hold the end values. In between, the search
  // keeps p[lo].x <= head < p[hi].x, with hi = c acting as a sentinel, so lo becomes the last
  // point at or before head. Example: with x = 0, 10, 20 and head 15, mid goes 1, then 2, then 1,
  // so lo = 1 and t = 0.5.
  if (head < p[0].x) {
    value = p[0].value;
  } else if (head > p[c - 1].x) {
    value = p[c - 1].value;
  } else {
    int lo = 0, hi = c, mid = c / 2;
    while (mid != lo) {
      if (p[mid].x > head)
        hi = mid;
      else
        lo = mid;
      mid = (lo + hi) / 2;
    }
    (void)hi;
    if (lo == c - 1 || m_interpolation == 0) {
      value = p[lo].value;
    } else {
      const CachedCurvePoint& a = p[lo];
      const CachedCurvePoint& b = p[lo + 1];
      const float t = b.x > a.x ? (head - a.x) / (b.x - a.x) : 0.0f;
      value = (1.0f - t) * a.value + t * b.value;
    }
  }
  *out = value;
  return true;
}

// Real tracks read one row. Colour tracks read alpha, red, green and blue, and fail if any row
// fails. Each component is scaled by 255, truncated and clamped to 0..255 (0.5 gives 127), then
// packed in ColourComponent's layout.
bool CSequenceParameterTrack::getValue(int channel, float head, float length, void* out) {
  if (out == nullptr || m_pKeyframeStore == nullptr || m_pKeyframeStore->getKeyframeCount() == 0) return false;
  if (!enabled()) return false;
  if (m_type == eSTT_Real) return getCachedChannelVal(channel, head, length, static_cast<float*>(out));
  float argb[4] = {1.0f, 1.0f, 1.0f, 1.0f};  // alpha, red, green, blue
  for (int row = 0; row < 4; ++row)
    if (!getCachedChannelVal(row, head, length, &argb[row])) return false;
  uint32_t bytes[4];
  for (int i = 0; i < 4; ++i) {
    const float v = std::trunc(argb[i] * 255.0f);
    bytes[i] = v >= 255.0f ? 255u : (v > 0.0f ? static_cast<uint32_t>(v) : 0u);
  }
  *static_cast<uint32_t*>(out) = bytes[1] | bytes[2] << 8 | bytes[3] << 16 | bytes[0] << 24;
  return true;
}

// The value comes from the last track along the link chain, and only when that track is a real or
// colour track.
bool CSequenceParameterTrack::evaluate(int channel, float head, float length, void* out) {
  CSequenceBaseTrack* last = getLastLinkedTrack();
  if (last->m_type != eSTT_Real && last->m_type != eSTT_Color) return false;
  return static_cast<CSequenceParameterTrack*>(last)->getValue(channel, head, length, out);
}

// This computes the integral of the row over [start, end]. The probe read builds the row if
// needed; a rebuild here uses length 0, so a stretched last keyframe ends at 1.
bool CSequenceParameterTrack::calculateAnimDistance(int channel, float start, float end, float* out) {
  if (out == nullptr || !enabled() || m_pKeyframeStore == nullptr || m_pKeyframeStore->getKeyframeCount() == 0)
    return false;
  float probe;
  if (!getCachedChannelVal(channel, start, 0.0f, &probe)) return false;
  const int c = m_pRowCounts[channel];
  const CachedCurvePoint* p = m_ppRows[channel];
  float total = 0.0f;
  if (end - start <= 0.0f) {
    total = 0.0f;
  } else if (c == 1) {
    total = (end - start) * p[0].value;
  } else {
    // The value is held at p[0] before the first point. Each segment is clipped to [start, end].
    // Interpolation 1 integrates the line; any other mode integrates a.value held. Example: points
    // (0,1),(10,3), start 5, end 10. d = 5, slope 0.2, from 2, len 5, total 12.5. The tail holds
    // the last reached value, and a negative total becomes 0.
    const float lead = (p[0].x < end ? p[0].x : end) - start;
    if (lead > 0.0f) total = lead * p[0].value;
    int reached = 0;
    for (int i = 1; i < c && p[i - 1].x < end; ++i) {
      reached = i;
      const CachedCurvePoint& a = p[i - 1];
      const CachedCurvePoint& b = p[i];
      const float h = (b.x < end ? b.x : end) - a.x;
      if (!(b.x > start) || !(h > 0.0f)) continue;
      const float d = start - a.x;
      const float slope = (b.value - a.value) / (b.x - a.x);
      const float from = d > 0.0f ? a.value + d * slope : a.value;
      const float len = d > 0.0f ? h - d : h;
      total += m_interpolation == 1 ? from * len + 0.5f * slope * len * len : a.value * len;
    }
    const CachedCurvePoint& z = p[reached];
    const float tail = end - (z.x > start ? z.x : start);
    if (tail > 0.0f) total += tail * z.value;
    if (total < 0.0f) total = 0.0f;
  }
  *out = total;
  return true;
}

// The result is -1 when there is no store, or when neither keyframe around frame has a
// sprite-frames payload. With both, the image index is interpolated between the keys: images 2 at
// key 0 and 6 at key 10 give 4 at frame 5. With only the current keyframe, the value climbs by one
// image over its span, and length 0 counts as one frame: key 0, length 4, image 2 and frame 2 give
// 2.5.
float SpriteFramesTrack_GetValue(CSequenceBaseTrack* track, float frame) {
  CKeyFrameStore* store = track != nullptr ? track->getKeyframes() : nullptr;
  if (store == nullptr) return -1.0f;
  Keyframe* current = nullptr;
  Keyframe* next = nullptr;
  store->GetKeyFramesAround(frame, &current, &next);
  auto image = [](const Keyframe* k, float& out) {
    if (k == nullptr) return false;
    const CTrackKeyBase* payload = k->FirstChannel();
    if (payload == nullptr || payload->m_keyKind != eTrackKey_SpriteFrames) return false;
    out = static_cast<float>(static_cast<const CSpriteFramesTrackKey*>(payload)->m_imageIndex);
    return true;
  };
  float a = 0.0f, b = 0.0f;
  const bool hasA = image(current, a);
  const bool hasB = image(next, b);
  if (!hasA) return hasB ? b : -1.0f;
  if (hasB) return a + (b - a) * (frame - current->m_key) / (next->m_key - current->m_key);
  const float end = current->m_length != 0.0f ? current->m_key + current->m_length : current->m_key + 1.0f;
  return a + (frame - current->m_key) / (end - current->m_key);
}
