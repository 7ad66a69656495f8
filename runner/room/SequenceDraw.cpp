// Drawing sequence elements: the sequence's track tree and its instance's evaluation nodes are
// walked side by side, each node's matrix multiplied into the element's transform. Sprites of
// graphic tracks are transformed on the CPU, so the world matrix (whose change ends the vertex
// batch) stays as it is and many elements draw in one batch; what cannot be drawn that way (text,
// vector, skeletal and nine-slice sprites, a transform that is not 2D) sets the world matrix to the
// transform times the one the room drew with. Graphic tracks draw
// sprites, sequence tracks their nested sequence, instance tracks the instances the sequence
// spawned, text tracks their text, and clip-mask tracks their subject through the stencil where
// their mask drew (SequenceClip.h). The nodes are those the step's playback left
// (sequence/TrackEval.h); drawing changes none of them.
#include <cmath>

#include "draw/Colour.h"
#include "draw/GraphicsPerf.h"
#include "draw/GraphicsState.h"
#include "draw/GraphicsText.h"
#include "render/Graphics.h"
#include "room/Layer.h"
#include "room/RoomDrawLayers.h"
#include "room/RoomWorld.h"
#include "room/SequenceClip.h"
#include "run/Instance.h"
#include "sequence/KeyframeStore.h"
#include "sequence/SequenceManager.h"
#include "sequence/SequencePlayback.h"
#include "sequence/SequenceTrack.h"
#include "sequence/TrackEval.h"
#include "sequence/TrackKeys.h"
#include "sprite/Sprite.h"
#include "core/Timing.h"

