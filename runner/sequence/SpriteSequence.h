// Sprites whose frames come from a sequence of their own: the sequence's sprite-frames track maps
// a position of the sequence to an image. Instances and layer sprite elements advance such a
// position instead of a plain image index, and these helpers convert between the two. Main thread
// only.
#pragma once

class CSequence;
class CSequenceBaseTrack;

// The sequence's first track when it is a sprite-frames track with keyframes, else null.
CSequenceBaseTrack* SpriteSequence_FramesTrack(CSequence* sequence);
// The image of the frame keyframe covering pos, -1 when none covers it.
float SpriteSequence_KeyImageAt(CSequence* sequence, float pos);
// For an image index, the sequence position that shows it (the fraction within the frame kept);
// index is wrapped into [0, frame keys). False, with both untouched, without a frames track.
bool SpriteSequence_PositionOfIndex(CSequence* sequence, float& index, float& position);
// The position that shows image index x of a sprite with imageCount images, counting whole cycles
// of the sequence; x itself without a frames track.
float ConvertImageIndexToSequencePos(CSequence* sequence, float x, int imageCount);
