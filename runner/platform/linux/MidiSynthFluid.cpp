// The General MIDI synthesiser over FluidSynth; see MidiSynth.h.
//
// FluidSynth is opened on the first render, not linked: most runs render no MIDI, and a linked
// library is loaded before every start. Each render makes its own synthesiser with the sound font
// loaded and a file player driven by the samples written (the player's "sample" timing, as
// FluidSynth's own fast rendering does), so nothing is left running between renders and no thread
// is started. FluidSynth's log is silenced: the runner says on its console why a render failed.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/Console.h"
#include "core/DynamicLibrary.h"
#include "core/MemoryManager.h"
#include "platform/MidiSynth.h"
#include "platform/linux/FluidSynthApi.h"

namespace {

constexpr int kMidiRate = 44100;
constexpr int kMidiBlockFrames = 1024;
constexpr double kMidiGraceSeconds = 2.5;
constexpr int16_t kMidiDitherLsb = 1;
constexpr const char* kDefaultSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

#define QZ_FLUIDSYNTH_ENTRIES(X)                                                                         \
  X(new_fluid_settings) X(delete_fluid_settings) X(fluid_settings_setstr) X(fluid_settings_setnum)       \
  X(fluid_settings_setint) X(new_fluid_synth) X(delete_fluid_synth) X(fluid_synth_sfload)                \
  X(fluid_synth_get_active_voice_count) X(fluid_synth_write_s16) X(new_fluid_player) X(delete_fluid_player) \
  X(fluid_player_add) X(fluid_player_play) X(fluid_player_get_status) X(fluid_set_log_function)

struct FluidSynth {
  QZ_FLUIDSYNTH_ENTRIES(QZ_DYNAMIC_LIBRARY_ENTRY)
};

// FluidSynth's entries, opened and bound once; null when it cannot be had.
const FluidSynth* OpenFluidSynth() {
  return DynamicLibrary_Open<FluidSynth>(
      kFluidSynthLibrary, [](DynamicLibrary& library, FluidSynth& entries) { QZ_FLUIDSYNTH_ENTRIES(QZ_DYNAMIC_LIBRARY_BIND) });
}

// The same, with FluidSynth's own log silenced the first time.
const FluidSynth* LoadFluidSynth() {
  static const FluidSynth* const opened = [] {
    const FluidSynth* fs = OpenFluidSynth();
    if (fs != nullptr)
      for (int level = 0; level < kFluidLogLevels; ++level) fs->fluid_set_log_function(level, nullptr, nullptr);
    return fs;
  }();
  return opened;
}

// The synthesiser and player of one render, deleted in the order FluidSynth needs.
struct FluidRender {
  explicit FluidRender(const FluidSynth* lib) : fs(lib) {}
  ~FluidRender() {
    if (player != nullptr) fs->delete_fluid_player(player);
    if (synth != nullptr) fs->delete_fluid_synth(synth);
    if (settings != nullptr) fs->delete_fluid_settings(settings);
  }
  FluidRender(const FluidRender&) = delete;
  FluidRender& operator=(const FluidRender&) = delete;

  bool Playing() const {
    const int status = fs->fluid_player_get_status(player);
    return status == kFluidPlayerPlaying || status == kFluidPlayerStopping;
  }

  const FluidSynth* fs;
  fluid_settings_t* settings = nullptr;
  fluid_synth_t* synth = nullptr;
  fluid_player_t* player = nullptr;
};

// A regular file that starts as a sound font does ("RIFF", a length, "sfbk"). Anything else would
// go on to FluidSynth's other loaders, which print on standard error of their own accord.
bool IsSoundFontFile(const char* path) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info;
  unsigned char head[12] = {};
  const bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && read(fd, head, sizeof head) == sizeof head &&
                  std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "sfbk", 4) == 0;
  close(fd);
  return ok;
}

}  // namespace

const char* MidiSynth_SoundFont() {
  const char* font = std::getenv("QZ_SOUNDFONT");
  return font != nullptr && font[0] != '\0' ? font : kDefaultSoundFont;
}

bool MidiSynth_RenderFile(const char* path, const MidiFileInfo& file, MidiPcm* out) {
  const char* font = MidiSynth_SoundFont();
  if (!IsSoundFontFile(font)) {
    dbg_csol->Output("MIDI sound: no sound font at %s\n", font);
    return false;
  }
  const FluidSynth* fs = LoadFluidSynth();
  if (fs == nullptr) {
    dbg_csol->Output("MIDI sound: the synthesiser (%s) cannot be opened\n", kFluidSynthLibrary);
    return false;
  }
  FluidRender render(fs);
  render.settings = fs->new_fluid_settings();
  if (render.settings != nullptr) {
    fs->fluid_settings_setnum(render.settings, "synth.sample-rate", kMidiRate);
    fs->fluid_settings_setstr(render.settings, "player.timing-source", "sample");
    fs->fluid_settings_setint(render.settings, "synth.lock-memory", 0);
    render.synth = fs->new_fluid_synth(render.settings);
  }
  if (render.synth == nullptr || fs->fluid_synth_sfload(render.synth, font, 1) < 0) {
    dbg_csol->Output("MIDI sound: the sound font %s cannot be loaded\n", font);
    return false;
  }
  render.player = fs->new_fluid_player(render.synth);
  if (render.player == nullptr || fs->fluid_player_add(render.player, path) != kFluidOk ||
      fs->fluid_player_play(render.player) != kFluidOk) {
    dbg_csol->Output("MIDI sound: the synthesiser cannot play %s\n", path);
    return false;
  }

  // FluidSynth's player goes on for two seconds after the file's last event so that notes can fade;
  // the render stops sooner, once the file has played and no voice sounds. Whole blocks; a player
  // that runs longer than the file and that grace is cut.
  const int64_t playFrames = static_cast<int64_t>(file.seconds * kMidiRate);
  const int64_t capacity =
      (static_cast<int64_t>((file.seconds + kMidiGraceSeconds) * kMidiRate) / kMidiBlockFrames + 1) * kMidiBlockFrames;
  auto* samples = static_cast<int16_t*>(
      MemoryManager::Alloc(static_cast<size_t>(capacity) * 2 * sizeof(int16_t), __FILE__, __LINE__, false));
  if (samples == nullptr) return false;
  int64_t frames = 0;
  while (frames < capacity && render.Playing()) {
    if (frames >= playFrames && fs->fluid_synth_get_active_voice_count(render.synth) == 0) break;
    int16_t* at = samples + 2 * frames;
    if (fs->fluid_synth_write_s16(render.synth, kMidiBlockFrames, at, 0, 2, at, 1, 2) != kFluidOk) break;
    frames += kMidiBlockFrames;
  }
  // A player that ended before the first block had nothing to play; one that played only silence for
  // a file with notes did not load what the check accepted. FluidSynth dithers its 16-bit output, so
  // its silence is samples of -1, 0 and 1.
  const bool silent =
      std::all_of(samples, samples + 2 * frames, [](int16_t s) { return s >= -kMidiDitherLsb && s <= kMidiDitherLsb; });
  if (frames == 0 || (file.notes && silent)) {
    MemoryManager::Free(samples);
    dbg_csol->Output(frames == 0 ? "MIDI sound: the synthesiser cannot play %s\n"
                                 : "MIDI sound: the synthesiser played %s as silence, though it has notes\n",
                     path);
    return false;
  }
  out->samples = samples;
  out->frames = frames;
  out->rate = kMidiRate;
  return true;
}
