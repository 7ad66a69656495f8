// MIDI sound records of the older sound interface: the check every MIDI image passes before the
// synthesiser sees it, and records rendered through FluidSynth and a temporary file, heard through
// SDL's disk driver; the failures (bad or endless files, no sound font) make no record and say why.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "audio/ALut.h"
#include "audio/AudioDevice.h"
#include "audio/QZOpenAL.h"
#include "audio/SoundHardware.h"
#include "core/MemoryManager.h"
#include "core/Thread.h"
#include "platform/AudioPlatform.h"
#include "platform/MacSound.h"
#include "platform/MidiFile.h"
#include "platform/MidiImage.h"
#include "platform/MidiSynth.h"
#include "support/ConsoleCapture.h"
#include "support/DiskAudioCapture.h"
#include "support/Process.h"
#include "support/ScopedEnv.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes MidiChunk(const char* id, const Bytes& body) {
  Bytes out(id, id + 4);
  const uint32_t n = static_cast<uint32_t>(body.size());
  out.insert(out.end(), {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// A file of the given format and division holding the tracks' event bytes.
Bytes MidiOf(uint16_t format, uint16_t division, const std::vector<Bytes>& tracks) {
  const size_t count = tracks.size();
  Bytes out = MidiChunk("MThd", {0, uint8_t(format), 0, uint8_t(count), uint8_t(division >> 8), uint8_t(division)});
  for (const Bytes& t : tracks) {
    const Bytes chunk = MidiChunk("MTrk", t);
    out.insert(out.end(), chunk.begin(), chunk.end());
  }
  return out;
}

// One flute A (440 Hz) held for 96 ticks: half a second at the default tempo.
const Bytes kOneNote = {0x00, 0xC0, 0x49, 0x00, 0x90, 0x45, 0x64, 0x60, 0x80, 0x45, 0x40, 0x00, 0xFF, 0x2F, 0x00};

TEST(MidiFileCheck, AcceptsWholeFilesAndTimesThemByEveryTracksTempo) {
  MidiFileInfo info;
  const Bytes one = MidiOf(0, 96, {kOneNote});
  ASSERT_TRUE(MidiFile_Check(one.data(), one.size(), &info));
  EXPECT_DOUBLE_EQ(0.5, info.seconds);
  EXPECT_TRUE(info.notes);
  // Format 1: the tempo track halves the speed after 96 ticks; the note track ends at 288 ticks;
  // running status carries the note-on; a chunk of another id between tracks is skipped; a track
  // without an end-of-track event ends with its chunk.
  const Bytes tempo = {0x60, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40, 0x00, 0xFF, 0x2F, 0x00};
  const Bytes notes = {0x00, 0x90, 0x40, 0x64, 0x60, 0x43, 0x64, 0x81, 0x40, 0x80, 0x40, 0x00};
  Bytes two = MidiOf(1, 96, {tempo});
  const Bytes alien = MidiChunk("XYZW", {1, 2, 3});
  const Bytes track = MidiChunk("MTrk", notes);
  two[11] = 2;
  two.insert(two.end(), alien.begin(), alien.end());
  two.insert(two.end(), track.begin(), track.end());
  ASSERT_TRUE(MidiFile_Check(two.data(), two.size(), &info));
  EXPECT_DOUBLE_EQ(0.5 + 2.0, info.seconds);
  EXPECT_TRUE(info.notes);

  // Whether a file has a note to sound: a note-on of velocity 0 is a note-off.
  const struct {
    const char* what;
    Bytes file;
    bool notes;
  } sounding[] = {
      {"the most tracks the synthesiser loads", MidiOf(1, 96, std::vector<Bytes>(kMidiFileMaxTracks, kOneNote)), true},
      {"a note-on of velocity 0", MidiOf(0, 96, {{0x00, 0x90, 0x45, 0x00, 0x60, 0xFF, 0x2F, 0x00}}), false},
      {"only a tempo", MidiOf(0, 96, {tempo}), false},
      {"a note after a meta event, with its status", MidiOf(0, 96, {{0x00, 0xFF, 0x01, 0x01, 'a', 0x00, 0x91, 0x45, 0x01}}),
       true},
  };
  for (const auto& c : sounding) {
    info = MidiFileInfo();
    EXPECT_TRUE(MidiFile_Check(c.file.data(), c.file.size(), &info)) << c.what;
    EXPECT_EQ(c.notes, info.notes) << c.what;
  }
}

TEST(MidiFileCheck, RefusesEveryTruncationAndEachMalformedPart) {
  const Bytes one = MidiOf(0, 96, {kOneNote});
  for (size_t n = 0; n < one.size(); ++n) {
    const Bytes cut(one.begin(), one.begin() + static_cast<long>(n));  // exactly n bytes: ASan sees overreads
    EXPECT_FALSE(MidiFile_Check(cut.data(), cut.size(), nullptr)) << n;
  }
  auto with = [](const Bytes& events) { return MidiOf(0, 96, {events}); };
  Bytes longHeader = MidiOf(0, 96, {kOneNote});
  longHeader[7] = 7;
  const struct {
    const char* what;
    Bytes file;
  } cases[] = {
      {"header length 7", longHeader},
      {"format 2", MidiOf(2, 96, {kOneNote})},
      {"format 0 with two tracks", MidiOf(0, 96, {kOneNote, kOneNote})},
      {"no tracks", MidiOf(1, 96, {})},
      {"division 0", MidiOf(0, 0, {kOneNote})},
      {"SMPTE division", MidiOf(0, 0xE728, {kOneNote})},
      {"data byte without a status", with({0x00, 0x45, 0x64})},
      {"status byte as data", with({0x00, 0x90, 0x45, 0x90})},
      {"delta time of five bytes", with({0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 0x45, 0x64})},
      {"tempo of two bytes", with({0x00, 0xFF, 0x51, 0x02, 0x07, 0xA1})},
      {"tempo 0", with({0x00, 0xFF, 0x51, 0x03, 0x00, 0x00, 0x00})},
      {"time signature of three bytes", with({0x00, 0xFF, 0x58, 0x03, 4, 2, 24})},
      {"meta longer than its track", with({0x00, 0xFF, 0x01, 0x7F, 'a'})},
      {"system exclusive longer than its track", with({0x00, 0xF0, 0x05, 0x7E, 0xF7})},
      {"song position in a file", with({0x00, 0xF2, 0x00, 0x00})},
      {"more tracks than the synthesiser loads", MidiOf(1, 96, std::vector<Bytes>(kMidiFileMaxTracks + 1, kOneNote))},
      // A meta or system exclusive event ends running status, so what follows must have a status.
      {"running status after a meta", with({0x00, 0x90, 0x45, 0x64, 0x00, 0xFF, 0x01, 0x01, 'a', 0x60, 0x45, 0x00})},
      {"running status after a system exclusive", with({0x00, 0x90, 0x45, 0x64, 0x00, 0xF0, 0x01, 0xF7, 0x60, 0x45, 0x00})},
      {"a tempo 0 read as running status after a meta",
       with({0x00, 0x90, 0x45, 0x64, 0x00, 0xFF, 0x01, 0x01, 'a', 0x00, 0x51, 0x03, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x2F, 0x00})},
  };
  for (const auto& c : cases) EXPECT_FALSE(MidiFile_Check(c.file.data(), c.file.size(), nullptr)) << c.what;
  // A track chunk that claims more bytes than the file holds.
  Bytes past = one;
  past[21] = 0x10;
  EXPECT_FALSE(MidiFile_Check(past.data(), past.size(), nullptr));
}

std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    closedir(d);
  }
  return names;
}

