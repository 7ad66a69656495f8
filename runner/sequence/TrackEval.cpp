// Evaluation nodes, the local transform and the evaluation of a track's parameter sub-tracks; see
// TrackEval.h.
#include "sequence/TrackEval.h"

#include "core/GarbageCollector.h"
#include "sequence/KeyframeStore.h"
#include "sequence/Sequence.h"
#include "sequence/SequenceTrack.h"

namespace {

// Shared by every evaluation node; the default constructor passes it to TrackEvalNode_SetupObject.
SharedPrototype g_evalNodePrototype;

// What a parameter number drives: its fields, their count and the track type it needs.
struct ParamTarget {
  // These point into the TrackEval being filled; the second pointer is null for one-channel
  // parameters.
  float* fields[2];
  // For colours this is 1, because the whole packed colour is evaluated as one channel and then
  // unpacked into four floats.
  int channels;
  // A sub-track whose type differs from this is skipped.
  int32_t trackType;
};

// Parameters with no case, such as eBT_Mask and eBT_Subject, return false, so their sub-tracks are
// ignored.
bool TargetOf(int parameter, TrackEval& e, ParamTarget& out) {
  switch (parameter) {
    case eBT_Gain: out = {{&e.gain, nullptr}, 1, eSTT_Real}; return true;
    case eBT_Pitch: out = {{&e.pitch, nullptr}, 1, eSTT_Real}; return true;
    case eBT_Falloff: out = {{&e.falloff, nullptr}, 1, eSTT_Real}; return true;
    case eBT_Rotation: out = {{&e.rotation, nullptr}, 1, eSTT_Real}; return true;
    case eBT_BlendAdd: out = {{e.colourAdd, nullptr}, 1, eSTT_Color}; return true;
    case eBT_BlendMultiply: out = {{e.colourMultiply, nullptr}, 1, eSTT_Color}; return true;
    case eBT_Position: out = {{&e.x, &e.y}, 2, eSTT_Real}; return true;
    case eBT_Scale: out = {{&e.scaleX, &e.scaleY}, 2, eSTT_Real}; return true;
    case eBT_Origin: out = {{&e.originX, &e.originY}, 2, eSTT_Real}; return true;
    case eBT_ImageSpeed: out = {{&e.imageSpeed, nullptr}, 1, eSTT_Real}; return true;
    case eBT_ImageIndex: out = {{&e.imageIndex, nullptr}, 1, eSTT_Real}; return true;
    case eBT_FrameSize: out = {{&e.frameSizeX, &e.frameSizeY}, 2, eSTT_Real}; return true;
    case eBT_CharacterSpacing: out = {{&e.characterSpacing, nullptr}, 1, eSTT_Real}; return true;
    case eBT_LineSpacing: out = {{&e.lineSpacing, nullptr}, 1, eSTT_Real}; return true;
    case eBT_ParagraphSpacing: out = {{&e.paragraphSpacing, nullptr}, 1, eSTT_Real}; return true;
    default: return false;
  }
}

void UnpackColour(uint32_t c, float* rgba) {
  // Byte i of the packed value, counting from the low byte, becomes rgba[i] in 0..1. For example,
  // 0x80 in the low byte gives rgba[0] ≈ 0.502.
  for (int i = 0; i < 4; ++i) rgba[i] = static_cast<float>((c >> (8 * i)) & 0xFF) / 255.0f;
}

// Relies on the parameter track types lying contiguously from eSTT_Real to eSTT_String.
bool IsParameterTrack(int32_t type) { return type >= eSTT_Real && type <= eSTT_String; }

}  // namespace

TrackEvalNode::TrackEvalNode() {
  m_kind = OBJECT_KIND_TRACKEVALNODE;
  TrackEvalNode_SetupObject(this, &g_evalNodePrototype);
}

// Delegates first, so the kind and prototype are set before the parent link is made.
TrackEvalNode::TrackEvalNode(TrackEvalNode* parent) : TrackEvalNode() {
  m_pParent = parent;
  DeterminePotentialRoot(this, parent);
}

// Referenced objects are added only when the base Mark4GC returns true. eval.sequence is added
// only for sequence tracks, the same case in which the "sequence" property exposes it.
bool TrackEvalNode::Mark4GC(unsigned* bitmap, int bits) {
  const bool marked = QZObjectBase::Mark4GC(bitmap, bits);
  if (marked) {
    AddGCRefObj(m_pTrack, false);
    if (m_pTrack != nullptr && m_pTrack->m_type == eSTT_Sequence) AddGCRefObj(m_eval.sequence, false);
    AddGCRefObj(m_pNext, false);
    AddGCRefObj(m_pParent, false);
    AddGCRefObj(m_pFirstChild, false);
  }
  return marked;
}

