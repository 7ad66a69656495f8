// Sequence tracks: the nodes of a sequence's track tree. A track has a type (the table below), an
// id (its key in the sequence manager's track map, which links resolve through), a name, the
// instance parameter it drives, tags (link, invisible, disabled), curves it owns, sub-tracks, and,
// for the keyed types, a keyframe store. A track linked to another shares that track's keyframes:
// every reader of keyframes follows the link chain (getKeyframes).
//
// One class serves the keyed and structural types (graphic, audio, bool, string, sequence, sprite
// frames, instance, text; group, mask, subject), CSequenceParameterTrack the real and colour
// tracks and CSequenceClipMaskTrack the clip masks. Tracks are collected objects; a track keeps its
// curves, parent, sub-tracks, later siblings, store and linked track alive. Main thread only.
#pragma once

#include <cstdint>

#include "core/HashMap.h"
#include "sequence/SequenceBase.h"

class CAnimCurve;
class CKeyFrameStore;
struct CachedCurvePoint;
struct TrackEval;

enum ESequenceTrackType : int32_t {
  eSTT_None = 0,
  eSTT_Graphic = 1,
  eSTT_Audio = 2,
  eSTT_Real = 3,
  eSTT_Color = 4,
  eSTT_Bool = 5,
  eSTT_String = 6,
  eSTT_Sequence = 7,
  eSTT_ClipMask = 8,
  eSTT_ClipMask_Mask = 9,
  eSTT_ClipMask_Subject = 10,
  eSTT_Group = 11,
  eSTT_SpriteFrames = 13,
  eSTT_Instance = 14,
  eSTT_Text = 17,
};

enum ETrackTagKind : int32_t { eTrackTag_Link = 0, eTrackTag_Invisible = 1, eTrackTag_Disable = 2 };

struct TrackTag {
  explicit TrackTag(int32_t kind) : m_kind(kind) {}
  virtual ~TrackTag() = default;
  int32_t m_kind;
};

class CSequenceBaseTrack;

struct TagLink : TrackTag {
  explicit TagLink(int32_t linkedId) : TrackTag(eTrackTag_Link), m_linkedId(linkedId) {}
  ~TagLink() override { m_pLinked = nullptr; }
  int32_t m_linkedId;
  CSequenceBaseTrack* m_pLinked = nullptr;  // cached at the first resolution
};

typedef CHashMap<int, TrackTag*, 3> TrackTagMap;

class CSequenceBaseTrack : public CSequenceBaseClass {
 public:
  // A track of the type (keyed types get their store), entered in the track map.
  explicit CSequenceBaseTrack(int32_t type);
  ~CSequenceBaseTrack() override;
  bool Mark4GC(unsigned* bitmap, int bits) override;
  void Free(bool keepMap) override;
  void PreFree() override;

  // Gives the track its script class.
  virtual void SetupObject();
  CKeyFrameStore** getKeyframeStoreRef() { return m_pKeyframeStore != nullptr ? &m_pKeyframeStore : nullptr; }
  CKeyFrameStore* getKeyframeStore() const { return m_pKeyframeStore; }

  // Puts track at the front of the sub-track list, as its parent.
  void AddTrack(CSequenceBaseTrack* track);
  void AddCurve(CAnimCurve* curve);
  // The first owned curve with that id, or null.
  CAnimCurve* GetCurve(int id) const;
  // Adds a tag (replacing one of its kind); the track owns it.
  void AddTag(TrackTag* tag);
  bool HasTag(int kind) const;
  void RemoveTag(int kind);
  // The track the link tag names (cached once found), or null.
  CSequenceBaseTrack* getLinkedTrack();
  // The last track of the link chain (this one when unlinked).
  CSequenceBaseTrack* getLastLinkedTrack();
  // The store at the end of the link chain (the chain is cut after as many hops as there are
  // tracks), and its keyframe count.
  CKeyFrameStore* getKeyframes();
  int getKeyframeCount();
  // Reads every parameter sub-track at head into eval (TrackEval.h); mask holds the parameters the
  // parent left for this track to write.
  void EvaluateTrack(float head, float length, TrackEval& eval, unsigned mask);
  bool visible() const { return !HasTag(eTrackTag_Invisible); }
  bool enabled() const { return !HasTag(eTrackTag_Disable); }
  // Add or remove the invisible (disable) tag.
  void setVisible(bool visible);
  void setEnabled(bool enabled);
  void SetName(const char* name);
  // The parameter the name drives ("position" 14, "image_angle" 8, ...; case ignored), 0 for
  // another name (SequenceScriptProperties.cpp).
  void AssignBuiltinTrackName();