class MidiSound : public ::testing::Test {
 protected:
  void SetUp() override {
    MemoryManager::Init();
    setenv("TMPDIR", m_temp.Path().c_str(), 1);
  }
  void TearDown() override {
    unsetenv("TMPDIR");
    unsetenv("QZ_SOUNDFONT");
  }
  static void Free(SMacSound* s) {
    alDeleteSources(SMacSound::kVoices, s->voices);
    alDeleteBuffers(1, &s->buffer);
    delete s;
  }
  TempDir m_temp;  // the system's temporary folder while a test runs
  TempDir m_dir;
};

TEST_F(MidiSound, ARecordsEightVoicesPlayTheRenderedNoteAndTheTemporaryFileIsGone) {
  // Names in use are passed over and left as they were.
  for (int i = 0; i < 32; ++i) {
    char name[40];
    std::snprintf(name, sizeof name, "zuvaTempDeleteMe_%06d.mid", i);
    std::ofstream(m_temp.File(name)) << "keep";
  }
  const std::string capture = m_dir.File("out.raw");
  ScopedEnv driver("SDL_AUDIODRIVER", "disk");
  ScopedEnv captureFile("SDL_DISKAUDIOFILE", capture);
  Platform_InstallAudioDevice();
  alGetError();  // an error another test left pending would refuse the device
  SoundHardware hardware;
  hardware.Init();

  const Bytes file = MidiOf(0, 96, {kOneNote});
  ConsoleCapture console;
  SMacSound* sound = Mac_InitWAV(file.data(), static_cast<int32_t>(file.size()));
  ASSERT_NE(nullptr, sound) << console.Text();
  EXPECT_EQ("", console.Text());
  EXPECT_EQ(32u, FilesIn(m_temp.Path()).size());
  for (const std::string& name : FilesIn(m_temp.Path())) EXPECT_EQ("keep", ReadTextFile(m_temp.File(name))) << name;

  // Half a second of note and its fading, not the seconds of silence the player goes on for.
  ALint frequency = 0, bytes = 0;
  alGetBufferi(sound->buffer, AL_FREQUENCY, &frequency);
  alGetBufferi(sound->buffer, AL_SIZE, &bytes);
  EXPECT_EQ(44100, frequency);
  EXPECT_GE(bytes / 4, 22050);
  EXPECT_LE(bytes / 4, 44100 * 3 / 2);
  // The mix is read from where the voices started: rendering took its time while the device ran.
  const long start = DiskCaptureSize(capture);
  for (int i = 0; i < SMacSound::kVoices; ++i) Mac_Play(sound, false);
  for (uint32_t voice : sound->voices) {
    ALint state = 0, buffer = 0;
    alGetSourcei(voice, AL_SOURCE_STATE, &state);
    alGetSourcei(voice, AL_BUFFER, &buffer);
    EXPECT_EQ(AL_PLAYING, state);
    EXPECT_EQ(static_cast<ALint>(sound->buffer), buffer);
  }
  for (int waited = 0; waited < 20000 && DiskCaptureSize(capture) < start + 48000 * 8 * 3 / 4; waited += 50)
    CThread::Sleep(50);
  Mac_Stop(sound);
  Free(sound);
  hardware.Quit();
  Audio_InstallDevice(nullptr);

  const std::vector<float> mono = DiskCaptureMono(capture, start);
  ASSERT_GT(mono.size(), 20000u);
  EXPECT_GT(DiskCaptureRms(mono), 0.02);
  const double best = DiskCaptureToneShare(mono, 440);
  EXPECT_GT(best, 0.2);
}