namespace {

// Declared ahead because the sequence and clip-mask handlers below recurse into it. Each call
// walks one sibling list of tracks alongside one sibling list of evaluation nodes.
void DrawTrackList(CLayerSequenceElement* element, TrackEvalNode* node, float head, float lastHead, float direction,
                   CSequenceBaseTrack* track, CSequence* sequence, const qzMatrix& transform);

// Saves the world matrix and multiplies m in front of it; Restore puts it back.
struct WorldScope {
  // Holds the world matrix from when the scope opened. The destructor sets it back when the scope
  // ends, so everything drawn inside sees m times that matrix.
  float saved[16];
  explicit WorldScope(const qzMatrix& m) {
    Graphics::GetMatrix(eMatrix_World, saved);
    qzMatrix world, out;
    for (int i = 0; i < 16; ++i) world.m[i] = saved[i];
    // m goes in front of the current world matrix, so m applies first and the room's matrix after
    // it.
    qzMatrix::Multiply(out, m, world);
    Graphics::SetMatrix(eMatrix_World, out.m);
    DirtyRoomExtents();
  }
  ~WorldScope() {
    Graphics::SetMatrix(eMatrix_World, saved);
    DirtyRoomExtents();
  }
  // Copying is deleted so that each scope restores its saved matrix exactly once.
  WorldScope(const WorldScope&) = delete;
  WorldScope& operator=(const WorldScope&) = delete;
};

// The 2D part (a, b, c, d, tx, ty) of a matrix that leaves z alone; false for any other.
bool Affine2D(const qzMatrix& m, float* out) {
  const float* v = m.m;
  // Any z coupling, z translation or projective term rejects the matrix. A z rotation with scale
  // and translation passes, but a rotation about x makes v[6] non-zero and fails.
  if (v[2] != 0.0f || v[3] != 0.0f || v[6] != 0.0f || v[7] != 0.0f || v[8] != 0.0f || v[9] != 0.0f ||
      v[10] != 1.0f || v[11] != 0.0f || v[14] != 0.0f || v[15] != 1.0f)
    return false;
  out[0] = v[0];
  out[1] = v[1];
  out[2] = v[4];
  out[3] = v[5];
  out[4] = v[12];
  out[5] = v[13];
  return true;
}

// Parameter tracks are a span of the track-type enum and draw nothing. DrawTrackList skips them
// without using up a node.
bool IsParameterTrack(int32_t type) { return type >= eSTT_Real && type <= eSTT_String; }

// The keyframe at the head and its span (stretched to the next key or the sequence's end).
const Keyframe* KeyAt(CSequenceBaseTrack* track, const CSequence* sequence, float head, float& span) {
  const CKeyFrameStore* store = track->getKeyframes();
  if (store == nullptr) return nullptr;
  const int k = store->GetKeyframeIndexAtFrame(head, sequence->m_length);
  if (k < 0) return nullptr;
  const Keyframe* key = store->GetKeyframe(k);
  span = key->m_length;
  // A stretched key lasts until the next key starts, or until the sequence ends if it is the last
  // key. A key at 10 followed by one at 25 spans 15; a last key at 40 in a 60-frame sequence spans
  // 20.
  if (key->m_stretch != 0) {
    const Keyframe* next = store->GetKeyframe(k + 1);
    span = (next != nullptr ? next->m_key : sequence->m_length) - key->m_key;
  }
  return key;
}

float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The colour and alpha of the node's drawing: the element's blend times the node's multiply plus
// add, per channel.
void NodeColour(const CLayerSequenceElement* element, const TrackEval& e, uint32_t& colour, float& alpha) {
  colour = 0;
  for (int c = 0; c < 3; ++c) {
    // Channel c reads byte c of m_blend, counting from the low end. The add term is scaled by the
    // byte too, so byte 200 with multiply 0.5 and add 0.25 gives 150. The top byte stays 0 because
    // alpha is returned separately.
    const float byte = static_cast<float>((element->m_blend >> (8 * c)) & 0xFF);
    const float v = Clamp(byte * (e.colourMultiply[c] + e.colourAdd[c]), 0.0f, 255.0f);
    colour |= static_cast<uint32_t>(v) << (8 * c);
  }
  alpha = Clamp((e.colourMultiply[3] + e.colourAdd[3]) * element->m_alpha, 0.0f, 1.0f);
}

// The image a graphic key shows at the head.
float GraphicImage(const CSprite* sprite, const TrackEval& e, const Keyframe* key, float span, const CSequence* sequence,
                   float head, float lastHead) {
  if (sprite->m_numb < 2) return 0.0f;
  float spanEnd = span;
  // A stretched key's last frame is left out of the clamp range. For a key at 10 spanning 15,
  // spanEnd is 14, so head 30 clamps to 24 and t is 14.
  if (key->m_stretch != 0) spanEnd -= 1.0f;
  const float t = Clamp(head, key->m_key, key->m_key + spanEnd) - key->m_key;
  CSequence* own = sprite->m_pSequence;
  float f;
  if (own != nullptr) {
    // With its own sequence, speed type 1 divides the game timer's FPS by this sequence's speed
    // and multiplies by the own speed. Any other type uses the ratio of the two speeds.
    f = own->m_playbackSpeedType == 1
            ? static_cast<float>(g_GameTimer.GetFPS()) / sequence->m_playbackSpeed * own->m_playbackSpeed
            : own->m_playbackSpeed / sequence->m_playbackSpeed;
  } else if (sprite->m_playbackSpeed == 0.0f) {
    f = 1.0f;
  } else {
    f = sprite->m_playbackSpeed;
    if (sprite->m_playbackSpeedType == 0) f /= sequence->m_playbackSpeed;
  }
  float pos = t * f;
  // When image speed is present, a non-negative animation distance replaces elapsed time as the
  // position.
  if ((e.presence & kEvalHasImageSpeed) != 0 && e.animDistance >= 0.0f) pos = f * e.animDistance;
  const float frames = static_cast<float>(sprite->m_numb);
  if ((e.presence & kEvalHasImageIndex) != 0) {
    const float image = std::trunc(e.imageIndex);
    // An explicit image index wins over the position. It is truncated; NaN or a negative value
    // gives 0, and anything past the last image gives the last, so 7.9 in a 5-image sprite gives
    // 4.
    return image < 0.0f || !(image == image) ? 0.0f : (image > frames - 1.0f ? frames - 1.0f : image);
  }
  if (own != nullptr) {
    float d = lastHead > head ? -1.0f : 1.0f;
    bool finished = false, wrapped = false;
    // The position is wrapped through the sprite's own sequence, moving backwards if the head
    // moved back. The image then comes from the key at that position on its first track, provided
    // that track holds sprite frames: a key of another kind gives -1, and any other first track
    // gives 0.
    HandleSequenceWrapping(own, pos, d, finished, wrapped);
    CSequenceBaseTrack* frameTrack = own->m_pTracks;
    if (frameTrack != nullptr && frameTrack->m_type == eSTT_SpriteFrames && frameTrack->getKeyframeCount() > 0) {
      float ignored;
      const Keyframe* k = KeyAt(frameTrack, own, pos, ignored);
      const CTrackKeyBase* payload = k != nullptr ? k->FirstChannel() : nullptr;
      return payload != nullptr && payload->m_keyKind == eTrackKey_SpriteFrames
                 ? static_cast<float>(static_cast<const CSpriteFramesTrackKey*>(payload)->m_imageIndex)
                 : -1.0f;
    }
    return 0.0f;
  }
  // An infinite or NaN position shows image 0 and never reaches the wrap.
  if (!std::isfinite(pos)) return 0.0f;
  return SequenceFwrap(std::trunc(pos), frames);
}

void HandleSequenceGraphic(CLayerSequenceElement* element, TrackEvalNode* node, CSequenceBaseTrack* track,
                           CSequence* sequence, float head, float lastHead, const qzMatrix& transform) {
  float span = 0.0f;
  const Keyframe* key = KeyAt(track, sequence, head, span);
  const CTrackKeyBase* payload = key != nullptr ? key->FirstChannel() : nullptr;
  if (payload == nullptr || payload->m_keyKind != eTrackKey_Graphic) return;
  CSprite* sprite = Sprite_Data(static_cast<const CGraphicTrackKey*>(payload)->m_spriteIndex);
  if (sprite == nullptr) return;
  const TrackEval& e = node->m_eval;
  const float image = GraphicImage(sprite, e, key, span, sequence, head, lastHead);
  uint32_t colour;
  float alpha;
  NodeColour(element, e, colour, alpha);
  // Drawn at the sprite's own origin: its top-left corner lands on the track's (0, 0).
  float affine[6];
  // The CPU path leaves the world matrix, and with it the current batch, untouched. It is only
  // tried for a 2D transform, and if DrawTransformed declines, the world-matrix path below draws
  // instead.
  if (Affine2D(transform, affine) && sprite->DrawTransformed(image, affine, colour, alpha)) return;
  WorldScope world(transform);
  // Scale 1 and angle 0, because the world matrix set just above carries the whole transform. The
  // scope restores the old matrix when the function returns.
  sprite->Draw(image, static_cast<float>(sprite->m_xOrigin), static_cast<float>(sprite->m_yOrigin), 1.0f, 1.0f, 0.0f,
               colour, alpha);
}

void HandleSequenceSequence(CLayerSequenceElement* element, TrackEvalNode* node, CSequenceBaseTrack* track,
                            CSequence* sequence, float head, float lastHead, float direction,
                            const qzMatrix& transform) {
  int firsts[2], lasts[2];
  // Gives up to two ranges of key indices between the last head and the current one. A range whose
  // first is -1 or past its last is empty.
  if (!GetTrackKeyRanges(head, lastHead, direction, 1.0f, track, sequence, firsts, lasts)) return;
  const CKeyFrameStore* store = track->getKeyframes();
  const float h = std::trunc(head);
  for (int r = 0; r < 2; ++r) {
    if (firsts[r] == -1 || firsts[r] > lasts[r]) continue;
    for (int i = firsts[r]; i <= lasts[r]; ++i) {
      Keyframe* key = store->GetKeyframe(i);
      CTrackKeyBase* payload = key != nullptr ? key->FirstChannel() : nullptr;
      if (payload == nullptr || payload->m_keyKind != eTrackKey_Sequence) continue;
      CSequence* nested = g_SequenceManager.GetSequenceFromID(static_cast<CSequenceTrackKey*>(payload)->m_sequence);
      // A sequence already on g_SeqStack is skipped, so a sequence that nests itself, directly or
      // through others, is not drawn again inside itself.
      if (nested == nullptr || g_SeqStack.Contains(nested)) continue;
      SeqStackScope keyScope(key), payloadScope(payload), nestedScope(nested);
      float len = key->m_length;
      if (key->m_stretch != 0) {
        const Keyframe* next = store->GetKeyframe(i + 1);
        len = (next != nullptr ? next->m_key : sequence->m_length) - key->m_key;
      }
      // The key covers [m_key, m_key + len) of the truncated head. A key at 10 with length 5 draws
      // only for heads 10 to 14.
      if (!(key->m_key <= h && h < key->m_key + len)) continue;
      const float end = key->m_key + len - 1.0f;
      float w = 1.0f;
      // w is nested frames per parent frame. It is 1 when the parent speed is 0; otherwise it is
      // the nested speed, divided by the parent speed for parent type 0. Nested 30 under parent 60
      // gives 0.5, and an image speed of 2 then makes it 1.
      if (sequence->m_playbackSpeed != 0.0f) {
        w = nested->m_playbackSpeed;
        if (sequence->m_playbackSpeedType == 0) w /= sequence->m_playbackSpeed;
      }
      if ((node->m_eval.presence & kEvalHasImageSpeed) != 0) w *= node->m_eval.imageSpeed;
      // Time since the key started, clamped to the key's last frame and scaled by w. A key at 10,
      // head 13 and w 0.5 give 1.5 before wrapping.
      float p = (Clamp(head, key->m_key, end) - key->m_key) * w;
      // The direction comes from comparing the two heads, not from the direction passed in.
      float d = lastHead > head ? -1.0f : 1.0f;
      bool finished = false, wrapped = false;
      HandleSequenceWrapping(nested, p, d, finished, wrapped);
      // The previous head is mapped the same way but is not wrapped.
      const float previous = (Clamp(lastHead, key->m_key, end) - key->m_key) * w;
      DrawTrackList(element, node->m_pFirstChild, p, previous, d, nested->m_pTracks, nested, transform);
    }
  }
}

void HandleSequenceInstance(CLayerSequenceElement* element, CSequenceBaseTrack* track, CSequence* sequence,
                            float head) {
  float span = 0.0f;
  const Keyframe* key = KeyAt(track, sequence, head, span);
  if (key == nullptr || key->m_pChannels == nullptr) return;
  CSequenceInstance* instance = g_SequenceManager.GetInstanceFromID(element->m_instanceIndex);
  if (instance == nullptr) return;
  SeqStackScope keyScope(const_cast<Keyframe*>(key));
  // The instances already carry the transform the sequence gave them.
  qzMatrix identity;
  // The world matrix is replaced, not multiplied in as WorldScope would do, because the instances'
  // positions already include the transform. It is saved and restored by hand.
  identity.SetIdentity();
  float saved[16];
  Graphics::GetMatrix(eMatrix_World, saved);
  Graphics::SetMatrix(eMatrix_World, identity.m);
  DirtyRoomExtents();
  const KeyChannelMap* map = key->m_pChannels;
  // Each occupied bucket of the key's channel map, meaning a non-zero hash and a non-null value,
  // is one placed instance.
  for (int32_t b = 0; b < map->m_numBuckets; ++b) {
    if (map->m_pBuckets[b].hash == 0 || map->m_pBuckets[b].v == nullptr) continue;
    SeqStackScope payloadScope(map->m_pBuckets[b].v);
    const CSeqTrackInstanceInfo* entry = instance->m_instanceMap.FindCurrentPath();
    if (entry == nullptr || entry->m_instanceID < 0) continue;
    CInstance* inst = CInstance::ms_ID2Instance.Find(entry->m_instanceID);
    if (inst == nullptr) continue;
    // Invisible, marked or deactivated instances are skipped. The rest draw through the room's
    // instance drawing.
    if ((inst->i_flags & INSTANCE_FLAG_VISIBLE) == 0 ||
        (inst->i_flags & (INSTANCE_FLAG_MARKED | INSTANCE_FLAG_DEACTIVATED)) != 0)
      continue;
    RoomWorld_DrawInstance(inst);
  }
  Graphics::SetMatrix(eMatrix_World, saved);
  DirtyRoomExtents();
}

void HandleSequenceText(CLayerSequenceElement* element, TrackEvalNode* node, CSequenceBaseTrack* track,
                        CSequence* sequence, float head) {
  float span = 0.0f;
  const Keyframe* key = KeyAt(track, sequence, head, span);
  const CTrackKeyBase* payload = key != nullptr ? key->FirstChannel() : nullptr;
  if (payload == nullptr || payload->m_keyKind != eTrackKey_Text) return;
  const auto* text = static_cast<const CTextTrackKey*>(payload);
  if (text->m_pText == nullptr) return;
  const TrackEval& e = node->m_eval;
  // Font, draw colour and alpha are shared draw state. They are saved here and put back at the
  // end, so drawing after this track is unaffected.
  const int savedFont = GR_Text_Get_Font();
  const uint32_t savedColour = GR_Draw_Get_Color();
  const float savedAlpha = GR_Draw_Get_Alpha();
  GR_Text_Set_Font(text->m_fontIndex);
  uint32_t colour;
  float alpha;
  NodeColour(element, e, colour, alpha);
  QZKQL_draw_set_colour(static_cast<int>(colour));
  QZKQL_draw_set_alpha(alpha);
  // Each text parameter counts only if its bit in setMask is set. An unset frame size becomes -1
  // in both directions, and unset spacings become 0.
  const bool hasFrame = (e.setMask & ParamBit(eBT_FrameSize)) != 0;
  const float frameW = hasFrame ? std::trunc(e.frameSizeX) : -1.0f;
  const float frameH = hasFrame ? std::trunc(e.frameSizeY) : -1.0f;
  const float charSpacing = (e.setMask & ParamBit(eBT_CharacterSpacing)) != 0 ? e.characterSpacing : 0.0f;
  const float lineSpacing = (e.setMask & ParamBit(eBT_LineSpacing)) != 0 ? e.lineSpacing : 0.0f;
  const float paragraphSpacing = (e.setMask & ParamBit(eBT_ParagraphSpacing)) != 0 ? e.paragraphSpacing : 0.0f;
  GraphicsPerf::Push(0xFFFF00, "Text");
  SetFont();
  TStringList lines;
  float width = 0.0f, height = 0.0f;
  Split_TextBlock_IDEstyle(text->m_pText, &lines, frameW, frameH, text->m_alignment, text->m_wrap != 0, charSpacing,
                           lineSpacing, paragraphSpacing, &width, &height);
  // Only wrapped text is clipped, and only when its laid-out block overruns the frame by more than
  // 2. With a 100 by 50 frame, a width of 102 stays unclipped but 103 is cut.
  const bool clip = text->m_wrap != 0 && (width > frameW + 2.0f || height > frameH + 2.0f);
  if (clip) SequenceClip_TextBox(frameW, frameH, [&] { GR_StringList_Draw_IDEstyle(&lines, 0, 0, charSpacing, 0, frameW); });
  else GR_StringList_Draw_IDEstyle(&lines, 0, 0, charSpacing, 0, frameW);
  GraphicsPerf::Pop();
  GR_Text_Set_Font(savedFont);
  QZKQL_draw_set_colour(static_cast<int>(savedColour));
  QZKQL_draw_set_alpha(savedAlpha);
}

void HandleSequenceClipMask(CLayerSequenceElement* element, TrackEvalNode* node, CSequenceBaseTrack* track,
                            CSequence* sequence, float head, float lastHead, float direction,
                            const qzMatrix& transform) {
  CSequenceBaseTrack* mask = nullptr;
  CSequenceBaseTrack* subject = nullptr;
  TrackEvalNode* maskNode = nullptr;
  TrackEvalNode* subjectNode = nullptr;
  // Sub-tracks and child nodes advance together. The first mask and first subject are kept, and
  // the walk stops once both are found or either list runs out.
  TrackEvalNode* n = node->m_pFirstChild;
  for (CSequenceBaseTrack* t = track->m_pSubTracks; t != nullptr && n != nullptr && (mask == nullptr || subject == nullptr);
       t = t->m_pNext, n = n->m_pNext) {
    if (t->m_type == eSTT_ClipMask_Mask) {
      mask = t;
      maskNode = n;
    } else if (t->m_type == eSTT_ClipMask_Subject) {
      subject = t;
      subjectNode = n;
    }
  }
  if (mask == nullptr || subject == nullptr) return;
  // Each part draws its sub-tracks with its node's children at the clip-mask track's transform.
  // The part node's own matrix is not applied.
  auto drawPart = [&](CSequenceBaseTrack* part, TrackEvalNode* partNode) {
    SeqStackScope scope(part);
    DrawTrackList(element, partNode->m_pFirstChild, head, lastHead, direction, part->m_pSubTracks, sequence, transform);
  };
  // The mask draws twice with the same head and transform, so Clean clears exactly the pixels Open
  // marked before Close.
  SequenceClip_Open();
  drawPart(mask, maskNode);
  SequenceClip_SwitchToSubject();
  drawPart(subject, subjectNode);
  SequenceClip_Clean();
  drawPart(mask, maskNode);
  SequenceClip_Close();
}

void DrawTrackList(CLayerSequenceElement* element, TrackEvalNode* node, float head, float lastHead, float direction,
                   CSequenceBaseTrack* track, CSequence* sequence, const qzMatrix& transform) {
  if (sequence == nullptr) return;
  for (; track != nullptr; track = track->m_pNext) {
    if (IsParameterTrack(track->m_type) || !track->enabled() || g_SeqStack.Contains(track)) continue;
    TrackEvalNode* current = node;
    // The node is taken before the visibility test. A hidden track therefore still uses up its
    // node, and the tracks after it keep their own.
    if (node != nullptr) node = node->m_pNext;
    if (!track->visible()) continue;
    SeqStackScope trackScope(track);
    // Mask and subject parts draw only through HandleSequenceClipMask. A null node means the node
    // list ran out before the tracks did.
    if (current == nullptr || track->m_type == eSTT_ClipMask_Mask || track->m_type == eSTT_ClipMask_Subject) continue;
    qzMatrix local;
    // The node's matrix goes in front of the parent transform, so a track's own transform applies
    // first.
    qzMatrix::Multiply(local, current->m_eval.matrix, transform);
    switch (track->m_type) {
      case eSTT_Graphic: HandleSequenceGraphic(element, current, track, sequence, head, lastHead, local); break;
      case eSTT_Sequence:
        HandleSequenceSequence(element, current, track, sequence, head, lastHead, direction, local);
        break;
      case eSTT_ClipMask:
        HandleSequenceClipMask(element, current, track, sequence, head, lastHead, direction, local);
        break;
      case eSTT_Instance: HandleSequenceInstance(element, track, sequence, head); break;
      case eSTT_Text: {
        WorldScope world(local);
        HandleSequenceText(element, current, track, sequence, head);
        break;
      }
      default: break;
    }
    // Children draw with this node's children and this track's transform. Clip-mask tracks are
    // left out because their handler already drew their parts.
    if (track->m_pSubTracks != nullptr && track->m_type != eSTT_ClipMask)
      DrawTrackList(element, current->m_pFirstChild, head, lastHead, direction, track->m_pSubTracks, sequence, local);
  }
}

}  // namespace