  int32_t m_trackID;
  int32_t m_type;
  char* m_pName = nullptr;
  int32_t m_builtinName = 0;  // the instance parameter a parameter track drives
  int32_t m_traits = 0;
  uint8_t m_isCreationTrack = 0;  // applied once
  int32_t m_numCurves = 0;
  int32_t m_curveCapacity = 0;
  CAnimCurve** m_ppCurves = nullptr;
  CSequenceBaseTrack* m_pParent = nullptr;
  CSequenceBaseTrack* m_pSubTracks = nullptr;  // first sub-track
  CSequenceBaseTrack* m_pLastSubTrack = nullptr;
  TrackTagMap* m_pTags = nullptr;
  CSequenceBaseTrack* m_pNext = nullptr;
  CSequenceBaseTrack* m_pPrev = nullptr;
  CKeyFrameStore* m_pKeyframeStore = nullptr;

 private:
  // Takes the owned curves out of the curve manager and the track out of the track map.
  void Unlink();
};

// Real and colour tracks: a keyed track whose keyframes interpolate. Values are answered from a
// cache of sampled (frame, value) points, one row per channel, built from the keyframes and the
// curves they name and rebuilt when the keyframe store reports a change (ParameterTrack.cpp).
class CSequenceParameterTrack : public CSequenceBaseTrack {
 public:
  explicit CSequenceParameterTrack(int32_t type);
  ~CSequenceParameterTrack() override;
  void SetupObject() override;
  bool AreKeyframesDirty(int since);
  int GetKeyframeChangeIndex() const;

  // The value of a channel at head on the last track of the link chain: a float for a real track,
  // a packed colour (uint32) for a colour track. False, out untouched, when there is none.
  bool evaluate(int channel, float head, float length, void* out);
  bool getValue(int channel, float head, float length, void* out);
  // The cached value of one row at head; false when the row has no points.
  bool getCachedChannelVal(int channel, float head, float length, float* out);
  // Rebuilds one row from the keyframes (and their curves).
  void UpdateCachedPoints(int row, float length);
  // Appends a zeroed point to a row (growing the row arrays as needed).
  CachedCurvePoint* AllocNewCachedPoint(int row);
  // The integral of the channel's row over [start, end] (image speed to images advanced).
  bool calculateAnimDistance(int channel, float start, float end, float* out);

  int32_t m_interpolation = 0;
  int32_t m_numRows = 0;
  int32_t* m_pRowCounts = nullptr;     // -1: allocated, never built
  int32_t* m_pRowCapacities = nullptr;
  CachedCurvePoint** m_ppRows = nullptr;

 private:
  void GrowRows(int rows);
  void AppendPoint(int row, float frame, float value);
};

// The image index a sprite-frames track shows at a frame, -1 when no keyframe covers it.
float SpriteFramesTrack_GetValue(CSequenceBaseTrack* track, float frame);

class CSequenceClipMaskTrack : public CSequenceBaseTrack {
 public:
  CSequenceClipMaskTrack();
  bool Mark4GC(unsigned* bitmap, int bits) override;
  void SetupObject() override;
  CSequenceBaseTrack* m_pMaskTrack = nullptr;
  CSequenceBaseTrack* m_pSubjectTrack = nullptr;
};

// Whether the type has a keyframe store.
bool SequenceTrackTypeIsKeyed(int32_t type);
// A new track of a type number, or null for a number that names no track type.
CSequenceBaseTrack* CreateSequenceTrack(int32_t type);
