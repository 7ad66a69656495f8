// Per-step playback of the sequences placed on room layers (CSequenceManager::UpdateInstancesForRoom,
// SequenceManager.h): moving the heads, applying the play modes, evaluating the track trees into
// evaluation nodes (TrackEval.h) and driving what the tracks show: sprites, nested sequences,
// sounds and object instances. The wrap rule and the key ranges of a track are shared with the
// sprite animation of instances and layers, and with the room's drawing. Main thread only.
#pragma once

class CSequence;
class CSequenceBaseTrack;

// Applies the sequence's play mode to a moved head (0 once, 1 loop, 2 ping-pong). finished is
// set to whether a once-played head ran off its end; wrapped is only ever set, never cleared.
void HandleSequenceWrapping(CSequence* sequence, float& head, float& direction, bool& finished, bool& wrapped);

// Brings a position into a sequence's range by its play mode without touching its state: clamped
// (once), wrapped (loop) or reflected (ping-pong, direction set from the reflection).
float WrapSequencePosition(const CSequence* sequence, float pos, float& direction);

// The keyframe index ranges of a track that the head crossed between two steps (at most two;
// firsts[i] -1 marks a range absent); false for a null track or sequence, or no crossing.
bool GetTrackKeyRanges(float head, float lastHead, float direction, float speedScale, CSequenceBaseTrack* track,
                       CSequence* sequence, int* firsts, int* lasts);

// a mod b into [0, b); a itself when b <= 0.
float SequenceFwrap(float a, float b);
