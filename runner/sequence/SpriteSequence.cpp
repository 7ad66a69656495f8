// Sprites played through a sequence of their own; see SpriteSequence.h.
#include "sequence/SpriteSequence.h"

#include <cmath>

#include "core/ValueConversion.h"
#include "sequence/KeyframeStore.h"
#include "sequence/Sequence.h"
#include "sequence/SequencePlayback.h"
#include "sequence/SequenceTrack.h"
#include "sequence/TrackKeys.h"

CSequenceBaseTrack* SpriteSequence_FramesTrack(CSequence* sequence) {
  // A null sequence is handled like a sequence without a frames track. Only the head of the track
  // list is checked, so a frames track later in the list gives null.
  CSequenceBaseTrack* track = sequence != nullptr ? sequence->m_pTracks : nullptr;
  if (track == nullptr || track->m_type != eSTT_SpriteFrames || track->getKeyframeCount() == 0) return nullptr;
  return track;
}

float SpriteSequence_KeyImageAt(CSequence* sequence, float pos) {
  CSequenceBaseTrack* track = SpriteSequence_FramesTrack(sequence);
  if (track == nullptr) return -1.0f;
  const CKeyFrameStore* store = track->getKeyframes();
  // The keyframe covering pos is looked up against the sequence's length. When no keyframe comes
  // back, or its first channel is not a sprite-frames key, the result is -1.
  const Keyframe* key = store->GetKeyframe(store->GetKeyframeIndexAtFrame(pos, sequence->m_length));
  const CTrackKeyBase* payload = key != nullptr ? key->FirstChannel() : nullptr;
  if (payload == nullptr || payload->m_keyKind != eTrackKey_SpriteFrames) return -1.0f;
  return static_cast<float>(static_cast<const CSpriteFramesTrackKey*>(payload)->m_imageIndex);
}

bool SpriteSequence_PositionOfIndex(CSequence* sequence, float& index, float& position) {
  CSequenceBaseTrack* track = SpriteSequence_FramesTrack(sequence);
  if (track == nullptr) return false;
  const CKeyFrameStore* store = track->getKeyframes();
  const int n = store->getKeyframeCount();
  // This wraps into [0, n): with 4 keys, an index of 5.5 becomes 1.5 and picks key 1.
  float wrapped = SequenceFwrap(index, static_cast<float>(n));
  // A NaN or infinite index falls back to key 0, so a non-finite float is never cast to int.
  if (!std::isfinite(wrapped)) wrapped = 0.0f;
  int k = static_cast<int>(std::trunc(wrapped));
  if (k >= n) k = n - 1;  // a float just below n can round up
  const Keyframe* key = store->GetKeyframe(k);
  index = wrapped;
  // The position is the key's start plus its length scaled by the fraction. For example, key 1 at
  // 10 with length 4 and a wrapped index of 1.5 gives 10 + 0.5 * 4 = 12.
  position = key->m_key + (wrapped - static_cast<float>(k)) * key->m_length;
  return true;
}

float ConvertImageIndexToSequencePos(CSequence* sequence, float x, int imageCount) {
  CSequenceBaseTrack* track = SpriteSequence_FramesTrack(sequence);
  if (track == nullptr || imageCount <= 0 || !std::isfinite(x)) return x;
  const CKeyFrameStore* store = track->getKeyframes();
  const int n = store->getKeyframeCount();
  const Keyframe* last = store->GetKeyframe(n - 1);
  // L is the end of the last key, truncated to an integer. One whole cycle of images spans L
  // positions.
  const int64_t L = static_cast<int64_t>(last->m_key + last->m_length);
  const float t = x / static_cast<float>(imageCount);
  float f = t - std::trunc(t);
  float c = std::trunc(t);
  // trunc rounds toward zero, so a negative t is moved down one cycle to keep f in [0, 1). For
  // example, t = -0.25 gives c = -1 and f = 0.75.
  if (f < 0.0f) {
    c = std::trunc(t - 1.0f);
    f += 1.0f;
  }
  const float e = static_cast<float>(n) * f;
  int k = static_cast<int>(std::trunc(e));
  float r = e - std::trunc(e);
  // A remainder within epsilon of 1 counts as the start of the next key, so float error in n * f
  // cannot leave it just short of a boundary.
  if (r + static_cast<float>(g_KQLMathEpsilon) >= 1.0f) {
    ++k;
    r = 0.0f;
  }
  if (k < 0) k = 0;
  // Rounding up above can make k equal n, so k is clamped to the last key.
  if (k > n - 1) k = n - 1;
  const Keyframe* key = store->GetKeyframe(k);
  // Example: 4 keys of length 5 at 0, 5, 10 and 15 (L = 20), imageCount 8, x = 19. Then t = 2.375,
  // c = 2, f = 0.375, e = 1.5, k = 1 and r = 0.5, giving 2.5 + 5 + 40 = 47.5.
  return r * key->m_length + key->m_key + static_cast<float>(static_cast<int64_t>(c) * L);
}
