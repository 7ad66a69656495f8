// Keyframe stores: the keyframes of one keyed track (or the message and moment keyframes of a
// sequence), sorted by start frame, each holding one payload per channel.
//
// One store class serves every payload kind (it records the kind of its payloads). Playback asks a
// store which keyframe covers a frame and which keyframes the play head crossed between two steps
// under a play mode; both bisect the array. Adding keeps keys distinct and ascending. A store keeps
// its keyframes alive and a keyframe its payloads (each stored through the write barrier). Main
// thread only.
#pragma once

#include <cstdint>

#include "core/HashMap.h"
#include "sequence/SequenceBase.h"

class CTrackKeyBase;

// A keyframe's payloads keyed by channel number; starts with one bucket.
typedef CHashMap<int, CTrackKeyBase*, 0> KeyChannelMap;

class Keyframe : public CSequenceBaseClass {
 public:
  // With an empty channel map, or owning the given one (null: none).
  explicit Keyframe(int32_t keyKind);
  Keyframe(int32_t keyKind, KeyChannelMap* channels);
  ~Keyframe() override;
  bool Mark4GC(unsigned* bitmap, int bits) override;
  // From the payloads; for real keyframes from the registered curves they name instead.
  void UpdateDirtiness() override;
  // Replaces the channel map (the keyframe owns the new one) and reports its payloads.
  void SetChannels(KeyChannelMap* channels);
  // The payload of a channel, or null.
  CTrackKeyBase* GetChannel(int channel) const;
  // The first payload in the map's bucket order, or null.
  CTrackKeyBase* FirstChannel() const;
  // Timing changes go through these (not the fields): the stores' lookup arrays follow them.
  void SetKey(float key);
  void SetLength(float length);
  void SetStretch(bool stretch);

  float m_key = 0.0f;
  float m_length = 0.0f;
  uint8_t m_stretch = 0;
  uint8_t m_disabled = 0;
  int32_t m_keyKind;
  KeyChannelMap* m_pChannels;

 private:
  // Tells the collector the keyframe holds its payloads.
  void ReportChannels();
};

// Moves on whenever a keyframe's key, length or stretch or a store's keyframe list changes: a
// store's lookup arrays are current while it stands still.
extern uint64_t g_keyframeTimingStamp;

class CKeyFrameStore : public CSequenceBaseClass {
 public:
  // An empty store for payloads of the kind (ETrackKeyKind).
  explicit CKeyFrameStore(int32_t keyKind);
  ~CKeyFrameStore() override;
  bool Mark4GC(unsigned* bitmap, int bits) override;
  void UpdateDirtiness() override;

  int getKeyframeCount() const { return m_numKeyframes; }
  Keyframe* GetKeyframe(int index) const {
    return index >= 0 && index < m_numKeyframes ? m_pKeyframes[index] : nullptr;
  }

  // Inserts a keyframe at its place; false (nothing changes, the caller keeps channels) when a
  // keyframe has that key already. On success the keyframe owns channels.
  bool AddKeyframeCommon(float key, float length, bool stretch, bool disabled, KeyChannelMap* channels);
  // AddKeyframeCommon, then for a real store the registered curves the payloads name are reported
  // as held by the store.
  bool AddKeyframe(float key, float length, bool stretch, bool disabled, KeyChannelMap* channels);
  // Room for count keyframes (a loader knows how many follow).
  void Reserve(int count);
  // Replaces the keyframes by count references, in the given order (not re-sorted).
  void SetKeyframes(Keyframe* const* keyframes, int count);

  // The end of keyframe i's span: key + length, or for a stretched one the next key (the largest
  // float for the last).
  float SpanEnd(int i) const;
  // The keyframe covering frame, -1 when none; a frame at exactly length belongs to a last
  // keyframe ending there.
  int GetKeyframeIndexAtFrame(float frame, float length) const;
  // The keyframe covering the frame and the one after it; writes nothing when none covers it.
  void GetKeyFramesAround(float frame, Keyframe** current, Keyframe** next) const;
  // The keyframes met when the head moves from from to to without wrapping, written in the
  // direction of travel; false (outputs untouched) when none.
  bool GetKeyframeIndexRange(float from, float to, int& first, int& last, float direction, bool inclusive,
                             float length) const;
  // The same under a play mode (0 once, 1 loop, 2 ping-pong), in at most two ranges; the four
  // outputs start at -1.
  bool GetKeyframeIndexRanges(int playMode, float stepScale, float length, float from, float to, float direction,
                              int* firsts, int* lasts, bool inclusive, bool wrapped) const;

  int32_t m_keyKind;
  Keyframe** m_pKeyframes = nullptr;
  int32_t m_numKeyframes = 0;
  int32_t m_capacity = 0;

 private:
  // Each keyframe's key, key + length and span end (SpanEnd) in arrays of their own, so that the
  // lookups bisect a few contiguous floats instead of reaching into a keyframe object at each
  // probe. Built on first use, and again once g_keyframeTimingStamp has moved.
  struct TimingArrays {
    float* keys = nullptr;  // one block of 3 * capacity floats: keys, then ends, then spans
    float* ends = nullptr;
    float* spans = nullptr;
    int32_t capacity = 0;
    bool lastStretched = false;
    // Keys in order (none NaN): a bisection then has one answer, however it probes.
    bool sorted = false;
    // Sorted, and no span runs past the next key: at most one keyframe covers a frame.
    bool disjoint = false;
    // The last answer of a search in sorted keys, where the next starts (play heads move little).
    unsigned hint = 0;
    uint64_t stamp = 0;  // g_keyframeTimingStamp when built (it starts above 0)
  };
  TimingArrays& Timing() const;
  // The start index of GetKeyframeIndexAtFrame's search (bisection), or -1 when none covers frame.
  int FindCovering(TimingArrays& t, float frame) const;

  mutable TimingArrays m_timing;
  // g_keyframeTimingStamp after the last add when the keys were then in order (0: not known).
  uint64_t m_inOrderStamp = 0;
};

// A new, empty channel map (one bucket).
KeyChannelMap* NewKeyChannelMap();
void FreeKeyChannelMap(KeyChannelMap* map);
