// Keyframes and keyframe stores; see KeyframeStore.h.
#include "sequence/KeyframeStore.h"

#include <cfloat>
#include <new>

#include "core/GarbageCollector.h"
#include "core/MemoryManager.h"
#include "sequence/AnimCurve.h"
#include "sequence/Bisect.h"
#include "sequence/SequenceScriptProperties.h"
#include "sequence/TrackKeyProperties.h"
#include "sequence/TrackKeys.h"

namespace {

// Every Keyframe passes this to JS_SharedPrototypeObjectConstructor, so all keyframes are built
// against the same prototype holder.
SharedPrototype g_keyframePrototype;

}  // namespace

// Global timing stamp, bumped whenever a keyframe's key, length or stretch changes or a store's
// list changes. Each store's Timing cache and in-order fast path compare against it, so a change
// in any store invalidates them in every store. It starts at 1, so an m_inOrderStamp of 0 never
// matches.
uint64_t g_keyframeTimingStamp = 1;

KeyChannelMap* NewKeyChannelMap() { return new KeyChannelMap(); }
void FreeKeyChannelMap(KeyChannelMap* map) { delete map; }

// ---- Keyframe ----------------------------------------------------------------------------

Keyframe::Keyframe(int32_t keyKind) : Keyframe(keyKind, NewKeyChannelMap()) {}

// The keyframe takes ownership of channels and frees it on destruction or replacement. A null map
// is allowed; every method checks for it.
Keyframe::Keyframe(int32_t keyKind, KeyChannelMap* channels) : m_keyKind(keyKind), m_pChannels(channels) {
  m_kind = OBJECT_KIND_KEYFRAME;
  const SequenceClassProps table = Keyframe_Props();
  JS_SharedPrototypeObjectConstructor(this, &g_keyframePrototype, "SequenceKeyframe", "SequenceKeyframePrototype",
                                      table.props, table.count);
  ReportChannels();
}

Keyframe::~Keyframe() { FreeKeyChannelMap(m_pChannels); }

// Payloads are queued only when the base call reports a mark. A bucket whose hash is 0 is empty
// and is skipped.
bool Keyframe::Mark4GC(unsigned* bitmap, int bits) {
  const bool marked = QZObjectBase::Mark4GC(bitmap, bits);
  if (marked && m_pChannels != nullptr) {
    for (int32_t i = 0; i < m_pChannels->m_numBuckets; ++i)
      if (m_pChannels->m_pBuckets[i].hash != 0) AddGCRefObj(m_pChannels->m_pBuckets[i].v, false);
  }
  return marked;
}

// Raises m_changeIndex to the highest index among dirty sources. c is read once, so every source
// is tested against the keyframe's starting index even as m_changeIndex rises: at 5, with dirty
// sources at 7 and 9, it ends at 9.
void Keyframe::UpdateDirtiness() {
  if (m_pChannels == nullptr) return;
  const int c = m_changeIndex;
  for (int32_t i = 0; i < m_pChannels->m_numBuckets; ++i) {
    const KeyChannelMap::Element& e = m_pChannels->m_pBuckets[i];
    if (e.hash == 0 || e.v == nullptr) continue;
    CSequenceBaseClass* source = e.v;
    // A real keyframe follows the registered curves its payloads name, not the payloads.
    if (m_keyKind == eTrackKey_Real) source = g_AnimCurveManager.GetCurveFromID(static_cast<CRealTrackKey*>(e.v)->m_curveId);
    if (source != nullptr && source->IsDirty(c) && source->m_changeIndex > m_changeIndex)
      m_changeIndex = source->m_changeIndex;
  }
}

// Returning on the same pointer matters: freeing it and then storing it would leave the keyframe
// holding freed memory.
void Keyframe::SetChannels(KeyChannelMap* channels) {
  if (channels == m_pChannels) return;
  FreeKeyChannelMap(m_pChannels);
  m_pChannels = channels;
  ReportChannels();
}

// Reports each payload in an occupied bucket with this keyframe to DeterminePotentialRoot; the
// constructor and SetChannels call it after the map changes.
void Keyframe::ReportChannels() {
  if (m_pChannels == nullptr) return;
  for (int32_t i = 0; i < m_pChannels->m_numBuckets; ++i)
    if (m_pChannels->m_pBuckets[i].hash != 0) DeterminePotentialRoot(this, m_pChannels->m_pBuckets[i].v);
}

