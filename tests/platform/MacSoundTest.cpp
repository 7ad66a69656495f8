// The older sound interface's platform side: MP3 music found in the executable's folder or beside
// the data file, played through the mixer (read back from SDL's disk driver), rewound rather than
// reloaded, faded one step a tick; missing files; and the eight-voice sound records.
#include <gtest/gtest.h>
#include <lame/lame.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "audio/ALut.h"
#include "audio/Audio.h"
#include "audio/AudioDevice.h"
#include "audio/QZOpenAL.h"
#include "audio/SoundHardware.h"
#include "core/MemoryManager.h"
#include "core/Thread.h"
#include "platform/AudioPlatform.h"
#include "platform/MacSound.h"
#include "platform/Shell.h"
#include "run/CommandLine.h"
#include "support/ConsoleCapture.h"
#include "support/DiskAudioCapture.h"
#include "support/Process.h"
#include "support/ScopedEnv.h"

namespace {

constexpr int kRate = 44100;

// A stereo MP3 of a sine tone.
std::vector<unsigned char> EncodeTone(double hz, double seconds) {
  lame_t lame = lame_init();
  lame_set_num_channels(lame, 2);
  lame_set_in_samplerate(lame, kRate);
  lame_set_out_samplerate(lame, kRate);
  lame_set_brate(lame, 128);
  lame_set_quality(lame, 7);
  lame_init_params(lame);
  const int frames = static_cast<int>(seconds * kRate);
  std::vector<short> pcm(static_cast<size_t>(frames) * 2);
  for (int i = 0; i < frames; ++i)
    pcm[2 * i] = pcm[2 * i + 1] = static_cast<short>(12000 * std::sin(2 * M_PI * hz * i / kRate));
  std::vector<unsigned char> out(static_cast<size_t>(frames) * 2 + 7200);
  int n = lame_encode_buffer_interleaved(lame, pcm.data(), frames, out.data(), static_cast<int>(out.size()));
  n += lame_encode_flush(lame, out.data() + n, static_cast<int>(out.size()) - n);
  lame_close(lame);
  out.resize(static_cast<size_t>(n));
  return out;
}

void WriteFile(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<std::streamsize>(bytes.size()));
}

std::string FolderOf(const std::string& path) { return path.substr(0, path.rfind('/')); }

class MacSound : public ::testing::Test {
 protected:
  void SetUp() override {
    MemoryManager::Init();
    m_gameName = g_pGameName;
    m_game = m_dir.File("game.ios");
    g_pGameName = const_cast<char*>(m_game.c_str());
  }
  void TearDown() override {
    g_pGameName = m_gameName;
    for (const std::string& f : m_exeFiles) unlink(f.c_str());
  }
  // A file in the executable's folder, removed after the test.
  std::string ExeFile(const std::string& name) {
    m_exeFiles.push_back(FolderOf(GetExeName()) + "/" + name);
    return m_exeFiles.back();
  }
  TempDir m_dir;
  std::string m_game;
  char* m_gameName = nullptr;
  std::vector<std::string> m_exeFiles;
};