void MultiplyTrackMatrix(qzMatrix& m, float x, float y, float scaleX, float scaleY, float rotation, float originX,
                         float originY) {
  qzMatrix local;
  local.SetIdentity();
  // Scale goes on the diagonal, and the origin offset is pre-scaled (-origin * scale), which
  // equals translating by -origin and then scaling.
  local.m[0] = scaleX;
  local.m[5] = scaleY;
  if (originX != 0.0f || originY != 0.0f) {
    local.m[12] = -originX * scaleX;
    local.m[13] = -originY * scaleY;
  }
  qzMatrix r;
  qzMatrix::SetZRotation(r, rotation);
  // Rotation is applied after scale and origin. The position is then added to the translation, so
  // the position itself is not rotated.
  qzMatrix::Multiply(local, local, r);
  local.m[12] += x;
  local.m[13] += y;
  // The local transform is post-multiplied onto the caller's matrix, accumulating into it.
  qzMatrix::Multiply(m, m, local);
}

void RebuildNodeMatrix(TrackEval& e) {
  e.matrix.SetIdentity();
  MultiplyTrackMatrix(e.matrix, e.x, e.y, e.scaleX, e.scaleY, e.rotation, e.originX, e.originY);
}

void CSequenceBaseTrack::EvaluateTrack(float head, float length, TrackEval& eval, unsigned mask) {
  // Origins and the per-pass masks are reset each call, so an origin not written by a sub-track
  // reads 0.
  eval.originX = eval.originY = 0.0f;
  eval.setMask = 0;
  eval.presence = 0;
  // The origin bit is always removed, so apply-once state is never kept for origins. appliedOnce
  // keeps only bits inside mask.
  const uint32_t m = mask & ~ParamBit(eBT_Origin);
  eval.appliedOnce &= m;
  for (CSequenceBaseTrack* p = m_pSubTracks; p != nullptr; p = p->m_pNext) {
    if (!IsParameterTrack(p->m_type) || !p->enabled()) continue;
    const int n = p->m_builtinName;
    const uint32_t b = ParamBit(n);
    // An apply-once (creation) track writes its parameter only until it has been applied once. The
    // applied bit is recorded only if no earlier sub-track set the parameter in this pass. A
    // regular track for the same parameter clears the bit, letting the creation track apply again
    // later.
    if (p->m_isCreationTrack != 0) {
      if ((eval.appliedOnce & b) != 0) continue;
      if ((eval.setMask & b) == 0) eval.appliedOnce |= b;
    } else {
      eval.appliedOnce &= ~b;
    }
    ParamTarget target;
    if (!TargetOf(n, eval, target) || p->m_type != target.trackType) continue;
    // A creation track never overwrites a value that an earlier sub-track wrote in this pass.
    if (p->m_isCreationTrack != 0 && (eval.setMask & b) != 0) continue;
    auto* param = static_cast<CSequenceParameterTrack*>(p);
    if (target.trackType == eSTT_Color) {
      // The starting value passed to evaluate is 0 for add and all bytes 0xFF for multiply. These
      // unpack to all 0.0 and all 1.0, matching the TrackEval defaults.
      uint32_t packed = n == eBT_BlendAdd ? 0u : 0xFFFFFFFFu;
      param->evaluate(0, head, length, &packed);
      UnpackColour(packed, target.fields[0]);
    } else {
      for (int c = 0; c < target.channels; ++c) param->evaluate(c, head, length, target.fields[c]);
    }
    eval.setMask |= b;
    if (n == eBT_ImageIndex) eval.presence |= kEvalHasImageIndex;
    if (n != eBT_ImageSpeed) continue;
    eval.presence |= kEvalHasImageSpeed;
    // Evaluating image speed resets animDistance to -1. It is recomputed only for graphic and
    // instance tracks with a keyframe at the head.
    eval.animDistance = -1.0f;
    if (m_type != eSTT_Graphic && m_type != eSTT_Instance) continue;
    CKeyFrameStore* store = getKeyframes();
    const int k = store != nullptr ? store->GetKeyframeIndexAtFrame(head, length) : -1;
    if (k < 0) continue;
    // The distance is computed on the image-speed track's last linked track, from the current
    // keyframe's start to the head, and only if that track is real-valued.
    CSequenceBaseTrack* last = param->getLastLinkedTrack();
    if (last->m_type == eSTT_Real)
      static_cast<CSequenceParameterTrack*>(last)->calculateAnimDistance(0, store->GetKeyframe(k)->m_key, head,
                                                                         &eval.animDistance);
  }
  // Masking again drops any bits set during the loop that lie outside mask.
  eval.appliedOnce &= m;
}