CTrackKeyBase* Keyframe::GetChannel(int channel) const {
  if (m_pChannels == nullptr) return nullptr;
  CTrackKeyBase** found = m_pChannels->Find(channel);
  return found != nullptr ? *found : nullptr;
}

// Each timing setter bumps the global stamp so store caches rebuild; none of them calls
// SignalChange.
void Keyframe::SetKey(float key) {
  m_key = key;
  ++g_keyframeTimingStamp;
}

void Keyframe::SetLength(float length) {
  m_length = length;
  ++g_keyframeTimingStamp;
}

void Keyframe::SetStretch(bool stretch) {
  m_stretch = stretch ? 1 : 0;
  ++g_keyframeTimingStamp;
}

// The first payload in bucket order, or null if the map is missing or empty.
CTrackKeyBase* Keyframe::FirstChannel() const {
  if (m_pChannels == nullptr) return nullptr;
  for (int32_t i = 0; i < m_pChannels->m_numBuckets; ++i)
    if (m_pChannels->m_pBuckets[i].hash != 0) return m_pChannels->m_pBuckets[i].v;
  return nullptr;
}

// ---- Store -------------------------------------------------------------------------------

CKeyFrameStore::CKeyFrameStore(int32_t keyKind) : m_keyKind(keyKind) {
  // A plain script object of its own class with its own "keyframes" property.
  JS_SharedPrototypeObjectConstructor(this, nullptr, "SequenceKeyframeStore", nullptr, nullptr, 0);
  m_kind = OBJECT_KIND_KEYFRAMESTORE;
  KeyframeStore_SetupProperty(this);
}

// keys is one block that also holds ends and spans, so freeing it frees all three.
CKeyFrameStore::~CKeyFrameStore() {
  MemoryManager::Free(m_timing.keys);
  m_timing = TimingArrays{};
  MemoryManager::Free(m_pKeyframes);
  m_pKeyframes = nullptr;
  m_numKeyframes = 0;
}

bool CKeyFrameStore::Mark4GC(unsigned* bitmap, int bits) {
  const bool marked = QZObjectBase::Mark4GC(bitmap, bits);
  if (marked) {
    for (int32_t i = 0; i < m_numKeyframes; ++i)
      if (m_pKeyframes[i] != nullptr) AddGCRefObj(m_pKeyframes[i], false);
  }
  return marked;
}

// Same rule as Keyframe::UpdateDirtiness, taken over the stored keyframes.
void CKeyFrameStore::UpdateDirtiness() {
  const int c = m_changeIndex;
  for (int32_t i = 0; i < m_numKeyframes; ++i) {
    Keyframe* k = m_pKeyframes[i];
    if (k != nullptr && k->IsDirty(c) && k->m_changeIndex > m_changeIndex) m_changeIndex = k->m_changeIndex;
  }
}

