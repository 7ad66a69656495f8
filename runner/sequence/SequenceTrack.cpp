// Sequence tracks; see SequenceTrack.h.
#include "sequence/SequenceTrack.h"

#include "core/GarbageCollector.h"
#include "core/MemoryManager.h"
#include "sequence/AnimCurve.h"
#include "sequence/KeyframeStore.h"
#include "sequence/SequenceManager.h"
#include "sequence/SequenceScriptProperties.h"

namespace {

// One shared prototype per track script class; SequenceClass_Setup gets its address, so every
// track of a class shares the same prototype and property table.
SharedPrototype g_trackPrototype;
SharedPrototype g_realTrackPrototype;
SharedPrototype g_colourTrackPrototype;
SharedPrototype g_clipMaskTrackPrototype;

// Installed as the tag map's release hook, so the map deletes each tag it releases; the track owns
// its tags.
void DeleteTag(int, TrackTagMap::Element* e) { delete e->v; }

}  // namespace

// Only these types get a keyframe store. Clip mask, mask, subject, group and none stay store-less,
// so getKeyframeStore returns null for them.
bool SequenceTrackTypeIsKeyed(int32_t type) {
  switch (type) {
    case eSTT_Graphic: case eSTT_Audio: case eSTT_Real: case eSTT_Color: case eSTT_Bool: case eSTT_String:
    case eSTT_Sequence: case eSTT_SpriteFrames: case eSTT_Instance: case eSTT_Text:
      return true;
    default:
      return false;
  }
}

// Real and colour tracks run their own SetupObject in their constructor; the other known types are
// built here and then given the base script class. Any other number, such as 12 or 0, yields null.
CSequenceBaseTrack* CreateSequenceTrack(int32_t type) {
  switch (type) {
    case eSTT_Real:
    case eSTT_Color:
      return new CSequenceParameterTrack(type);
    case eSTT_ClipMask:
      return new CSequenceClipMaskTrack();
    case eSTT_Graphic: case eSTT_Audio: case eSTT_Bool: case eSTT_String: case eSTT_Sequence: case eSTT_SpriteFrames:
    case eSTT_Instance: case eSTT_Text: case eSTT_ClipMask_Mask: case eSTT_ClipMask_Subject: case eSTT_Group: {
      auto* track = new CSequenceBaseTrack(type);
      track->SetupObject();
      return track;
    }
    default:
      return nullptr;
  }
}

// Entering the track in the map under its id is what lets other tracks' link tags find it.
// DeterminePotentialRoot is told of the new track-to-store reference, as with every reference
// added below.
CSequenceBaseTrack::CSequenceBaseTrack(int32_t type) : m_trackID(GetTrackID()), m_type(type) {
  m_kind = OBJECT_KIND_SEQUENCETRACK;
  g_SequenceManager.m_trackMap.Insert(m_trackID, this);
  if (SequenceTrackTypeIsKeyed(type)) {
    m_pKeyframeStore = new CKeyFrameStore(type);
    DeterminePotentialRoot(this, m_pKeyframeStore);
  }
}

// Only the curve array is freed here; the curves themselves go back to the curve manager in
// Unlink. The hook is set again before Clear so that every remaining tag is deleted.
CSequenceBaseTrack::~CSequenceBaseTrack() {
  MemoryManager::Free(m_ppCurves);
  if (m_pTags != nullptr) {
    m_pTags->m_pReleaseHook = DeleteTag;
    m_pTags->Clear();
    delete m_pTags;
  }
  SequenceStrFree(m_pName);
}

void CSequenceBaseTrack::SetupObject() {
  SequenceClass_Setup(this, &g_trackPrototype, "SequenceTrack", "SequenceTrackPrototype", eSeqClass_Track);
}

