// The per-step playback of sequences on room layers; see SequencePlayback.h.
//
// Each element's instance keeps one evaluation node per drawable track and path, reused every
// step through the slots it is walked with. A track is evaluated only when the head moved since
// its node's last evaluation (or its parent was evaluated); what it drives (sprites, nested
// sequences, sounds, object instances) is updated every step.
#include "sequence/SequencePlayback.h"

#include <cmath>

#include "audio/AudioEmitter.h"
#include "audio/AudioGain.h"
#include "audio/AudioNoise.h"
#include "core/GarbageCollector.h"
#include "core/Timing.h"
#include "room/SequenceElements.h"
#include "run/InstanceCommand.h"
#include "sequence/KeyframeStore.h"
#include "sequence/SequenceEvents.h"
#include "sequence/SequenceManager.h"
#include "sequence/SequenceTrack.h"
#include "sequence/TrackEval.h"
#include "sequence/TrackKeys.h"
#include "sprite/Sprite.h"

namespace {

// What every handler of one element's update shares.
struct PlaybackContext {
  // Points at the view on UpdateInstancesForRoom's stack, valid for one element's update only.
  const SequenceElementView* element;
  CSequenceInstance* instance;
  // Frames per second from the game timer, used to turn per-second speeds into per-step ones.
  double fps;
};

// Parameter tracks lie between eSTT_Real and eSTT_String in the enum; HandleUpdateTracks skips
// them, since their values reach their parent through EvaluateTrack.
bool IsParameterTrack(int32_t type) { return type >= eSTT_Real && type <= eSTT_String; }

float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The frames keyframe i of a store lasts: to the next key (or the sequence's end) when stretched.
float KeySpan(const CKeyFrameStore* store, int i, float length) {
  const Keyframe* k = store->GetKeyframe(i);
  if (k->m_stretch == 0) return k->m_length;
  const Keyframe* next = store->GetKeyframe(i + 1);
  return (next != nullptr ? next->m_key : length) - k->m_key;
}

void HandleUpdateTracks(const PlaybackContext& ctx, CSequence* sequence, TrackEvalNode** slot, QZObjectBase* owner,
                        qzMatrix& M, CSequenceBaseTrack* parentTrack, CSequenceBaseTrack* first, float head,
                        float lastHead, float direction, bool force);

// The sprite messages of the sprite a graphic keyframe shows, when the sprite plays a sequence
// of its own: the part of that sequence the shown frames passed in this step.
void HandleSpriteSequenceMessageEvents(const PlaybackContext& ctx, const TrackEval& e, CSequence* playing,
                                       const CSprite* sprite, const CKeyFrameStore* store, int k, float head,
                                       float lastHead, float direction) {
  CSequence* own = sprite->m_pSequence;
  // Nothing is sent when an image-index track drives the frame, the sprite has fewer than two
  // frames, or its own sequence does not start with a sprite-frames track.
  if (own == nullptr || (e.presence & kEvalHasImageIndex) != 0 || sprite->m_numb < 2) return;
  // A zero playback speed would make the ratio below divide by zero.
  if (own->m_pTracks == nullptr || own->m_pTracks->m_type != eSTT_SpriteFrames || playing->m_playbackSpeed == 0.0f)
    return;
  const Keyframe* key = store->GetKeyframe(k);
  float span = key->m_length;
  if (key->m_stretch != 0) span = KeySpan(store, k, playing->m_length) - 1.0f;
  // Own-sequence frames per playing frame: with speed type 0, own 30 over playing 60 gives 0.5;
  // otherwise fps 60 over playing 30 times own 1 gives 2.
  const float ratio = own->m_playbackSpeedType == 0
                          ? own->m_playbackSpeed / playing->m_playbackSpeed
                          : static_cast<float>(ctx.fps) / playing->m_playbackSpeed * own->m_playbackSpeed;
  // Clamps the position into the key's span and measures it from the key's start, so with a key at
  // 10 lasting 20 a head of 35 gives 20, before ratio scaling and wrapping.
  auto position = [&](float at) {
    float t = Clamp(at, key->m_key, key->m_key + span) - key->m_key;
    // At the current head an image-speed track's animation distance, when not negative, replaces
    // the clamped offset.
    if (at == head && (e.presence & kEvalHasImageSpeed) != 0 && e.animDistance >= 0.0f) t = e.animDistance;
    // The wrap is given a copy, so a ping-pong flip never reaches the caller's direction.
    float d = direction;
    return WrapSequencePosition(own, t * ratio, d);
  };
  // The previous position is taken in the sprite sequence's frames, as the current one is.
  HandleSpriteMessageEvents(own, ctx.instance->m_id, ctx.fps, own->m_playbackSpeed, direction, position(lastHead),
                            position(head));
}

void HandleSpriteTrackUpdate(const PlaybackContext& ctx, TrackEval& e, CSequence* sequence, CSequenceBaseTrack* T,
                             float direction, float lastHead, float head, bool evaluated) {
  // Cleared each step; it is set again only when the key at the head is a graphic key whose sprite
  // exists.
  e.spriteIndex = -1;
  const CKeyFrameStore* store = T->getKeyframes();
  if (store == nullptr) return;
  const int k = store->GetKeyframeIndexAtFrame(head, sequence->m_length);
  if (k < 0) return;
  const CTrackKeyBase* payload = store->GetKeyframe(k)->FirstChannel();
  if (payload == nullptr || payload->m_keyKind != eTrackKey_Graphic) return;
  const int index = static_cast<const CGraphicTrackKey*>(payload)->m_spriteIndex;
  const CSprite* sprite = Sprite_Exists(index) ? Sprite_Data(index) : nullptr;
  if (sprite == nullptr) return;
  e.spriteIndex = index;
  // The origin is reset by each evaluation; adding it only then keeps it from accumulating while
  // the head stands still.
  if (evaluated) {
    // Only an axis the track did not set itself takes the sprite's origin.
    if ((e.presence & kEvalHasXOrigin) == 0) e.originX += static_cast<float>(sprite->m_xOrigin);
    if ((e.presence & kEvalHasYOrigin) == 0) e.originY += static_cast<float>(sprite->m_yOrigin);
  }
  HandleSpriteSequenceMessageEvents(ctx, e, sequence, sprite, store, k, head, lastHead, direction);
}

void HandleSequenceTrackUpdate(const PlaybackContext& ctx, CSequence* sequence, TrackEvalNode* N, qzMatrix& M,
                               CSequenceBaseTrack* T, float head, float lastHead, float direction, int pass,
                               bool evaluated) {
  TrackEval& e = N->m_eval;
  // Cleared on both passes and set again only by pass 1, when a nested key covers the head.
  e.sequence = nullptr;
  e.sequenceId = -1;
  const CKeyFrameStore* store = T->getKeyframes();
  if (store == nullptr) return;
  float speed = sequence->m_playbackSpeed;
  float d = direction;
  // A negative speed is queried as the same positive speed played the other way.
  if (speed < 0.0f) {
    speed = -speed;
    d = -direction;
  }
  int firsts[2], lasts[2];
  // Up to two index ranges of keys between the last and current head; a range whose first is -1 or
  // past its last is empty.
  if (!store->GetKeyframeIndexRanges(sequence->m_playback, speed, sequence->m_length, lastHead, head, d, firsts, lasts,
                                     false, false))
    return;
  // A key covers the head when its start is at most the truncated head and its end beyond it: a
  // key at 10 lasting 5 covers heads 10.0 to 14.9.
  const float h = std::trunc(head);
  // Nested sequences play forward unless the head moved backwards this step; wrapping can still
  // flip it.
  const float defaultDirection = lastHead > head ? -1.0f : 1.0f;
  for (int r = 0; r < 2; ++r) {
    if (firsts[r] == -1 || firsts[r] > lasts[r]) continue;
    for (int i = firsts[r]; i <= lasts[r]; ++i) {
      Keyframe* key = store->GetKeyframe(i);
      CTrackKeyBase* payload = key != nullptr ? key->FirstChannel() : nullptr;
      if (payload == nullptr || payload->m_keyKind != eTrackKey_Sequence) continue;
      CSequence* nested =
          g_SequenceManager.GetSequenceFromID(static_cast<CSequenceTrackKey*>(payload)->m_sequence);
      // A sequence already on the path would nest itself: cut there.
      if (nested == nullptr || g_SeqStack.Contains(nested)) continue;
      // The key, payload and nested sequence stay on the path for this iteration only, so per-path
      // entries found below them stay apart.
      SeqStackScope keyScope(key), payloadScope(payload), nestedScope(nested);
      const float len = KeySpan(store, i, sequence->m_length);
      if (!(key->m_key <= h && h < key->m_key + len)) continue;
      // Pass 0 runs before the track's matrix is built and only adds the nested sequence's origin;
      // pass 1 runs with M already holding this track and plays the nested tracks.
      if (pass == 0) {
        if (evaluated) {
          if ((e.presence & kEvalHasXOrigin) == 0) e.originX += nested->m_xorigin;
          if ((e.presence & kEvalHasYOrigin) == 0) e.originY += nested->m_yorigin;
        }
        continue;
      }
      e.sequenceId = nested->m_id;
      e.sequence = nested;
      DeterminePotentialRoot(N, nested);
      // With a parent speed of 0 the nested sequence plays one frame per frame; otherwise nested
      // 30 under a type-0 parent at 60 gives 0.5.
      float rate = 1.0f;
      if (sequence->m_playbackSpeed != 0.0f) {
        rate = nested->m_playbackSpeed;
        if (sequence->m_playbackSpeedType == 0) rate /= sequence->m_playbackSpeed;
      }
      float nestedDirection = defaultDirection;
      const float pos =
          WrapSequencePosition(nested, (Clamp(head, key->m_key, key->m_key + len) - key->m_key) * rate, nestedDirection);
      // Unlike the current position, the previous one is scaled but not wrapped.
      const float prev = (Clamp(lastHead, key->m_key, key->m_key + len) - key->m_key) * rate;
      // The nested tracks hang their nodes under this node, and are re-evaluated whenever this
      // track was.
      HandleUpdateTracks(ctx, nested, &N->m_pFirstChild, N, M, T, nested->m_pTracks, pos, prev, nestedDirection,
                         evaluated);
    }
  }
}

void HandleAudioTrackUpdate(const PlaybackContext& ctx, CSequence* sequence, TrackEval& e, const qzMatrix& M,
                            CSequenceBaseTrack* T, float head, float lastHead, float direction) {
  e.emitterIndex = -1;
  e.soundIndex = -1;
  CKeyFrameStore* store = T->getKeyframes();
  if (store == nullptr) return;
  CSequenceInstance* instance = ctx.instance;
  // Track gain times instance and sequence volume; a negative product leaves the emitter's gain
  // untouched.
  const float gain = e.gain * instance->m_volume * sequence->m_volume;
  int k = store->GetKeyframeIndexAtFrame(head, sequence->m_length);
  // A finished, paused or hidden instance has no current key, so every sound of the track is
  // stopped below.
  if (instance->m_finished || instance->m_paused || !T->visible()) k = -1;
  // Every key is walked, not just the current one, so the sound of a key the head has left is
  // stopped.
  for (int i = 0; i < store->getKeyframeCount(); ++i) {
    Keyframe* key = store->GetKeyframe(i);
    if (key == nullptr || key->m_pChannels == nullptr) continue;
    SeqStackScope keyScope(key);
    const KeyChannelMap* map = key->m_pChannels;
    // Buckets with a zero hash or no value are empty.
    for (int32_t b = 0; b < map->m_numBuckets; ++b) {
      if (map->m_pBuckets[b].hash == 0 || map->m_pBuckets[b].v == nullptr) continue;
      auto* payload = static_cast<CAudioTrackKey*>(map->m_pBuckets[b].v);
      SeqStackScope payloadScope(payload);
      // The entry is found by the current path (sequence, tracks, key, payload), so one key
      // reached through two nestings keeps two sounds.
      CSeqTrackAudioInfo* entry = instance->m_audioMap.FindCurrentPath();
      if (entry == nullptr) continue;
      if (i != k) {
        if (entry->m_soundInstance != -1) Audio_StopSound(entry->m_soundInstance);
        entry->m_soundInstance = -1;
        continue;
      }
      // A playing sound restarts when its recorded direction disagrees with the playing direction
      // or with how the head actually moved this step.
      if (entry->m_soundInstance != -1 && (static_cast<float>(entry->m_playDirection) * direction <= 0.0f ||
                                           static_cast<float>(entry->m_playDirection) * (head - lastHead) <= 0.0f)) {
        Audio_StopSound(entry->m_soundInstance);
        entry->m_soundInstance = -1;
      }
      if (entry->m_soundInstance == -1) {
        entry->m_playDirection = static_cast<int32_t>(direction);
        entry->m_soundInstance =
            Audio_PlaySoundOn(entry->m_emitterIndex, payload->m_soundIndex, payload->m_playbackMode == 0, 1.0);
        // Forward, frames since the key's start; backward, frames to its last frame: a key at 10
        // lasting 8 with head 12 gives 2 forward and 5 backward.
        float offset = entry->m_playDirection >= 1 ? head - key->m_key : key->m_key + (key->m_length - 1.0f) - head;
        if (offset < 0.0f) offset = 0.0f;
        const float rate = sequence->m_playbackSpeed * instance->m_speedScale;
        // Turned into sound time by dividing by the effective speed, unless that speed is zero or
        // negative.
        if (rate > 0.0f) offset /= rate;
        if (entry->m_soundInstance != -1) Audio_SetTrackPos(entry->m_soundInstance, offset);
      }
      if (entry->m_soundInstance != -1) {
        if (CEmitter* emitter = Audio_GetEmitter(entry->m_emitterIndex)) {
          if (gain >= 0.0f) emitter->gain = gain;
          // The emitter sits at the translation of the accumulated transform, that is where this
          // track lands on screen.
          emitter->x = M.m[12];
          emitter->y = M.m[13];
          emitter->z = 0.0f;
        }
        Audio_SetEmitterPitch(entry->m_emitterIndex, e.pitch);
      }
      e.emitterIndex = entry->m_emitterIndex;
      e.soundIndex = entry->m_soundInstance;
    }
  }
}

// The image an instance's sprite shows when its own sequence is driven by an image-speed track.
bool OwnSequenceImage(const CSequence* sequence, const TrackEval& e, int spriteIndex, float& image) {
  const CSprite* sprite = Sprite_Exists(spriteIndex) ? Sprite_Data(spriteIndex) : nullptr;
  CSequence* own = sprite != nullptr ? sprite->m_pSequence : nullptr;
  // False when the sprite has no sequence of its own, no image speed drove it, or the playing
  // speed is zero; the frame rate comes from the game timer rather than the context.
  if (own == nullptr || e.animDistance < 0.0f || sequence->m_playbackSpeed == 0.0f) return false;
  const float rate = own->m_playbackSpeedType == 0
                         ? own->m_playbackSpeed / sequence->m_playbackSpeed
                         : static_cast<float>(g_GameTimer.GetFPS()) / sequence->m_playbackSpeed * own->m_playbackSpeed;
  float d = 1.0f;
  const float pos = WrapSequencePosition(own, rate * e.animDistance, d);
  CSequenceBaseTrack* frames = own->m_pTracks;
  if (frames == nullptr || frames->m_type != eSTT_SpriteFrames) return false;
  const CKeyFrameStore* store = frames->getKeyframes();
  if (store == nullptr) return false;
  const int k = store->GetKeyframeIndexAtFrame(pos, own->m_length);
  const CTrackKeyBase* payload = k >= 0 ? store->GetKeyframe(k)->FirstChannel() : nullptr;
  // -1 when no sprite-frames key lies at the wrapped position.
  image = payload != nullptr && payload->m_keyKind == eTrackKey_SpriteFrames
              ? static_cast<float>(static_cast<const CSpriteFramesTrackKey*>(payload)->m_imageIndex)
              : -1.0f;
  return true;
}

void HandleInstanceTrackUpdate(const PlaybackContext& ctx, CSequence* sequence, TrackEval& e, const qzMatrix& M,
                               CSequenceBaseTrack* T, float head) {
  // Stays -4 unless an instance key covers the head.
  e.instanceId = -4;
  CKeyFrameStore* store = T->getKeyframes();
  if (store == nullptr) return;
  const float* m = M.m;
  // The angle comes from the first column, converted from radians to degrees and negated; the
  // scales are the lengths of the first two columns.
  float angle = std::atan2(m[1], m[0]) * -57.295776f;
  float sx = std::sqrt(m[0] * m[0] + m[1] * m[1]);
  float sy = std::sqrt(m[4] * m[4] + m[5] * m[5]);
  // A negative determinant means a mirror: when the angle differs from the track's rotation it
  // goes to x with the angle turned 180 degrees, otherwise y is flipped.
  if (m[0] * m[5] - m[1] * m[4] < 0.0f) {
    if (std::fabs(angle - e.rotation) > 0.0001f) {
      sx = -sx;
      angle -= 180.0f;
    } else {
      sy = -sy;
    }
  }
  const SequenceElementView& el = *ctx.element;
  const int k = store->GetKeyframeIndexAtFrame(head, sequence->m_length);
  for (int i = 0; i < store->getKeyframeCount(); ++i) {
    Keyframe* key = store->GetKeyframe(i);
    if (key == nullptr || key->m_pChannels == nullptr) continue;
    SeqStackScope keyScope(key);
    const KeyChannelMap* map = key->m_pChannels;
    for (int32_t b = 0; b < map->m_numBuckets; ++b) {
      if (map->m_pBuckets[b].hash == 0 || map->m_pBuckets[b].v == nullptr) continue;
      SeqStackScope payloadScope(map->m_pBuckets[b].v);
      const CSeqTrackInstanceInfo* entry = ctx.instance->m_instanceMap.FindCurrentPath();
      // Entries whose object instance no longer exists are skipped.
      if (entry == nullptr || SeqInstance_Find(entry->m_instanceID) == nullptr) continue;
      const int id = entry->m_instanceID;
      SeqInstance_SetInSequence(id, ctx.instance);
      // Instances of keys away from the head stay in the sequence but are hidden.
      if (i != k) {
        SeqInstance_SetVisible(id, false);
        continue;
      }
      e.instanceId = id;
      SeqInstance_SetVisible(id, true);
      SeqInstancePlacement p{};
      const uint32_t mask = e.setMask;
      // Position is placed when the track or a parent set it, a layer built-in changed it, or the
      // layer is offset.
      if (((mask | el.changed) & ParamBit(eBT_Position)) != 0 || el.layerX != 0.0f || el.layerY != 0.0f) {
        p.what |= kSeqPlacePosition;
        p.x = m[12];
        p.y = m[13];
      }
      if (((mask | el.changed) & ParamBit(eBT_Rotation)) != 0) {
        p.what |= kSeqPlaceAngle;
        p.angle = angle;
      }
      if (((mask | el.changed) & ParamBit(eBT_Scale)) != 0) {
        p.what |= kSeqPlaceScale;
        p.xscale = sx;
        p.yscale = sy;
      }
      // Tinted when any of the red, green or blue bytes is below 255.
      const bool tinted = (el.colour & 0xFFFFFF) != 0xFFFFFF;
      if ((mask & ParamBit(eBT_BlendMultiply)) != 0 || tinted || el.alpha != 1.0f) {
        p.what |= kSeqPlaceColour;
        uint32_t blend = 0;
        // Each channel is the multiply colour scaled to 255 and, when tinted, by the element's
        // channel: 0.5 with red 128 gives 64.
        for (int c = 0; c < 3; ++c) {
          float v = e.colourMultiply[c] * 255.0f;
          if (tinted) v *= static_cast<float>((el.colour >> (8 * c)) & 0xFF) / 255.0f;
          blend |= (static_cast<uint32_t>(static_cast<int32_t>(v)) & 0xFF) << (8 * c);
        }
        p.blend = blend;
        p.alpha = e.colourMultiply[3] * el.alpha;
      }
      if ((mask & ParamBit(eBT_ImageSpeed)) != 0) {
        p.what |= kSeqPlaceImageSpeed;
        p.imageSpeed = e.imageSpeed;
        float image;
        // An explicit image-index track takes precedence; only without one does the sprite's own
        // sequence pick the frame.
        if ((mask & ParamBit(eBT_ImageIndex)) == 0 &&
            OwnSequenceImage(sequence, e, SeqInstance_Sprite(id), image)) {
          p.what |= kSeqPlaceImageIndex;
          p.imageIndex = image;
        }
      }
      if ((mask & ParamBit(eBT_ImageIndex)) != 0) {
        p.what |= kSeqPlaceImageIndex;
        p.imageIndex = e.imageIndex;
      }
      SeqInstance_Place(id, &p);
    }
  }
}

// Parameters a child takes from its parent: multiplied, or added (colour add, image index).
void InheritFromParent(TrackEval& n, const TrackEval& p) {
  // Bits only the parent set take the parent's value outright; bits both set are combined, so
  // gains 0.5 and 0.8 give 0.4 and colour adds 0.1 and 0.2 give 0.3.
  const uint32_t only = p.setMask & ~n.setMask;
  n.setMask |= p.setMask;
  auto combine = [&](int parameter, float* mine, const float* theirs, int count, bool add) {
    const uint32_t b = ParamBit(parameter);
    // The child's mask already includes the parent's here, so only parameters neither side set are
    // left alone.
    if ((n.setMask & b) == 0) return;
    for (int i = 0; i < count; ++i) mine[i] = (only & b) != 0 ? theirs[i] : (add ? mine[i] + theirs[i] : mine[i] * theirs[i]);
  };
  combine(eBT_BlendMultiply, n.colourMultiply, p.colourMultiply, 4, false);
  combine(eBT_Gain, &n.gain, &p.gain, 1, false);
  combine(eBT_Pitch, &n.pitch, &p.pitch, 1, false);
  combine(eBT_Falloff, &n.falloff, &p.falloff, 1, false);
  combine(eBT_ImageSpeed, &n.imageSpeed, &p.imageSpeed, 1, false);
  combine(eBT_BlendAdd, n.colourAdd, p.colourAdd, 4, true);
  combine(eBT_ImageIndex, &n.imageIndex, &p.imageIndex, 1, true);
}

void HandleUpdateTracks(const PlaybackContext& ctx, CSequence* sequence, TrackEvalNode** slot, QZObjectBase* owner,
                        qzMatrix& M, CSequenceBaseTrack* parentTrack, CSequenceBaseTrack* first, float head,
                        float lastHead, float direction, bool force) {
  // The node list runs parallel to the tracks: slot advances along m_pNext, so a node is reused by
  // the track at the same position each step.
  for (CSequenceBaseTrack* T = first; T != nullptr; T = T->m_pNext) {
    // Skipped tracks take no node slot; a track already on the path is cut to stop self-nesting.
    if (IsParameterTrack(T->m_type) || !T->enabled() || g_SeqStack.Contains(T)) continue;
    SeqStackScope trackScope(T);
    TrackEvalNode* N = *slot;
    if (N == nullptr) {
      // A node made under another node records it as its parent; under the instance it is a root.
      N = owner->m_kind == OBJECT_KIND_TRACKEVALNODE ? new TrackEvalNode(static_cast<TrackEvalNode*>(owner))
                                                     : new TrackEvalNode();
      DeterminePotentialRoot(owner, N);
      *slot = N;
    }
    if (N->m_pTrack != T) {
      N->m_pTrack = T;
      DeterminePotentialRoot(N, T);
    }
    TrackEval& e = N->m_eval;
    bool evaluated = false;
    // A track is evaluated only when forced or when the head moved since its node's last
    // evaluation, so a still head keeps the previous result.
    if (force || e.lastHead != head) {
      const TrackEval* p = N->m_pParent != nullptr ? &N->m_pParent->m_eval : nullptr;
      // With a parent, the mask given to EvaluateTrack drops the parameters the parent set, except
      // those in its appliedOnce bits; at the top every bit is passed.
      const unsigned mask = p != nullptr ? (~p->setMask | p->appliedOnce) : ~0u;
      T->EvaluateTrack(head, sequence->m_length, e, mask);
      e.lastHead = head;
      evaluated = true;
    }
    // Pass 0 comes before the matrix is rebuilt so the nested origin is part of it; pass 1 follows
    // below.
    if (T->m_type == eSTT_Sequence) HandleSequenceTrackUpdate(ctx, sequence, N, M, T, head, lastHead, direction, 0, evaluated);
    if (T->m_type == eSTT_Graphic) HandleSpriteTrackUpdate(ctx, e, sequence, T, direction, lastHead, head, evaluated);
    if (evaluated) {
      RebuildNodeMatrix(e);
      if (const TrackEvalNode* P = N->m_pParent) {
        // While the parent track's lowest trait bit is clear, the child is shifted by the parent's
        // origin.
        if (parentTrack == nullptr || (parentTrack->m_traits & 1) == 0) {
          qzMatrix t;
          t.SetIdentity();
          t.m[12] = P->m_eval.originX;
          t.m[13] = P->m_eval.originY;
          qzMatrix::Multiply(e.matrix, e.matrix, t);
        }
        InheritFromParent(e, P->m_eval);
      }
    }
    // M is saved and restored so each sibling starts from the same parent transform, while
    // handlers and sub-tracks see it composed with this track.
    const qzMatrix saved = M;
    qzMatrix::Multiply(M, e.matrix, saved);
    switch (T->m_type) {
      case eSTT_Audio: HandleAudioTrackUpdate(ctx, sequence, e, M, T, head, lastHead, direction); break;
      case eSTT_Sequence: HandleSequenceTrackUpdate(ctx, sequence, N, M, T, head, lastHead, direction, 1, evaluated); break;
      case eSTT_Instance: HandleInstanceTrackUpdate(ctx, sequence, e, M, T, head); break;
      default: break;
    }
    if (T->m_pSubTracks != nullptr)
      HandleUpdateTracks(ctx, sequence, &N->m_pFirstChild, N, M, T, T->m_pSubTracks, head, lastHead, direction,
                         evaluated);
    M = saved;
    slot = &N->m_pNext;
  }
}

// The element's own transform (with its sequence's origin and its layer's offset).
void ElementMatrix(const SequenceElementView& el, const CSequence* sequence, qzMatrix& M) {
  // The identity stands when there is no origin, placement, rotation, layer offset or scaling.
  M.SetIdentity();
  if (sequence->m_xorigin == 0.0f && sequence->m_yorigin == 0.0f && el.x == 0.0f && el.y == 0.0f &&
      el.angle == 0.0f && el.layerX == 0.0f && el.layerY == 0.0f && el.xscale == 1.0f && el.yscale == 1.0f)
    return;
  M.m[0] = el.xscale;
  M.m[5] = el.yscale;
  // The origin is scaled before rotation: origin (10, 0) at scale 2, no angle and x 100 puts the
  // translation at 80.
  M.m[12] = -sequence->m_xorigin * el.xscale;
  M.m[13] = -sequence->m_yorigin * el.yscale;
  qzMatrix r;
  qzMatrix::SetZRotation(r, el.angle);
  qzMatrix::Multiply(M, M, r);
  M.m[12] += el.x + el.layerX;
  M.m[13] += el.y + el.layerY;
}

}  // namespace

float SequenceFwrap(float a, float b) {
  // A period of zero or less returns the value unchanged.
  if (b <= 0.0f) return a;
  // Folds negatives into the period: -3 with 10 gives fmod -3, plus 10 is 7, and 7 again.
  return std::fmod(std::fmod(a, b) + b, b);
}

void HandleSequenceWrapping(CSequence* sequence, float& head, float& direction, bool& finished, bool& wrapped) {
  if (sequence == nullptr) return;
  // Wrapped is only ever raised here, so callers clear it; finished is cleared on every call.
  finished = false;
  const float L = sequence->m_length;
  switch (sequence->m_playback) {
    case 0:
      // Mode 0 clamps to either end but finishes only at the end it is moving toward.
      if (head <= 0.0f) {
        head = 0.0f;
        if (direction < 0.0f) finished = wrapped = true;
      } else if (head >= L) {
        head = L;
        if (direction > 0.0f) finished = wrapped = true;
      }
      break;
    case 1:
      if (head < 0.0f || head >= L) {
        wrapped = true;
        head = SequenceFwrap(head, L);
      }
      break;
    case 2:
      // Mode 2 reflects: length 10 and head 13 give 7 moving backward; head -4 gives 4 moving
      // forward.
      if (head < 0.0f || head >= L) {
        if (head < 0.0f) head = -head;
        const float n = L > 0.0f ? std::trunc(head / L) : 0.0f;
        const float w = SequenceFwrap(head, L);
        const bool odd = std::fmod(n, 2.0f) != 0.0f;
        head = odd ? L - w : w;
        direction = odd ? -1.0f : 1.0f;
        wrapped = true;
      }
      break;
    default: break;
  }
}

// The same wrapping without finishing; direction is written only in mode 2 when the position is
// outside the sequence.
float WrapSequencePosition(const CSequence* sequence, float pos, float& direction) {
  const float L = sequence->m_length;
  switch (sequence->m_playback) {
    case 0: return Clamp(pos, 0.0f, L);
    case 1: return pos < 0.0f || pos >= L ? SequenceFwrap(pos, L) : pos;
    case 2: {
      if (!(pos < 0.0f || pos >= L)) return pos;
      const float p = std::fabs(pos);
      const float n = L > 0.0f ? std::trunc(p / L) : 0.0f;
      const float w = SequenceFwrap(p, L);
      const bool odd = std::fmod(n, 2.0f) != 0.0f;
      direction = odd ? -1.0f : 1.0f;
      return odd ? L - w : w;
    }
    default: return pos;
  }
}

bool GetTrackKeyRanges(float head, float lastHead, float direction, float speedScale, CSequenceBaseTrack* track,
                       CSequence* sequence, int* firsts, int* lasts) {
  if (track == nullptr || sequence == nullptr) return false;
  // A negative scaled speed is queried as positive with the direction reversed; false when the
  // track, sequence or keyframe store is missing.
  float s = speedScale * sequence->m_playbackSpeed;
  float d = direction;
  if (s < 0.0f) d = -d;
  s = std::fabs(s);
  const CKeyFrameStore* store = track->getKeyframes();
  if (store == nullptr) return false;
  return store->GetKeyframeIndexRanges(sequence->m_playback, s, sequence->m_length, lastHead, head, d, firsts, lasts,
                                       false, false);
}

void CSequenceManager::UpdateInstancesForRoom(CRoom* room) {
  if (room == nullptr) return;
  // Message and moment events are collected across every element and processed once after the
  // loop.
  ResetMessageEvents();
  ResetMomentEvents();
  const double fps = g_GameTimer.GetFPS();
  int count = 0;
  const int32_t* ids = SequenceElements_Ids(room, &count);
  for (int i = 0; i < count; ++i) {
    SequenceElementView view;
    if (!SequenceElements_View(room, ids[i], &view)) continue;
    CSequenceInstance* instance = GetInstanceFromID(view.instanceIndex);
    if (instance == nullptr) continue;
    // An unchanged element is skipped once finished, or when paused after setting up.
    if (view.changed == 0 && ((instance->m_paused && instance->m_setUp) || instance->m_finished)) continue;
    instance->m_wrapped = false;
    CSequence* sequence = GetSequenceFromID(instance->m_sequenceIndex);
    // Setup happens once, even when the sequence is missing, so it is not retried each step.
    if (!instance->m_setUp) {
      if (sequence != nullptr) {
        SeqStackScope scope(sequence);
        instance->SetupInstances(sequence->m_pTracks, -1, -1, view.layerId);
        instance->SetupAudioEmitters(sequence->m_pTracks);
      }
      instance->m_setUp = true;
    }
    if (sequence == nullptr) continue;
    SeqStackScope scope(sequence);
    // Taken before wrapping: a finished or paused element updated because of a change is
    // evaluated, but its head stays put.
    const bool running = !instance->m_paused && !instance->m_finished;
    instance->m_lastHeadPosition = instance->m_headPosition;
    if (running) {
      float step = sequence->m_playbackSpeed;
      // Speed type 0 is per second: 30 at 60 fps moves the head 0.5 frames a step; any other type
      // moves per step.
      if (sequence->m_playbackSpeedType == 0) step = static_cast<float>(static_cast<double>(step) / fps);
      instance->m_headPosition += instance->m_headDirection * instance->m_speedScale * step;
    }
    // A head or speed that is not a number would never come back into range.
    if (!std::isfinite(instance->m_headPosition)) instance->m_headPosition = 0.0f;
    bool finishedNow = false, wrapped = false;
    HandleSequenceWrapping(sequence, instance->m_headPosition, instance->m_headDirection, finishedNow, wrapped);
    instance->m_wrapped = wrapped;
    qzMatrix M;
    ElementMatrix(view, sequence, M);
    const PlaybackContext ctx{&view, instance, fps};
    HandleUpdateTracks(ctx, sequence, &instance->m_pEvalRoot, instance, M, nullptr, sequence->m_pTracks,
                       instance->m_headPosition, instance->m_lastHeadPosition, instance->m_headDirection, false);
    // Message and moment events are raised only while the head is running.
    if (running) {
      HandleMessageEvents(instance, sequence, view.id, fps);
      HandleMomentEvents(instance, sequence, fps);
    }
    // Finishing stops the sounds but keeps the emitters for a restart.
    if (finishedNow) {
      instance->SetInstanceInSequenceStatus(false);
      instance->StopAllSoundsAndKeepEmitters();
    }
    // The flag follows this step's wrap, so a finished element that was changed can start running
    // again.
    instance->m_finished = finishedNow;
    SequenceElements_ClearChanged(room, view.id);
    // Element ids may have moved while spawned instances ran their events.
    ids = SequenceElements_Ids(room, &count);
  }
  // Events run only after every element is placed, so their handlers see this step's final state.
  ProcessMessageEvents();
  ProcessMomentEvents();
}
