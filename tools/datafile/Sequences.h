// The sequence chunk ("SEQN"), the animation-curve chunk ("ACRV") and the sequence record a sprite
// may carry. A sequence record holds its timing, message keyframes, a tree of track records with
// their keyframe blocks, event-function pairs and moment keyframes; curves hold channels of
// control points. Every keyframe block starts at a multiple of 4 in the file (padding written).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "datafile/DataFileWriter.h"

namespace datafile {

struct CurvePoint {
  float x = 0, value = 0;
  float inDX = 0, inDY = 0, outDX = 0, outDY = 0;
};

struct CurveChannel {
  std::string name;
  int32_t type = 0;  // 0 linear, 1 Catmull-Rom, 2 Bezier
  int32_t iterations = 16;
  std::vector<CurvePoint> points;
};

struct AnimCurve {
  std::string name;  // ignored for a curve embedded in a sequence
  std::vector<CurveChannel> channels;
};

// One channel record of a keyframe; which fields are written depends on the track's type.
struct SeqChannel {
  int32_t channel = 0;
  // graphic: sprite, instance: object, sequence: sequence id, sprite frames: image index, bool:
  // the value word, colour: the packed colour, audio: the sound.
  int32_t value = 0;
  float real = 0;                   // real tracks
  int32_t emitter = -1, mode = 0;   // audio tracks
  std::optional<std::string> text;  // string and text tracks (none: offset 0)
  int32_t wrap = 0, alignment = 0, font = -1;  // text tracks
  int32_t curveId = -1;              // real and colour tracks
  std::optional<AnimCurve> curve;    // real and colour tracks: an embedded curve
  std::vector<std::optional<std::string>> messages;  // message keys (none: offset 0)
  int32_t momentCount = 1;           // moment keys: the count word; one name follows when > 0
  std::optional<std::string> moment;
};

struct SeqKeyframe {
  float frame = 0, length = 1;
  bool stretch = false, disabled = false;
  std::vector<SeqChannel> channels;
};

struct SeqTrack {
  std::string type;  // "GraphicTrack", "RealTrack", ...; written with the two-character prefix
  std::optional<std::string> name;
  int32_t builtin = 0, traits = 0, applyOnce = 0;
  std::vector<std::pair<int32_t, int32_t>> tags;  // kind, and the linked track id for kind 0
  // Owned resources: a curve is written as "KQAnimCurve" with its record, none as another name.
  std::vector<std::optional<AnimCurve>> resources;
  std::vector<SeqTrack> subTracks;  // in record order
  int32_t interpolation = 0;        // real and colour tracks
  std::vector<SeqKeyframe> keyframes;
};

struct Sequence {
  std::optional<std::string> name;
  int32_t playback = 0;
  float speed = 30;
  int32_t speedType = 0;
  float length = 60;
  int32_t xorigin = 0, yorigin = 0;
  float volume = 1;
  std::vector<SeqKeyframe> messageKeys;  // channels carry messages
  std::vector<SeqTrack> tracks;          // in record order
  std::vector<std::pair<int32_t, std::string>> events;  // event index, function name
  std::vector<SeqKeyframe> momentKeys;   // channels carry moments
  int misalign = 0;  // bytes written before the record (it then starts off a multiple of 4)
};

// The record alone, at the current position.
void WriteSequenceRecord(Writer& w, const Sequence& s);
// "SEQN": a word, the count, one reference per slot (0 for none), the records.
void WriteSequences(Writer& w, const std::vector<std::optional<Sequence>>& sequences);
// "ACRV": a version word, the count, one reference per curve, the records.
void WriteAnimCurves(Writer& w, const std::vector<AnimCurve>& curves);

}  // namespace datafile