// A render is refused when it is silent though the file has notes: the check and the synthesiser's
// reader then disagree on the file. A file of rests alone renders its silence.
TEST_F(MidiSound, ARenderThatStaysSilentForAFileWithNotesIsRefused) {
  const Bytes most = MidiOf(1, 96, std::vector<Bytes>(kMidiFileMaxTracks, kOneNote));
  const Bytes rests = MidiOf(0, 96, {{0x60, 0xFF, 0x2F, 0x00}});
  // One track more than the player loads, written past the check: the player plays nothing of it.
  const Bytes tooMany = MidiOf(1, 96, std::vector<Bytes>(kMidiFileMaxTracks + 1, kOneNote));
  const std::string tooManyPath = m_dir.File("many.mid");
  std::ofstream(tooManyPath, std::ios::binary).write(reinterpret_cast<const char*>(tooMany.data()),
                                                     static_cast<std::streamsize>(tooMany.size()));
  const struct {
    const char* what;
    const Bytes* image;       // rendered through the check, or
    MidiFileInfo unchecked;   // tooManyPath rendered as a file with this said of it
    bool made;
    bool sounds;
  } cases[] = {
      {"the most tracks the player loads", &most, {}, true, true},
      {"rests alone", &rests, {}, true, false},
      {"more tracks than the player loads", nullptr, {0.5, true}, false, false},
  };
  for (const auto& c : cases) {
    ConsoleCapture console;
    MidiPcm pcm;
    const bool made = c.image != nullptr
                          ? MidiImage_Render(c.image->data(), static_cast<int64_t>(c.image->size()), 600, &pcm)
                          : MidiSynth_RenderFile(tooManyPath.c_str(), c.unchecked, &pcm);
    ASSERT_EQ(c.made, made) << c.what << ": " << console.Text();
    if (!made) {
      EXPECT_EQ(1, console.Count("MIDI sound: the synthesiser played " + tooManyPath + " as silence, though it has notes\n"))
          << console.Text();
      continue;
    }
    EXPECT_EQ("", console.Text()) << c.what;
    EXPECT_GT(pcm.frames, 0) << c.what;
    // Silence is the synthesiser's dither: a sample of one step at most.
    int peak = 0;
    for (int64_t i = 0; i < 2 * pcm.frames; ++i) peak = std::max(peak, std::abs(static_cast<int>(pcm.samples[i])));
    EXPECT_EQ(c.sounds, peak > 1) << c.what << ": peak " << peak;
    MemoryManager::Free(pcm.samples);
  }
}

