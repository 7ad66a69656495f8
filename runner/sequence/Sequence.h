// Sequences and their playing instances.
//
// A CSequence is the asset: timing, play mode, the top-level track list, the message and moment
// keyframe stores and the map from event numbers to script functions. A CSequenceInstance is one
// playback of a sequence on a room layer: its head, direction, speed, the object instances it
// spawned for its instance tracks and the audio emitters of its audio tracks, each keyed by the
// path through the track tree that reached the key (SeqStack.h). Both are collected objects that
// the sequence manager (SequenceManager.h) keeps as roots while they are registered. Main thread
// only.
#pragma once

#include <cstdint>

#include "core/HashMap.h"
#include "sequence/SeqStack.h"
#include "sequence/SequenceBase.h"

class CInstanceTrackKey;
class CKeyFrameStore;
class CSequenceBaseTrack;
class TrackEvalNode;

class CSequence : public CSequenceBaseClass {
 public:
  CSequence();
  ~CSequence() override;
  bool Mark4GC(unsigned* bitmap, int bits) override;

  // Puts the track at the front of the top-level list (no parent).
  void AddTrack(CSequenceBaseTrack* track);
  void SetName(const char* name);
  // The distinct object indices of the instance tracks, nested sequences and clip masks
  // included, in the order first met; a new array the caller frees with MemoryManager::Free
  // (null when count is 0).
  int* GetObjectIDs(int& count);

  int32_t m_id = 0;
  char* m_pName = nullptr;
  int32_t m_playback = 0;  // 0 once, 1 loop, 2 ping-pong
  float m_playbackSpeed = 30.0f;
  int32_t m_playbackSpeedType = 0;  // 0 frames per second, 1 frames per game frame
  float m_length = 0.0f;
  float m_xorigin = 0.0f;
  float m_yorigin = 0.0f;
  float m_volume = 1.0f;
  uint8_t m_fromDataFile = 0;
  CKeyFrameStore* m_pMessageEventKeyframes;
  CKeyFrameStore* m_pMomentEventKeyframes;
  CSequenceBaseTrack* m_pTracks = nullptr;  // first top-level track
  CSequenceBaseTrack* m_pLastTrack = nullptr;
  CHashMap<int, int, 7> m_eventToFunction;  // event index to script function id
};

// The script variables of the seven event numbers a sequence binds, and the message handler's.
extern const char* const g_SequenceEventNames[7];
extern const char* const g_SequenceBroadcastEventName;

struct CSeqTrackInstanceInfo {
  CInstanceTrackKey* m_pKey;
  int32_t m_overrideObject;  // -1: none
  int32_t m_instanceID;      // -1: none
  uint8_t m_owned;           // the sequence made the instance and destroys it
};

struct CSeqTrackAudioInfo {
  int32_t m_soundInstance;  // -1: none
  int32_t m_playDirection;  // +1 or -1
  int32_t m_emitterIndex;
};

class CSequenceInstance : public CSequenceBaseClass {
 public:
  CSequenceInstance();
  bool Mark4GC(unsigned* bitmap, int bits) override;
  // Stops and releases its sounds before it goes.
  void PreFree() override;

  void Play();
  void Pause();
  void SetInstanceInSequenceStatus(bool inSequence);
  // Creates or replaces the object instances of the instance tracks reachable from first; the
  // caller has pushed the sequence on g_SeqStack. objectFilter -1 is the normal pass, -3 or an
  // object index replaces; a replacement below 10000 is an object index, else an instance id.
  void SetupInstances(CSequenceBaseTrack* first, int objectFilter, int replacement, int layerId);
  void CleanUpInstances();
  void SetupAudioEmitters(CSequenceBaseTrack* first);
  void CleanupAudioEmitters();
  void StopAllSoundsAndKeepEmitters();
  void StopAllSounds();

  int32_t m_id = -1;
  TrackEvalNode* m_pEvalRoot = nullptr;  // first evaluation node of the top level
  int32_t m_sequenceIndex = -1;
  float m_headPosition = 0.0f;
  float m_lastHeadPosition = 0.0f;
  float m_headDirection = 1.0f;
  float m_speedScale = 1.0f;
  float m_volume = 1.0f;
  bool m_paused = false;
  bool m_finished = false;
  bool m_setUp = false;
  bool m_wrapped = false;
  int32_t m_cachedElementID = -1;
  CSeqSnapshotMap<CSeqTrackAudioInfo> m_audioMap;
  CSeqSnapshotMap<CSeqTrackInstanceInfo> m_instanceMap;

 private:
  // Creates an instance of the object for this sequence instance; its id or -1.
  int CreateInstance(int object, int layerId);
};
