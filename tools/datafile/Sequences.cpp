// Writers of sequence and curve records; see Sequences.h.
#include "datafile/Sequences.h"

#include <cstring>

namespace datafile {

namespace {

void OptionalString(Writer& w, const std::optional<std::string>& text) {
  if (text)
    w.StringRef(*text);
  else
    w.NullRef();
}

void WriteChannels(Writer& w, const std::vector<CurveChannel>& channels) {
  w.I32(static_cast<int32_t>(channels.size()));
  for (const CurveChannel& c : channels) {
    w.StringRef(c.name);
    w.I32(c.type);
    w.I32(c.iterations);
    w.I32(static_cast<int32_t>(c.points.size()));
    for (const CurvePoint& p : c.points) {
      w.F32(p.x);
      w.F32(p.value);
      w.F32(p.inDX);
      w.F32(p.inDY);
      w.F32(p.outDX);
      w.F32(p.outDY);
    }
  }
}

// The leading zero word matches the one ACRV writes after the curve name; an embedded curve has no
// name reference.
void WriteEmbeddedCurve(Writer& w, const AnimCurve& curve) {
  w.I32(0);
  WriteChannels(w, curve.channels);
}

enum class Block { None, Word, Audio, Real, Colour, String, Text, Message, Moment };

// Unknown types give None, so their track writes no keyframe block; BlockOf never returns Message
// or Moment, which only WriteSequenceRecord passes.
Block BlockOf(const std::string& type) {
  if (type == "GraphicTrack" || type == "InstanceTrack" || type == "SequenceTrack" || type == "SpriteFramesTrack" ||
      type == "BoolTrack")
    return Block::Word;
  if (type == "AudioTrack") return Block::Audio;
  if (type == "RealTrack") return Block::Real;
  if (type == "ColourTrack") return Block::Colour;
  if (type == "StringTrack") return Block::String;
  if (type == "TextTrack") return Block::Text;
  return Block::None;
}

void WriteChannel(Writer& w, Block block, const SeqChannel& c) {
  w.I32(c.channel);
  switch (block) {
    case Block::Word: w.I32(c.value); break;
    case Block::Audio:
      w.I32(c.value);
      w.I32(c.emitter);
      w.I32(c.mode);
      break;
    case Block::Real:
    // Real tracks write a float and colour tracks write the packed colour word; both then write
    // the embedded-curve flag, the curve id and, only when the flag is 1, the curve itself.
    case Block::Colour:
      if (block == Block::Real)
        w.F32(c.real);
      else
        w.I32(c.value);
      w.I32(c.curve ? 1 : 0);
      w.I32(c.curveId);
      if (c.curve) WriteEmbeddedCurve(w, *c.curve);
      break;
    case Block::String: OptionalString(w, c.text); break;
    case Block::Text:
      OptionalString(w, c.text);
      w.I32(c.wrap);
      w.I32(c.alignment);
      w.I32(c.font);
      break;
    case Block::Message:
      w.I32(static_cast<int32_t>(c.messages.size()));
      for (const auto& m : c.messages) OptionalString(w, m);
      break;
    case Block::Moment:
      w.I32(c.momentCount);
      // A count of 0 or less writes only the count word, with no name reference.
      if (c.momentCount > 0) OptionalString(w, c.moment);
      break;
    case Block::None: break;
  }
}

void WriteKeyframes(Writer& w, Block block, const std::vector<SeqKeyframe>& keys) {
  w.I32(static_cast<int32_t>(keys.size()));
  for (const SeqKeyframe& k : keys) {
    w.F32(k.frame);
    w.F32(k.length);
    w.I32(k.stretch ? 1 : 0);
    w.I32(k.disabled ? 1 : 0);
    w.I32(static_cast<int32_t>(k.channels.size()));
    for (const SeqChannel& c : k.channels) WriteChannel(w, block, c);
  }
}

void WriteTrack(Writer& w, const SeqTrack& t) {
  // The stored type has no prefix; "RealTrack" is written as "KQRealTrack".
  w.StringRef("KQ" + t.type);
  OptionalString(w, t.name);
  w.I32(t.builtin);
  w.I32(t.traits);
  w.I32(t.applyOnce);
  w.I32(static_cast<int32_t>(t.tags.size()));
  w.I32(static_cast<int32_t>(t.resources.size()));
  w.I32(static_cast<int32_t>(t.subTracks.size()));
  // Tag kind 0 carries a linked track id: {0, 5} writes 0 then 5, while {2, 9} writes only 2.
  for (const auto& [kind, linked] : t.tags) {
    w.I32(kind);
    if (kind == 0) w.I32(linked);
  }
  for (const auto& r : t.resources) {
    // A missing resource writes only the "KQOther" name, with no record after it.
    if (!r) {
      w.StringRef("KQOther");
      continue;
    }
    w.StringRef("KQAnimCurve");
    WriteEmbeddedCurve(w, *r);
  }
  // Sub-tracks are written recursively and completely before this track's own keyframe block.
  for (const SeqTrack& sub : t.subTracks) WriteTrack(w, sub);
  const Block block = BlockOf(t.type);
  if (block == Block::None) return;
  // The block starts at the next multiple of 4 in the file.
  w.Align(4);
  // The interpolation word sits between the padding and the keyframe count, and only for real and
  // colour tracks.
  if (block == Block::Real || block == Block::Colour) w.I32(t.interpolation);
  WriteKeyframes(w, block, t.keyframes);
}

}  // namespace

void WriteSequenceRecord(Writer& w, const Sequence& s) {
  OptionalString(w, s.name);
  w.I32(s.playback);
  w.F32(s.speed);
  w.I32(s.speedType);
  w.F32(s.length);
  w.I32(s.xorigin);
  w.I32(s.yorigin);
  w.F32(s.volume);
  WriteKeyframes(w, Block::Message, s.messageKeys);
  w.I32(static_cast<int32_t>(s.tracks.size()));
  for (const SeqTrack& t : s.tracks) WriteTrack(w, t);
  w.I32(static_cast<int32_t>(s.events.size()));
  for (const auto& [index, name] : s.events) {
    w.I32(index);
    w.StringRef(name);
  }
  WriteKeyframes(w, Block::Moment, s.momentKeys);
}

void WriteSequences(Writer& w, const std::vector<std::optional<Sequence>>& sequences) {
  w.BeginChunk("SEQN");
  // The leading word is always 1.
  w.I32(1);
  w.U32(static_cast<uint32_t>(sequences.size()));
  std::vector<Label> records;
  for (const auto& s : sequences) {
    // A label is made for every slot, including empty ones, so that records[i] stays paired with
    // sequences[i] in the second loop.
    records.push_back(w.NewLabel());
    if (s)
      w.Ref(records.back());
    else
      w.NullRef();
  }
  for (size_t i = 0; i < sequences.size(); ++i) {
    if (!sequences[i]) continue;
    // The record is bound after aligning and then skipping misalign bytes, so misalign 2 starts it
    // at a multiple of 4 plus 2.
    w.Align(4);
    w.Zeros(static_cast<size_t>(sequences[i]->misalign));
    w.Bind(records[i]);
    WriteSequenceRecord(w, *sequences[i]);
  }
  // The chunk end is padded to a multiple of 4.
  w.Align(4);
  w.EndChunk();
}

void WriteAnimCurves(Writer& w, const std::vector<AnimCurve>& curves) {
  w.BeginChunk("ACRV");
  w.I32(1);
  // RefList writes the curve count and one reference per curve; each label is bound just before
  // its record.
  std::vector<Label> records = w.RefList(curves.size());
  for (size_t i = 0; i < curves.size(); ++i) {
    w.Bind(records[i]);
    w.StringRef(curves[i].name);
    // The zero word after the name is the same word an embedded curve writes first.
    w.I32(0);
    WriteChannels(w, curves[i].channels);
  }
  w.EndChunk();
}

}  // namespace datafile