// Returns false, changing nothing, when an equal key exists, but only the scan detects that. A
// fast-path append never compares for equality. The scan finds the first greater key as the slot:
// with keys 0, 10, 20, adding 15 gives at = 2 and moves 20 to index 3. It also rechecks that
// existing keys strictly ascend.
bool CKeyFrameStore::AddKeyframeCommon(float key, float length, bool stretch, bool disabled, KeyChannelMap* channels) {
  const int32_t old = m_numKeyframes;
  // Keys known to be in order since the last add, with the new one above the last, take no scan:
  // a file lists a track's keyframes in order.
  int32_t at = old;
  // A NaN key fails the < test and forces the scan. In the scan it equals nothing and exceeds
  // nothing, so it is appended.
  bool inOrder = old == 0 || (m_inOrderStamp == g_keyframeTimingStamp && m_pKeyframes[old - 1]->m_key < key);
  if (!inOrder) {
    inOrder = true;
    for (int32_t i = 0; i < old; ++i) {
      const float k = m_pKeyframes[i]->m_key;
      if (k == key) return false;
      if (at == old && k > key) at = i;
      inOrder = inOrder && (i == 0 || m_pKeyframes[i - 1]->m_key < k);
    }
  }
  // Capacity doubles (0, 1, 2, 4…) before the shift, which writes index old.
  if (old >= m_capacity) Reserve(m_capacity > 0 ? m_capacity * 2 : 1);
  for (int32_t i = old; i > at; --i) m_pKeyframes[i] = m_pKeyframes[i - 1];
  // The keyframe takes the channel map it is given (a loader's map is not copied or replaced).
  Keyframe* keyframe = new Keyframe(m_keyKind, channels);
  keyframe->m_key = key;
  keyframe->m_length = length;
  keyframe->m_stretch = stretch ? 1 : 0;
  keyframe->m_disabled = disabled ? 1 : 0;
  m_pKeyframes[at] = keyframe;
  m_numKeyframes = old + 1;
  // The store records the new stamp only if keys ascended. Any later timing change elsewhere
  // breaks the match and forces a scan on the next add.
  ++g_keyframeTimingStamp;
  // Inserting a key at its place keeps keys in order (one that is not a number fails the test next
  // time).
  m_inOrderStamp = inOrder ? g_keyframeTimingStamp : 0;
  // The store is reported as parent of the new keyframe, then the keyframe and the store each
  // signal a change.
  DeterminePotentialRoot(this, keyframe);
  keyframe->SignalChange();
  SignalChange();
  return true;
}

// Only grows; a count at or below capacity does nothing.
void CKeyFrameStore::Reserve(int count) {
  if (count <= m_capacity) return;
  m_pKeyframes = static_cast<Keyframe**>(
      MemoryManager::ReAlloc(m_pKeyframes, sizeof(Keyframe*) * static_cast<size_t>(count), __FILE__, __LINE__, false));
  m_capacity = count;
}

// For real keys, the curve each payload names is also reported against the store, like the
// payloads in ReportChannels.
bool CKeyFrameStore::AddKeyframe(float key, float length, bool stretch, bool disabled, KeyChannelMap* channels) {
  if (!AddKeyframeCommon(key, length, stretch, disabled, channels)) return false;
  if (m_keyKind == eTrackKey_Real && channels != nullptr) {
    for (int32_t i = 0; i < channels->m_numBuckets; ++i) {
      if (channels->m_pBuckets[i].hash == 0) continue;
      auto* payload = static_cast<CRealTrackKey*>(channels->m_pBuckets[i].v);
      DeterminePotentialRoot(this, g_AnimCurveManager.GetCurveFromID(payload->m_curveId));
    }
  }
  return true;
}

// Replaces the list as given, without sorting, checking or touching m_inOrderStamp. The stamp bump
// then sends the next add through the scan. A negative count is treated as 0.
void CKeyFrameStore::SetKeyframes(Keyframe* const* keyframes, int count) {
  if (count < 0) count = 0;
  Reserve(count);
  for (int i = 0; i < count; ++i) {
    m_pKeyframes[i] = keyframes[i];
    DeterminePotentialRoot(this, keyframes[i]);
  }
  m_numKeyframes = count;
  ++g_keyframeTimingStamp;
  SignalChange();
}

// A non-stretched keyframe ends at key + length (10 + 5 = 15). A stretched one runs to the next
// key, and the last runs to FLT_MAX.
float CKeyFrameStore::SpanEnd(int i) const {
  const Keyframe* k = m_pKeyframes[i];
  if (!k->m_stretch) return k->m_key + k->m_length;
  return i + 1 < m_numKeyframes ? m_pKeyframes[i + 1]->m_key : FLT_MAX;
}