bool CSequenceBaseTrack::Mark4GC(unsigned* bitmap, int bits) {
  const bool marked = QZObjectBase::Mark4GC(bitmap, bits);
  if (!marked) return false;
  for (int32_t i = 0; i < m_numCurves; ++i)
    if (m_ppCurves[i] != nullptr) AddGCRefObj(m_ppCurves[i], false);
  if (m_pParent != nullptr) AddGCRefObj(m_pParent, false);
  for (CSequenceBaseTrack* t = m_pSubTracks; t != nullptr; t = t->m_pNext) AddGCRefObj(t, false);
  for (CSequenceBaseTrack* t = m_pNext; t != nullptr; t = t->m_pNext) AddGCRefObj(t, false);
  if (CKeyFrameStore* store = getKeyframes()) AddGCRefObj(store, false);
  if (CSequenceBaseTrack* linked = getLinkedTrack()) AddGCRefObj(linked, false);
  return true;
}

// The map entry is removed only while it still points at this track, so another track stored under
// the same id is left in place.
void CSequenceBaseTrack::Unlink() {
  for (int32_t i = 0; i < m_numCurves; ++i)
    if (m_ppCurves[i] != nullptr) g_AnimCurveManager.FreeCurve(m_ppCurves[i]);
  CSequenceBaseTrack** mapped = g_SequenceManager.m_trackMap.Find(m_trackID);
  if (mapped != nullptr && *mapped == this) g_SequenceManager.m_trackMap.Remove(m_trackID);
}

void CSequenceBaseTrack::PreFree() {
  Unlink();
  QZObjectBase::PreFree();
}

// Free and PreFree both unlink before handing on to their base class.
void CSequenceBaseTrack::Free(bool keepMap) {
  Unlink();
  CSequenceBaseClass::Free(keepMap);
}

// Prepends. Adding A and then B gives the list B, A. m_pLastSubTrack is set only by the first add
// and stays A.
void CSequenceBaseTrack::AddTrack(CSequenceBaseTrack* track) {
  if (track == nullptr) return;
  track->m_pParent = this;
  DeterminePotentialRoot(track, this);
  track->m_pNext = m_pSubTracks;
  if (m_pSubTracks != nullptr) {
    m_pSubTracks->m_pPrev = track;
    DeterminePotentialRoot(m_pSubTracks, track);
  }
  track->m_pPrev = nullptr;
  m_pSubTracks = track;
  if (m_pLastSubTrack == nullptr) m_pLastSubTrack = track;
  DeterminePotentialRoot(this, track);
  DeterminePotentialRoot(track, track->m_pNext);
}

// Capacity doubles when full: 0, 1, 2, 4, and so on. Curves are appended and never removed here.
void CSequenceBaseTrack::AddCurve(CAnimCurve* curve) {
  if (curve == nullptr) return;
  if (m_numCurves >= m_curveCapacity) {
    m_curveCapacity = m_curveCapacity > 0 ? m_curveCapacity * 2 : 1;
    m_ppCurves = static_cast<CAnimCurve**>(MemoryManager::ReAlloc(
        m_ppCurves, sizeof(CAnimCurve*) * static_cast<size_t>(m_curveCapacity), __FILE__, __LINE__, false));
  }
  m_ppCurves[m_numCurves++] = curve;
  DeterminePotentialRoot(this, curve);
}

// Linear scan in insertion order; null slots are skipped.
CAnimCurve* CSequenceBaseTrack::GetCurve(int id) const {
  for (int32_t i = 0; i < m_numCurves; ++i)
    if (m_ppCurves[i] != nullptr && m_ppCurves[i]->m_id == id) return m_ppCurves[i];
  return nullptr;
}

// The map is created on the first tag, with DeleteTag as its release hook.
void CSequenceBaseTrack::AddTag(TrackTag* tag) {
  if (tag == nullptr) return;
  if (m_pTags == nullptr) {
    m_pTags = new TrackTagMap();
    m_pTags->m_pReleaseHook = DeleteTag;
  }
  m_pTags->Insert(tag->m_kind, tag);
}

bool CSequenceBaseTrack::HasTag(int kind) const { return m_pTags != nullptr && m_pTags->Find(kind) != nullptr; }

void CSequenceBaseTrack::RemoveTag(int kind) {
  if (m_pTags != nullptr) m_pTags->Remove(kind);
}

