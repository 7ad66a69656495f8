// The game's sounds: eleven music tracks in audio group 1 (streamed while they play) and
// twenty-seven effects in audio group 2 (decoded when the group loads), synthesised and encoded as
// Ogg Vorbis at build time. Tracks the game starts looping end on the beat so the loop is seamless;
// those it plays once (splash, intro, game over) end on a closing chord. The intro runs 8 bars twice
// at 96 beats a minute (40 seconds), longer than the opening cutscene it plays under.
#include <iterator>
#include <stdexcept>
#include <variant>

#include "AudioAssets.h"
#include "OggEncode.h"
#include "Recipe.h"
#include "Synth.h"

namespace game_assets {

namespace {

using W = Wave;

struct SoundDesc {
  const char* name;
  std::variant<TuneDesc, EffectDesc> synth;
};

// MIDI roots: 57 A3, 60 C4, 62 D4, 64 E4, 65 F4, 67 G4.
const SoundDesc kSounds[] = {
    {"sndBack", EffectDesc{W::Square, 660, 330, 0.12f, 0.005f, 0.5f, {}}},
    {"sndEmergencyShot", EffectDesc{W::Saw, 1400, 300, 0.18f, 0.002f, 0.6f, {}}},
    {"musHub", TuneDesc{0x1001, 112, 60, false, 4, W::Square, true}},
    {"sndDeath", EffectDesc{W::Square, 500, 60, 0.9f, 0.01f, 0.7f, {}, 7, 0.06f}},
    {"sndSwords", EffectDesc{W::Noise, 3000, 1200, 0.25f, 0.01f, 0.5f, {}}},
    {"musLevelB", TuneDesc{0x2002, 138, 62, true, 4, W::Saw, true}},
    {"sndCoin", EffectDesc{W::Square, 988, 988, 0.22f, 0.002f, 0.5f, {1.0f, 1.335f}}},
    {"sndLaser", EffectDesc{W::Saw, 1800, 900, 0.35f, 0.005f, 0.5f, {}, 30, 0.05f}},
    {"musLevelC", TuneDesc{0x3003, 144, 57, true, 4, W::Square, true}},
    {"sndKnockOut", EffectDesc{W::Noise, 900, 120, 0.3f, 0.002f, 0.7f, {}}},
    {"sndTornado", EffectDesc{W::Noise, 400, 1600, 0.6f, 0.05f, 0.5f, {}, 9, 0.2f}},
    {"musLevelA", TuneDesc{0x4004, 132, 64, true, 4, W::Square, true}},
    {"sndVoidHole", EffectDesc{W::Sine, 300, 40, 0.8f, 0.05f, 0.7f, {}, 5, 0.1f}},
    {"sndFireball", EffectDesc{W::Noise, 200, 900, 0.35f, 0.01f, 0.6f, {}}},
    {"sndTeleport", EffectDesc{W::Sine, 300, 2400, 0.4f, 0.01f, 0.5f, {1.0f, 1.25f, 1.5f, 2.0f}}},
    {"sndHurt", EffectDesc{W::Square, 220, 110, 0.25f, 0.002f, 0.7f, {}, 25, 0.08f}},
    {"sndCursor", EffectDesc{W::Square, 880, 880, 0.06f, 0.002f, 0.4f, {}}},
    {"musTitle", TuneDesc{0x5005, 120, 62, false, 4, W::Triangle, true}},
    {"sndPowerUp", EffectDesc{W::Square, 440, 880, 0.45f, 0.005f, 0.5f, {1.0f, 1.26f, 1.5f, 2.0f}}},
    {"sndEnemyHit", EffectDesc{W::Square, 180, 90, 0.15f, 0.002f, 0.6f, {}}},
    {"sndFirewalk", EffectDesc{W::Noise, 600, 300, 0.4f, 0.02f, 0.5f, {}, 12, 0.2f}},
    {"musLevelD", TuneDesc{0x6006, 150, 65, false, 4, W::Saw, true}},
    {"sndExplosion", EffectDesc{W::Noise, 700, 60, 0.7f, 0.002f, 0.8f, {}}},
    {"sndPulse", EffectDesc{W::Sine, 120, 480, 0.6f, 0.01f, 0.7f, {}, 16, 0.1f}},
    {"musIntro", TuneDesc{0x7007, 96, 57, true, 8, W::Triangle, false}},
    {"sndEnemyShot", EffectDesc{W::Square, 900, 500, 0.12f, 0.002f, 0.4f, {}}},
    {"sndRefused", EffectDesc{W::Square, 150, 150, 0.2f, 0.002f, 0.5f, {1.0f, 0.94f}}},
    {"sndShield", EffectDesc{W::Triangle, 400, 800, 0.5f, 0.02f, 0.6f, {}, 20, 0.05f}},
    {"sndStar", EffectDesc{W::Triangle, 1320, 1760, 0.16f, 0.002f, 0.5f, {1.0f, 1.5f}}},
    {"musLevelAlt", TuneDesc{0x8008, 126, 67, false, 4, W::Square, true}},
    {"sndTeleportArrive", EffectDesc{W::Sine, 2400, 300, 0.4f, 0.01f, 0.5f, {2.0f, 1.5f, 1.25f, 1.0f}}},
    {"musSplash", TuneDesc{0x9009, 100, 60, false, 2, W::Triangle, false}},
    {"sndAccept", EffectDesc{W::Square, 660, 660, 0.16f, 0.002f, 0.5f, {1.0f, 1.5f}}},
    {"sndKnockedOut", EffectDesc{W::Saw, 400, 80, 1.0f, 0.01f, 0.7f, {1.0f, 0.84f, 0.71f, 0.5f}}},
    {"musLevelE", TuneDesc{0xA00A, 140, 64, false, 4, W::Square, true}},
    {"musGameOver", TuneDesc{0xB00B, 84, 57, true, 2, W::Triangle, false}},
    {"sndMagnet", EffectDesc{W::Sine, 200, 260, 0.5f, 0.05f, 0.5f, {}, 8, 0.15f}},
    {"sndSelfDestruct", EffectDesc{W::Noise, 1200, 80, 0.6f, 0.002f, 0.8f, {}, 14, 0.3f}},
};

// Music and effects quality: small files that still sound clean at this sample rate.
constexpr float kMusicQuality = 0.1f;
constexpr float kEffectQuality = 0.2f;

}  // namespace

AudioAssets BuildAudio() {
  static_assert(std::size(kSounds) == 38);
  AudioAssets audio;
  audio.groups = {"audiogroup_default", "audiogroup_music", "audiogroup_sfx"};
  audio.blobs.resize(audio.groups.size());
  const std::vector<std::string>& names = SoundNames();
  for (size_t i = 0; i < std::size(kSounds); ++i) {
    const SoundDesc& desc = kSounds[i];
    if (names[i] != desc.name) throw std::logic_error(std::string("sound table out of order at ") + desc.name);
    datafile::SoundEntry e;
    e.name = desc.name;
    if (const TuneDesc* tune = std::get_if<TuneDesc>(&desc.synth)) {
      e.kind = datafile::kSoundOggStreamed;
      e.group = kMusicGroup;
      audio.blobs[kMusicGroup].push_back(EncodeOgg(SynthTune(*tune), kTuneChannels, kSampleRate, kMusicQuality));
    } else {
      e.kind = datafile::kSoundOggDecoded;
      e.group = kEffectGroup;
      audio.blobs[kEffectGroup].push_back(
          EncodeOgg(SynthEffect(std::get<EffectDesc>(desc.synth)), 1, kSampleRate, kEffectQuality));
    }
    e.audioIndex = static_cast<int32_t>(audio.blobs[e.group].size() - 1);
    e.fileName = std::string(desc.name) + ".ogg";
    audio.sounds.push_back(std::move(e));
  }
  return audio;
}

}  // namespace game_assets