// Rebuilt only when the global stamp has moved; the const method fills the cached m_timing. One
// block of 3n floats backs keys, ends and spans and is reallocated only when n exceeds capacity.
CKeyFrameStore::TimingArrays& CKeyFrameStore::Timing() const {
  TimingArrays& t = m_timing;
  if (t.stamp == g_keyframeTimingStamp) return t;
  const int n = m_numKeyframes;
  if (n > t.capacity) {
    MemoryManager::Free(t.keys);
    t.keys = static_cast<float*>(
        MemoryManager::Alloc(sizeof(float) * 3 * static_cast<size_t>(n), __FILE__, __LINE__, false));
    t.ends = t.keys + n;
    t.spans = t.keys + 2 * static_cast<size_t>(n);
    t.capacity = n;
  }
  for (int i = 0; i < n; ++i) {
    const Keyframe* k = m_pKeyframes[i];
    t.keys[i] = k->m_key;
    t.ends[i] = k->m_key + k->m_length;
    t.spans[i] = SpanEnd(i);
  }
  // A NaN first key fails self-equality, so the list counts as neither sorted nor disjoint.
  t.sorted = n == 0 || t.keys[0] == t.keys[0];
  t.disjoint = t.sorted;
  for (int i = 0; i + 1 < n; ++i) {
    t.sorted = t.sorted && t.keys[i] <= t.keys[i + 1];
    // Disjoint means each span ends at or before the next key. Keys 0 and 10 with a non-stretched
    // length of 15 on the first give span 15 > 10, so they are not disjoint.
    t.disjoint = t.disjoint && t.keys[i] <= t.keys[i + 1] && t.spans[i] <= t.keys[i + 1];
  }
  t.lastStretched = n > 0 && m_pKeyframes[n - 1]->m_stretch != 0;
  t.stamp = g_keyframeTimingStamp;
  return t;
}

// Returns -1 only when empty. Otherwise the index is a candidate the caller must test against
// [key, span).
int CKeyFrameStore::FindCovering(TimingArrays& t, float frame) const {
  const unsigned n = static_cast<unsigned>(m_numKeyframes);
  if (n == 0) return -1;
  const auto keys = [&t](unsigned i) { return t.keys[i]; };
  const auto past = [frame](float key) { return key > frame; };
  // With at most one keyframe covering a frame, the one to check is the last key not past it.
  if (t.disjoint) {
    // The hint persists across calls and rebuilds, so it is clamped below n.
    t.hint = BisectFrom(keys, n, true, t.hint < n ? t.hint : n - 1, past);
    return static_cast<int>(t.hint);
  }
  // Otherwise the walk stops at the first probe that covers frame: the walk is Bisect's, with
  // the first covering probe remembered (the rest of the walk then changes nothing).
  unsigned lo = 0, hi = n, mid = n / 2;
  int covering = -1;
  // Index 0 is never probed; it is reached only as the final lo. With keys 0, 10, 20 and spans 30,
  // 15, 25, frame 12 probes index 1 first, and it covers (10 ≤ 12 < 15).
  while (mid != lo) {
    const float key = t.keys[mid];
    const bool covers = (key <= frame) & (frame < t.spans[mid]);
    covering = covering < 0 && covers ? static_cast<int>(mid) : covering;
    const bool beyond = past(key);
    hi = beyond ? mid : hi;
    lo = beyond ? lo : mid;
    mid = (lo + hi) / 2;
  }
  return covering >= 0 ? covering : static_cast<int>(lo);
}

// Coverage is half-open, except that frame == length still hits the last keyframe when its span
// ends exactly at length. With length 60 and last key 50, length 10, frame 60 returns that index.
int CKeyFrameStore::GetKeyframeIndexAtFrame(float frame, float length) const {
  TimingArrays& t = Timing();
  const int i = FindCovering(t, frame);
  if (i < 0) return -1;
  const float end = t.spans[i];
  if (t.keys[i] <= frame && frame < end) return i;
  if (frame == length && i == m_numKeyframes - 1 && end == length) return i;
  return -1;
}

// Outputs are written only on a hit, and next only when a later keyframe exists, so callers must
// initialise both.
void CKeyFrameStore::GetKeyFramesAround(float frame, Keyframe** current, Keyframe** next) const {
  TimingArrays& t = Timing();
  const int i = FindCovering(t, frame);
  if (i < 0) return;
  if (!(t.keys[i] <= frame && frame < t.spans[i])) return;
  *current = m_pKeyframes[i];
  if (i < m_numKeyframes - 1) *next = m_pKeyframes[i + 1];
}