// The pointer is resolved from the track map only once and then cached. If the id is not in the
// map, the result is null, and the lookup is tried again on the next call.
CSequenceBaseTrack* CSequenceBaseTrack::getLinkedTrack() {
  if (m_pTags == nullptr) return nullptr;
  TrackTag** found = m_pTags->Find(eTrackTag_Link);
  if (found == nullptr) return nullptr;
  auto* link = static_cast<TagLink*>(*found);
  if (link->m_pLinked != nullptr) return link->m_pLinked;
  CSequenceBaseTrack** target = g_SequenceManager.m_trackMap.Find(link->m_linkedId);
  if (target == nullptr) return nullptr;
  link->m_pLinked = *target;
  DeterminePotentialRoot(this, *target);
  return *target;
}

// Example: A links to B and B links to A, with 2 tracks in the map. After two hops the loop stops
// and A is returned.
CSequenceBaseTrack* CSequenceBaseTrack::getLastLinkedTrack() {
  // A chain longer than the number of tracks has a cycle: it is cut there.
  CSequenceBaseTrack* track = this;
  for (int32_t hops = g_SequenceManager.m_trackMap.m_numUsed; hops > 0; --hops) {
    CSequenceBaseTrack* linked = track->getLinkedTrack();
    if (linked == nullptr) break;
    track = linked;
  }
  return track;
}

// Null when the last track of the chain has no store, such as a group track.
CKeyFrameStore* CSequenceBaseTrack::getKeyframes() { return getLastLinkedTrack()->getKeyframeStore(); }

int CSequenceBaseTrack::getKeyframeCount() {
  CKeyFrameStore* store = getKeyframes();
  return store != nullptr ? store->getKeyframeCount() : 0;
}

// The old name is released before the copy is made.
void CSequenceBaseTrack::SetName(const char* name) {
  SequenceStrFree(m_pName);
  m_pName = SequenceStrDup(name);
}

// ---- Parameter and clip-mask tracks --------------------------------------------------------

CSequenceParameterTrack::CSequenceParameterTrack(int32_t type) : CSequenceBaseTrack(type) { SetupObject(); }

// Any type other than real gets the colour class.
void CSequenceParameterTrack::SetupObject() {
  if (m_type == eSTT_Real)
    SequenceClass_Setup(this, &g_realTrackPrototype, "SequenceRealTrack", "SequenceRealTrackPrototype", eSeqClass_ParameterTrack);
  else
    SequenceClass_Setup(this, &g_colourTrackPrototype, "SequenceColourTrack", "SequenceColourPrototype", eSeqClass_ParameterTrack);
}

// A track without a store is never dirty, and its change index is -1.
bool CSequenceParameterTrack::AreKeyframesDirty(int since) {
  return m_pKeyframeStore != nullptr && m_pKeyframeStore->IsDirty(since);
}

int CSequenceParameterTrack::GetKeyframeChangeIndex() const {
  return m_pKeyframeStore != nullptr ? m_pKeyframeStore->m_changeIndex : -1;
}

CSequenceClipMaskTrack::CSequenceClipMaskTrack() : CSequenceBaseTrack(eSTT_ClipMask) { SetupObject(); }

void CSequenceClipMaskTrack::SetupObject() {
  SequenceClass_Setup(this, &g_clipMaskTrackPrototype, "SequenceClipMaskTrack", "SequenceClipMaskTrackPrototype", eSeqClass_ClipMaskTrack);
}

// The mask and subject tracks are kept alive only when the track is not linked.
bool CSequenceClipMaskTrack::Mark4GC(unsigned* bitmap, int bits) {
  if (!CSequenceBaseTrack::Mark4GC(bitmap, bits)) return false;
  if (getLinkedTrack() == nullptr) {
    if (m_pMaskTrack != nullptr) AddGCRefObj(m_pMaskTrack, false);
    if (m_pSubjectTrack != nullptr) AddGCRefObj(m_pSubjectTrack, false);
  }
  return true;
}
