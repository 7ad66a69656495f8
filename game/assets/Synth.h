// Sound synthesis for the game's audio: short looping tunes for the music and tones, sweeps and
// noise bursts for the effects, all from fixed parameters and a seeded generator of our own, so
// the samples are the same on every build. Float samples in -1..1: effects mono, tunes stereo with
// their instruments placed across the two channels.
#pragma once

#include <cstdint>
#include <vector>

namespace game_assets {

constexpr int kSampleRate = 22050;

enum class Wave { Sine, Square, Saw, Triangle, Noise };

// An effect: a tone (or noise) swept from startHz to endHz over its length, shaped by an attack
// and decay envelope, optionally stepped through an arpeggio and shaken by vibrato.
struct EffectDesc {
  Wave wave;
  float startHz, endHz;
  float seconds;
  float attack;                  // seconds
  float volume;                  // peak 0..1
  std::vector<float> arpeggio;   // frequency factors stepped through evenly; empty: none
  float vibratoHz = 0, vibratoDepth = 0;
};

// A tune: a seeded melody over a bass line, drums and a chord pad, bars long, repeated twice; when
// it loops its last bar leads back into its first.
struct TuneDesc {
  uint32_t seed;
  float bpm;
  int rootNote;                  // MIDI note number of the key's root
  bool minor;
  int bars;
  Wave lead;
  bool loops;                    // a looping track ends on the beat, one that plays once fades out
};

constexpr int kTuneChannels = 2;

std::vector<float> SynthEffect(const EffectDesc& desc);
// Interleaved left and right samples.
std::vector<float> SynthTune(const TuneDesc& desc);

}  // namespace game_assets