TEST_F(MacSound, MusicIsFoundInLowerCaseBesideTheExecutableElseTheDataFileAndIsHeard) {
  const std::string capture = m_dir.File("out.raw");
  ScopedEnv driver("SDL_AUDIODRIVER", "disk");
  ScopedEnv captureFile("SDL_DISKAUDIOFILE", capture);
  Platform_InstallAudioDevice();
  const std::string name = "QzTheme" + std::to_string(getpid());
  std::string lower = name;
  for (char& c : lower) c = static_cast<char>(std::tolower(c));
  WriteFile(m_dir.File(lower + ".mp3"), EncodeTone(440, 2.0));

  SoundHardware hardware;
  hardware.Init();
  ConsoleCapture console;
  hardware.PlayMP3((name + ".MP3").c_str(), true);
  EXPECT_EQ(m_dir.File(lower + ".mp3"), Mac_MP3FileName());
  EXPECT_TRUE(hardware.PlayingMP3());
  // The disk driver writes as fast as a sound card would play: wait for a second of output (a
  // loaded machine may give its thread little time).
  for (int waited = 0; waited < 20000 && DiskCaptureSize(capture) < 48000 * 8; waited += 50) CThread::Sleep(50);
  EXPECT_TRUE(hardware.PlayingMP3());
  hardware.StopMusic();
  EXPECT_FALSE(hardware.PlayingMP3());
  // The executable's folder comes first.
  WriteFile(ExeFile(lower + ".mp3"), EncodeTone(440, 0.5));
  hardware.PlayMP3((name + ".mp3").c_str(), false);
  EXPECT_EQ(m_exeFiles.back(), Mac_MP3FileName());
  hardware.StopMusic();
  EXPECT_EQ("", console.Text());
  hardware.Quit();
  Audio_InstallDevice(nullptr);

  const std::vector<float> mono = DiskCaptureMono(capture);
  ASSERT_GT(mono.size(), 20000u);
  EXPECT_GT(DiskCaptureRms(mono), 0.02);
  const double best = DiskCaptureToneShare(mono, 440);
  EXPECT_GT(best, 0.3);
}

TEST_F(MacSound, TheSameFileRewindsAMissingOneIsLoggedTwiceAndTriedAgain) {
  int argc = 0;
  char* argv[1] = {nullptr};
  ASSERT_TRUE(alutInit(&argc, argv));
  Mac_InitAudio();
  const std::string path = m_dir.File("loop.mp3");
  WriteFile(path, EncodeTone(300, 1.0));
  Mac_PlayMP3("LOOP.mp3", true);
  EXPECT_TRUE(Mac_PlayingMP3());
  // Gone from the disk, it still plays: the second play rewinds what was loaded.
  unlink(path.c_str());
  Mac_PlayMP3("loop.mp3", false);
  EXPECT_TRUE(Mac_PlayingMP3());
  EXPECT_EQ(path, Mac_MP3FileName());

  ConsoleCapture console;
  Mac_PlayMP3("absent.mp3", false);
  EXPECT_EQ(2, console.Count("MP3 error - "));
  EXPECT_FALSE(Mac_PlayingMP3());
  EXPECT_STREQ("", Mac_MP3FileName());
  WriteFile(m_dir.File("absent.mp3"), EncodeTone(300, 0.3));
  Mac_PlayMP3("absent.mp3", false);
  EXPECT_TRUE(Mac_PlayingMP3());
  // Bytes that are no MP3 play nothing.
  WriteFile(m_dir.File("noise.mp3"), std::vector<unsigned char>(5000, 0x5A));
  Mac_PlayMP3("noise.mp3", false);
  EXPECT_FALSE(Mac_PlayingMP3());
  EXPECT_EQ(4, console.Count("MP3 error - "));
  Mac_QuitAudio();
  alutExit();
}

TEST_F(MacSound, MidiNamesPlayTheirMp3AndAFadeReachesThePlayerOneStepATick) {
  SoundHardware hardware;
  hardware.Init();
  WriteFile(m_dir.File("theme.mp3"), EncodeTone(300, 1.0));
  hardware.PlayMIDI("theme.mid", true);
  EXPECT_EQ(m_dir.File("theme.mp3"), Mac_MP3FileName());
  EXPECT_TRUE(hardware.PlayingMP3());
  hardware.SetMasterVolume(0.5f);
  Mac_MP3_SetVolume(1.0f);
  g_MP3UpdateVolume = 1.0f;
  hardware.SetVolume(reinterpret_cast<void*>(1), 0.0f, 100);  // three frames at 30 a second
  for (const float expected : {2.0f / 3, 1.0f / 3, 0.0f, 0.0f}) {
    hardware.Tick();
    EXPECT_NEAR(expected, Mac_MP3Volume(), 1e-5);
    EXPECT_NEAR(expected * 0.5f, Mac_MP3Gain(), 1e-5);
  }
  hardware.StopMusic();
  EXPECT_FALSE(hardware.PlayingMP3());
  // The music's volume outlives the hardware's quit: the next music played must be heard.
  Mac_MP3_SetVolume(1.0f);
  g_MP3UpdateVolume = 1.0f;
  hardware.SetMasterVolume(1.0f);
  hardware.Quit();
}

