// Track evaluation: the record a track's parameter sub-tracks are read into at the play head, and
// the evaluation nodes that playback keeps, one per evaluated track and path, in a tree parallel
// to the track tree. The room's drawing reads the nodes that the step's playback left.
//
// Parameter numbers (a parameter track's m_builtinName) and their bits: bit n of the set and
// applied-once masks is parameter n. Main thread only.
#pragma once

#include <cstdint>

#include "render/Matrix.h"
#include "sequence/SequenceBase.h"

class CSequence;
class CSequenceBaseTrack;

enum EBuiltinTrack : int32_t {
  eBT_Gain = 5,
  eBT_Pitch = 6,
  eBT_Falloff = 7,
  eBT_Rotation = 8,
  eBT_BlendAdd = 9,
  eBT_BlendMultiply = 10,
  eBT_Mask = 12,
  eBT_Subject = 13,
  eBT_Position = 14,
  eBT_Scale = 15,
  eBT_Origin = 16,
  eBT_ImageSpeed = 17,
  eBT_ImageIndex = 18,
  eBT_FrameSize = 20,
  eBT_CharacterSpacing = 21,
  eBT_LineSpacing = 22,
  eBT_ParagraphSpacing = 23,
};

constexpr uint32_t ParamBit(int parameter) { return 1u << (parameter & 31); }

// Presence flags: what a script set (origins) or the evaluation found (image speed and index).
enum : uint8_t {
  kEvalHasXOrigin = 1,
  kEvalHasYOrigin = 2,
  kEvalHasImageSpeed = 4,
  kEvalHasImageIndex = 8,
};

struct TrackEval {
  qzMatrix matrix{};  // the local transform (MultiplyTrackMatrix)
  float lastHead = -1.0f;
  uint8_t presence = 0;
  uint32_t appliedOnce = 0;  // parameters an apply-once track has written
  uint32_t setMask = 0;      // parameters written in this evaluation (or by a script since)
  float x = 0.0f, y = 0.0f;
  float rotation = 0.0f;
  float scaleX = 1.0f, scaleY = 1.0f;
  float colourMultiply[4] = {1.0f, 1.0f, 1.0f, 1.0f};  // r, g, b, a
  float colourAdd[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float originX = 0.0f, originY = 0.0f;
  float gain = 1.0f, pitch = 1.0f, falloff = 0.0f;
  float imageIndex = 0.0f, imageSpeed = 1.0f;
  float animDistance = 0.0f;  // images advanced since the current keyframe began; -1 unknown
  // What playback found for the track's type.
  int32_t spriteIndex = 0;
  int32_t emitterIndex = 0;
  int32_t soundIndex = 0;
  int32_t instanceId = 0;
  CSequence* sequence = nullptr;
  int32_t sequenceId = 0;
  float frameSizeX = 0.0f, frameSizeY = 0.0f;
  float characterSpacing = 0.0f, lineSpacing = 0.0f, paragraphSpacing = 0.0f;
};

class TrackEvalNode : public CSequenceBaseClass {
 public:
  TrackEvalNode();
  explicit TrackEvalNode(TrackEvalNode* parent);
  bool Mark4GC(unsigned* bitmap, int bits) override;

  CSequenceBaseTrack* m_pTrack = nullptr;
  TrackEval m_eval;
  TrackEvalNode* m_pNext = nullptr;
  TrackEvalNode* m_pParent = nullptr;
  TrackEvalNode* m_pFirstChild = nullptr;
};

// m := m x (translate(-origin) x scale x rotateZ x translate(x, y)); the origin step only when an
// origin coordinate is not 0.
void MultiplyTrackMatrix(qzMatrix& m, float x, float y, float scaleX, float scaleY, float rotation, float originX,
                         float originY);

// Gives a node its script class and the shared prototype's properties (TrackEvalProperties.cpp).
void TrackEvalNode_SetupObject(TrackEvalNode* node, SharedPrototype* prototype);

// The node's local matrix from its own values: identity, then MultiplyTrackMatrix.
void RebuildNodeMatrix(TrackEval& eval);