void DrawLayerSequenceElement(tagQZRECT*, CLayer* layer, CLayerSequenceElement* element) {
  CSequenceInstance* instance = g_SequenceManager.GetInstanceFromID(element->m_instanceIndex);
  if (instance == nullptr || instance->m_pEvalRoot == nullptr) return;
  CSequence* sequence = g_SequenceManager.GetSequenceFromID(instance->m_sequenceIndex);
  if (sequence == nullptr) return;
  // The sequence's origin, then the element's transform: a track point p lands at E(p - origin).
  qzMatrix m;
  m.SetIdentity();
  // Example: origin (16, 16), scale 2, angle 0 and element at (100, 50). Point (20, 16) becomes
  // (4, 0), then (8, 0) after scaling, then (108, 50).
  m.m[12] = -sequence->m_xorigin;
  m.m[13] = -sequence->m_yorigin;
  qzMatrix e;
  e.SetIdentity();
  e.m[0] = element->m_xscale;
  e.m[5] = element->m_yscale;
  qzMatrix r;
  qzMatrix::SetZRotation(r, element->m_angle);
  qzMatrix::Multiply(e, e, r);
  // The layer's offset moves the element as it moves the instances the sequence places.
  e.m[12] = element->m_x + (layer != nullptr ? layer->m_xoffset : 0.0f);
  e.m[13] = element->m_y + (layer != nullptr ? layer->m_yoffset : 0.0f);
  qzMatrix::Multiply(m, m, e);
  // The root sequence goes on g_SeqStack, so a track nesting it is skipped in
  // HandleSequenceSequence.
  SeqStackScope scope(sequence);
  DrawTrackList(element, instance->m_pEvalRoot, instance->m_headPosition, instance->m_lastHeadPosition,
                instance->m_headDirection, sequence->m_pTracks, sequence, m);
}