// A short 16-bit mono WAV image.
std::vector<unsigned char> Wav() {
  std::vector<unsigned char> w;
  auto u32 = [&w](uint32_t v) {
    for (int i = 0; i < 4; ++i) w.push_back(static_cast<unsigned char>(v >> (8 * i)));
  };
  auto u16 = [&w](uint16_t v) {
    w.push_back(static_cast<unsigned char>(v));
    w.push_back(static_cast<unsigned char>(v >> 8));
  };
  const uint32_t samples = 22050;
  w.insert(w.end(), {'R', 'I', 'F', 'F'});
  u32(36 + samples * 2);
  w.insert(w.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  u32(16), u16(1), u16(1), u32(kRate), u32(kRate * 2), u16(2), u16(16);
  w.insert(w.end(), {'d', 'a', 't', 'a'});
  u32(samples * 2);
  for (uint32_t i = 0; i < samples; ++i) u16(static_cast<uint16_t>(static_cast<int16_t>(8000 * std::sin(i * 0.05))));
  return w;
}

TEST(MacSoundRecords, NinePlaysRotateThroughEightVoicesAndVolumesAreCappedAbove) {
  MemoryManager::Init();
  int argc = 0;
  char* argv[1] = {nullptr};
  ASSERT_TRUE(alutInit(&argc, argv));
  const std::vector<unsigned char> wav = Wav();
  SMacSound* sound = Mac_InitWAV(wav.data(), static_cast<int32_t>(wav.size()));
  ASSERT_NE(nullptr, sound);
  SMacSound* second = Mac_InitWAV(wav.data(), static_cast<int32_t>(wav.size()));
  ASSERT_NE(nullptr, second);
  EXPECT_EQ(sound->id + 1, second->id);
  auto playing = [](ALuint voice) {
    ALint state = 0;
    alGetSourcei(voice, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
  };
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(i % 8, sound->nextVoice);
    Mac_Play(sound, false);
    EXPECT_TRUE(playing(sound->voices[i % 8])) << i;
  }
  EXPECT_EQ(1, sound->nextVoice);
  EXPECT_TRUE(Mac_Playing(sound));
  Mac_WAV_SetVolume(sound, 2.0f);
  EXPECT_EQ(1.0f, sound->volume);
  EXPECT_EQ(0, sound->nextVoice);
  Mac_WAV_SetVolume(sound, -0.5f);
  EXPECT_EQ(-0.5f, sound->volume);
  Mac_Play(sound, true);
  // Only volumes above 1 are capped: the mixer refuses the negative gain. The error it leaves
  // pending is taken here, or the next output device opened would read it as its own failure.
  EXPECT_EQ(AL_INVALID_VALUE, alGetError());
  Mac_Stop(sound);
  for (uint32_t voice : sound->voices) EXPECT_FALSE(playing(voice));
  EXPECT_EQ(0, sound->nextVoice);
  EXPECT_FALSE(Mac_Playing(sound));
  const unsigned char midi[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96};
  EXPECT_EQ(nullptr, Mac_InitWAV(midi, sizeof midi));
  EXPECT_EQ(nullptr, Mac_InitWAV("RIFF", 4));
  for (SMacSound* s : {sound, second}) {
    alDeleteSources(SMacSound::kVoices, s->voices);
    alDeleteBuffers(1, &s->buffer);
    delete s;
  }
  alutExit();
}

}  // namespace