TEST_F(MidiSound, BadEndlessOrUnsoundedFilesMakeNoRecordAndSayWhy) {
  int argc = 0;
  char* argv[1] = {nullptr};
  ASSERT_TRUE(alutInit(&argc, argv));
  const Bytes file = MidiOf(0, 96, {kOneNote});
  const std::string junk = m_dir.File("junk.sf2");
  std::ofstream(junk) << "RIFF but no sound font";
  const std::string broken = m_dir.File("broken.sf2");
  std::ofstream(broken) << std::string("RIFF\x04\0\0\0sfbk", 12);
  // Years of rest at the slowest tempo: refused before anything is rendered.
  const Bytes endless = MidiOf(0, 1, {{0x00, 0xFF, 0x51, 0x03, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0x2F, 0x00}});
  // 600005 ticks of a millisecond each: five milliseconds longer than a sound may play.
  const Bytes justOver = MidiOf(0, 1000, {{0x00, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40, 0xA4, 0xCF, 0x45, 0xFF, 0x2F, 0x00}});
  const struct {
    const char* what;
    Bytes image;
    std::string soundFont;
    std::string said;
  } cases[] = {
      {"truncated", Bytes(file.begin(), file.end() - 5), "", "not a MIDI file"},
      {"endless", endless, "", "longer than the 600 s"},
      {"just over the limit", justOver, "", "plays 600.005 s, longer than the 600 s a sound may"},
      {"more tracks than the synthesiser loads", MidiOf(1, 96, std::vector<Bytes>(kMidiFileMaxTracks + 1, kOneNote)), "",
       "not a MIDI file"},
      {"running status after a meta", MidiOf(0, 96, {{0x00, 0x90, 0x45, 0x64, 0x00, 0xFF, 0x01, 0x01, 'a', 0x60, 0x45, 0x00}}),
       "", "not a MIDI file"},
      {"no sound font", file, "/nonexistent/font.sf2", "no sound font at /nonexistent/font.sf2"},
      {"a folder for a sound font", file, m_dir.Path(), "no sound font at " + m_dir.Path()},
      {"not a sound font", file, junk, "no sound font at " + junk},
      {"a broken sound font", file, broken, "the sound font " + broken + " cannot be loaded"},
  };
  for (const auto& c : cases) {
    if (!c.soundFont.empty()) setenv("QZ_SOUNDFONT", c.soundFont.c_str(), 1);
    ConsoleCapture console;
    const Bytes image = c.image;  // exactly its size, so that ASan sees an overread
    EXPECT_EQ(nullptr, Mac_InitWAV(image.data(), static_cast<int32_t>(image.size()))) << c.what;
    EXPECT_EQ(1, console.Count("\n")) << c.what << ": " << console.Text();
    EXPECT_EQ(1, console.Count(c.said)) << c.what << ": " << console.Text();
    unsetenv("QZ_SOUNDFONT");
  }
  EXPECT_TRUE(FilesIn(m_temp.Path()).empty());
  alutExit();
}

}  // namespace
