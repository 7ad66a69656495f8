// Sound synthesis; see Synth.h.
#include "Synth.h"

#include <algorithm>
#include <cmath>

namespace game_assets {

namespace {

constexpr double kTau = 6.283185307179586;

// A small generator of our own (xorshift32): the same numbers on every machine and library.
class Random {
 public:
  explicit Random(uint32_t seed) : state_(seed ? seed : 0x9E3779B9u) {}
  uint32_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  int Below(int n) { return static_cast<int>(Next() % static_cast<uint32_t>(n)); }
  float Unit() { return static_cast<float>(Next() >> 8) / 16777216.0f * 2.0f - 1.0f; }

 private:
  uint32_t state_;
};

float Oscillator(Wave wave, double phase, Random& noise) {
  double p = phase - std::floor(phase);
  switch (wave) {
    case Wave::Sine: return static_cast<float>(std::sin(kTau * p));
    case Wave::Square: return p < 0.5 ? 0.6f : -0.6f;
    case Wave::Saw: return static_cast<float>(2.0 * p - 1.0) * 0.6f;
    case Wave::Triangle: return static_cast<float>(p < 0.5 ? 4.0 * p - 1.0 : 3.0 - 4.0 * p);
    case Wave::Noise: return noise.Unit() * 0.7f;
  }
  return 0.0f;
}

double NoteHz(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

// Where an instrument stands between the channels: -1 left, 0 centre (the bass and the kick), 1
// right.
constexpr float kLeadPan = -0.35f, kPadPan = 0.3f, kHatPan = 0.5f, kSnarePan = -0.15f;

// Adds one note into the interleaved stereo buffer at frame start: an oscillator with a short
// attack and an exponential decay, placed by pan with equal power across the channels.
void AddNote(std::vector<float>& out, size_t start, size_t length, double hz, Wave wave, float volume, float decay,
             Random& noise, float pan = 0.0f) {
  const double angle = (pan + 1.0) * kTau / 8.0;
  const float left = static_cast<float>(std::cos(angle) * std::sqrt(2.0));
  const float right = static_cast<float>(std::sin(angle) * std::sqrt(2.0));
  const size_t frames = out.size() / kTuneChannels;
  double phase = 0.0;
  size_t attack = kSampleRate / 200;
  for (size_t i = 0; i < length && start + i < frames; ++i) {
    float env = i < attack ? static_cast<float>(i) / attack : std::exp(-decay * static_cast<float>(i) / kSampleRate);
    size_t release = length - i;
    if (release < attack) env *= static_cast<float>(release) / attack;
    const float sample = Oscillator(wave, phase, noise) * env * volume;
    out[(start + i) * kTuneChannels] += sample * left;
    out[(start + i) * kTuneChannels + 1] += sample * right;
    phase += hz / kSampleRate;
  }
}

void Normalise(std::vector<float>& samples, float peak) {
  float max = 0.0f;
  for (float s : samples) max = std::max(max, std::fabs(s));
  if (max <= 0.0f) return;
  float k = peak / max;
  for (float& s : samples) s *= k;
}

}  // namespace

std::vector<float> SynthEffect(const EffectDesc& desc) {
  size_t n = static_cast<size_t>(desc.seconds * kSampleRate);
  std::vector<float> out(n);
  Random noise(0xC0FFEEu ^ static_cast<uint32_t>(desc.startHz * 16));
  double phase = 0.0;
  size_t attack = std::max<size_t>(1, static_cast<size_t>(desc.attack * kSampleRate));
  for (size_t i = 0; i < n; ++i) {
    float t = static_cast<float>(i) / static_cast<float>(n);
    double hz = desc.startHz * std::pow(desc.endHz / desc.startHz, t);
    if (!desc.arpeggio.empty()) hz *= desc.arpeggio[std::min(desc.arpeggio.size() - 1, static_cast<size_t>(t * desc.arpeggio.size()))];
    if (desc.vibratoDepth > 0)
      hz *= 1.0 + desc.vibratoDepth * std::sin(kTau * desc.vibratoHz * static_cast<double>(i) / kSampleRate);
    float env = i < attack ? static_cast<float>(i) / attack : 1.0f - (t - static_cast<float>(attack) / n);
    env = std::max(0.0f, env);
    out[i] = Oscillator(desc.wave, phase, noise) * env * env * desc.volume;
    phase += hz / kSampleRate;
  }
  return out;
}

std::vector<float> SynthTune(const TuneDesc& desc) {
  Random rng(desc.seed);
  const int major[] = {0, 2, 4, 5, 7, 9, 11};
  const int minor[] = {0, 2, 3, 5, 7, 8, 10};
  const int* scale = desc.minor ? minor : major;
  const size_t beat = static_cast<size_t>(60.0 / desc.bpm * kSampleRate);
  const size_t eighth = beat / 2;
  const int beatsPerBar = 4;
  const int repeats = 2;
  const size_t barLength = beat * beatsPerBar;
  size_t total = barLength * desc.bars * repeats;
  if (!desc.loops) total += barLength;  // room for the last notes to ring out
  std::vector<float> out(total * kTuneChannels);

  // Chord roots by bar (scale degrees), and a melody of eighth notes on the chord's scale.
  const int progressions[4][4] = {{0, 5, 3, 4}, {0, 3, 4, 0}, {5, 3, 0, 4}, {0, 4, 5, 3}};
  const int* progression = progressions[rng.Below(4)];
  std::vector<int> melody(static_cast<size_t>(desc.bars) * beatsPerBar * 2);
  int degree = 0;
  for (size_t i = 0; i < melody.size(); ++i) {
    if (rng.Below(5) == 0) {
      melody[i] = -1000;  // rest
      continue;
    }
    degree = std::clamp(degree + rng.Below(5) - 2, -2, 9);
    melody[i] = degree;
  }
  auto noteOf = [&](int deg, int octave) {
    int d = ((deg % 7) + 7) % 7;
    int o = (deg - d) / 7;
    return desc.rootNote + 12 * (octave + o) + scale[d];
  };

  for (int r = 0; r < repeats; ++r) {
    for (int bar = 0; bar < desc.bars; ++bar) {
      size_t barStart = (static_cast<size_t>(r) * desc.bars + bar) * barLength;
      int chord = progression[bar % 4];
      // Pad: the chord's triad held through the bar.
      for (int k : {0, 2, 4})
        AddNote(out, barStart, barLength, NoteHz(noteOf(chord + k, 0)), Wave::Triangle, 0.06f, 0.4f, rng, kPadPan);
      for (int b = 0; b < beatsPerBar; ++b) {
        size_t at = barStart + b * beat;
        // Bass on every beat, the chord's root an octave below.
        AddNote(out, at, beat - beat / 8, NoteHz(noteOf(chord, -1)), Wave::Triangle, 0.35f, 3.0f, rng);
        // Kick on 1 and 3, snare on 2 and 4, hats on the eighths.
        if (b % 2 == 0) AddNote(out, at, beat / 3, 55.0, Wave::Sine, 0.5f, 12.0f, rng);
        else AddNote(out, at, beat / 4, 200.0, Wave::Noise, 0.25f, 18.0f, rng, kSnarePan);
        for (int h = 0; h < 2; ++h)
          AddNote(out, at + h * eighth, eighth / 4, 8000.0, Wave::Noise, 0.06f, 40.0f, rng, kHatPan);
        for (int e = 0; e < 2; ++e) {
          int m = melody[(bar * beatsPerBar + b) * 2 + e];
          if (m > -100)
            AddNote(out, at + e * eighth, eighth, NoteHz(noteOf(m, 1)), desc.lead, 0.22f, 4.0f, rng, kLeadPan);
        }
      }
    }
  }
  if (!desc.loops) {
    // A closing chord, then silence.
    size_t at = barLength * desc.bars * repeats;
    for (int k : {0, 2, 4}) AddNote(out, at, barLength, NoteHz(noteOf(k, 0)), desc.lead, 0.15f, 2.5f, rng, kLeadPan);
  }
  Normalise(out, 0.8f);
  return out;
}

}  // namespace game_assets