// Forward, hi is excluded unless it equals length with inclusive set, and a keyframe ending
// exactly at lo counts. Backward, hi is included, and touching lo counts only when lo is 0 with
// inclusive set. Keys 0, 10, 20 (length 5 each), from 8 to 22 forward: below = 0, ends[0] = 5 < 8
// so s = 1, t = 2.
bool CKeyFrameStore::GetKeyframeIndexRange(float from, float to, int& first, int& last, float direction,
                                           bool inclusive, float length) const {
  const int n = m_numKeyframes;
  if (n == 0) return false;
  TimingArrays& a = Timing();
  const float lo = from < to ? from : to;
  const float hi = from < to ? to : from;
  bool endInclusive;
  bool touchCounts;
  const float firstKey = a.keys[0];
  if (direction > 0) {
    endInclusive = hi == length && inclusive;
    touchCounts = true;
    if (endInclusive ? firstKey > hi : firstKey >= hi) return false;
  } else {
    endInclusive = true;
    touchCounts = lo == 0 && inclusive;
    if (firstKey > hi) return false;
  }
  // A stretched last keyframe never ends, so this early exit applies only otherwise.
  if (!a.lastStretched) {
    const float e = a.ends[n - 1];
    if (lo > e || (e == lo && !touchCounts)) return false;
  }
  const unsigned count = static_cast<unsigned>(n);
  const auto keys = [&a](unsigned i) { return a.keys[i]; };
  const unsigned below =
      BisectFrom(keys, count, a.sorted, a.hint < count ? a.hint : count - 1, [lo](float key) { return key > lo; });
  a.hint = below;
  int s = static_cast<int>(below);
  {
    const float e = a.ends[s];
    if (lo > e || (e == lo && !touchCounts)) ++s;
  }
  const int t = static_cast<int>(
      endInclusive ? BisectFrom(keys, count, a.sorted, below, [hi](float key) { return key > hi; })
                   : BisectFrom(keys, count, a.sorted, below, [hi](float key) { return key >= hi; }));
  if (t < s) return false;
  // A reversed request swaps the ends so the pair runs in playback order.
  if (from > to) {
    first = t;
    last = s;
  } else {
    first = s;
    last = t;
  }
  return true;
}

bool CKeyFrameStore::GetKeyframeIndexRanges(int playMode, float stepScale, float length, float from, float to,
                                            float direction, int* firsts, int* lasts, bool inclusive,
                                            bool wrapped) const {
  // Up to two ranges come back in slots 0 and 1; -1 marks an unused slot.
  firsts[0] = firsts[1] = lasts[0] = lasts[1] = -1;
  auto range = [&](float a, float b, int k, float d, bool inc, float len) {
    return GetKeyframeIndexRange(a, b, firsts[k], lasts[k], d, inc, len);
  };
  switch (playMode) {
    case 0:
      return range(from, to, 0, direction, inclusive, length);
    case 1:
      if (direction > 0) {
        if (from > to || wrapped) {
          bool any = false;
          if (!(from == length && inclusive)) any = range(from, length, 0, direction, inclusive, length);
          // The second range is called before || any, so both slots are always filled whatever the
          // first returned.
          return range(0, to, 1, direction, inclusive, length) || any;
        }
      } else if (to > from || wrapped) {
        bool any = false;
        if (!(from == 0 && inclusive)) any = range(from, 0, 0, direction, inclusive, length);
        return range(length, to, 1, direction, inclusive, length) || any;
      }
      return range(from, to, 0, direction, inclusive, length);
    case 2: {
      // A move shorter than g is handled like a reversal: with stepScale 0.5, g = 1.98, so going
      // from 10 to 11 takes this path. The first part runs back toward the edge against direction,
      // non-inclusive, with length -1 so no endpoint equals it.
      const float g = stepScale > 0 ? 0.99f / stepScale : 0.0f;
      if (direction > 0) {
        if (from > to || wrapped || to - from < g) {
          bool any = false;
          if (!(from <= 0 && inclusive)) any = range(from, 0, 0, -direction, false, -1);
          return range(0, to, 1, direction, inclusive, length) || any;
        }
      } else if (to > from || wrapped || from - to < g) {
        bool any = false;
        if (!(from >= length && inclusive)) any = range(from, length, 0, -direction, false, -1);
        return range(length, to, 1, direction, inclusive, length) || any;
      }
      return range(from, to, 0, direction, false, -1);
    }
    default:
      return false;
  }
}
