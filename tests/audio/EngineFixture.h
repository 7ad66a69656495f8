// The sound engine started in process on the silent null device, over sound chunks written by
// tools/datafile (group files in a temporary folder that is the bundle and save area and the
// working directory), and helpers to read the asynchronous events it queues.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "AudioTestUtil.h"
#include "audio/Audio.h"
#include "audio/AudioDevice.h"
#include "audio/AudioEmitter.h"
#include "audio/AudioGain.h"
#include "audio/AudioGroup.h"
#include "audio/AudioNoise.h"
#include "audio/AudioSound.h"
#include "audio/AudioTick.h"
#include "core/RValue.h"
#include "core/Thread.h"
#include "core/Timing.h"
#include "data/AsyncRequest.h"
#include "data/DS_Helpers.h"
#include "data/DS_Map.h"
#include "data/LoadSave.h"
#include "datafile/DataFileWriter.h"
#include "datafile/Sounds.h"
#include "support/ConsoleCapture.h"
#include "support/Process.h"

namespace engine_test {

using datafile::SoundEntry;

// The temporary folder that is the bundle (and save) area while a test runs.
inline std::string g_folder;

// The subtype and map of the last queued asynchronous event (subtype 0 when none).
inline std::pair<int, int> LastEvent() {
  HTTP_REQ_CONTEXT* last = g_pHttpHead;
  while (last != nullptr && last->m_pNext != nullptr) last = last->m_pNext;
  if (last == nullptr) return {0, -1};
  int map = -1;
  int subtype = last->m_pProcess(last, last->m_pUserData, &map);
  return {subtype, map};
}

// The value stored under a text key of a map, or null.
inline const RValue* MapValue(int map, const char* name) {
  RValue key{};
  key.kind = VALUE_UNDEFINED;
  QZCreateString(&key, name);
  MapStore* entry = GetDsMap(map)->Find(&key);
  FREE_RValue(&key);
  return entry != nullptr ? &entry->m_value : nullptr;
}

// A 10-second mono WAV, long enough to keep playing through a test.
inline datafile::Bytes LongWav() { return WavImage().Format(1, 1, 8000, 16).Data(std::vector<int16_t>(80000, 1000)).Bytes(); }

inline SoundEntry Sound(const char* name, int group, int index, int32_t kind = datafile::kSoundWav) {
  SoundEntry e;
  e.name = name;
  e.kind = kind;
  e.fileName = std::string(name) + ".wav";
  e.group = group;
  e.audioIndex = index;
  return e;
}

// The engine started on the null device with the given sounds; blobs of group 0 live in the data
// file, those of other groups in "audiogroup<n>.dat" files in a temporary folder that is the
// working directory while the test runs.
class Engine : public testing::Test {
 protected:
  void Start(const std::vector<std::optional<SoundEntry>>& sounds, const std::vector<std::string>& groups,
             const std::vector<std::vector<datafile::Bytes>>& blobs) {
    datafile::Writer w;
    WriteSounds(w, sounds);
    if (!groups.empty()) WriteAudioGroups(w, groups);
    WriteAudioWaves(w, blobs.empty() ? std::vector<datafile::Bytes>{} : blobs[0]);
    file_ = w.Finish();
    for (size_t g = 1; g < blobs.size(); ++g) {
      ASSERT_TRUE(datafile::WriteFile(dir_.File("audiogroup" + std::to_string(g) + ".dat"),
                                      datafile::AudioGroupFile(blobs[g])));
    }
    ASSERT_EQ(chdir(dir_.Path().c_str()), 0);
    g_folder = dir_.Path() + "/";
    auto folder = []() -> const char* { return g_folder.c_str(); };
    LoadSave_SetAreaSource({folder, folder, folder, nullptr});
    Audio_InstallDevice(nullptr);
    g_fNoAudio = noAudio_;
    g_UseNewAudio = true;
    g_MaxNumPlayingSounds = 127;
    g_NumSources = 128;
    ReleaseConsole quiet;
    Audio_Init();
    const uint8_t* base = file_.data();
    Chunk("SOND", [&](const uint8_t* c, uint32_t n) { Audio_Load(c, n, base, file_.size()); });
    if (!groups.empty()) Chunk("AGRP", [&](const uint8_t* c, uint32_t n) { AudioGroup_Load(c, n, base, file_.size()); });
    Chunk("AUDO", [&](const uint8_t* c, uint32_t n) { Audio_WAVs(c, n, base, file_.size(), 0); });
    Audio_Prepare();
  }
  void TearDown() override {
    Audio_Shutdown();
    g_AudioGroups.Finalise();
    g_fNoAudio = false;
    g_UseNewAudio = false;
    HttpRequest_FreeAll();
    LoadSave_SetAreaSource({});
    ASSERT_EQ(chdir(cwd_.c_str()), 0);
  }
  template <typename Fn>
  void Chunk(const char* id, Fn fn) {
    size_t at = datafile::FindChunk(file_, id);
    ASSERT_NE(at, 0u) << id;
    fn(file_.data() + at, datafile::ReadU32(file_, at - 4));
  }
  // The release console is quiet while the device falls back to the null device.
  struct ReleaseConsole {
    ReleaseConsole() : previous(rel_csol) { rel_csol = &sink; }
    ~ReleaseConsole() { rel_csol = previous; }
    CollectingConsole sink;
    tagIConsole* previous;
  };

  bool noAudio_ = false;
  TempDir dir_;
  std::string cwd_ = get_current_dir_name();
  datafile::Bytes file_;
};

inline float SourceFloat(const CNoise* voice, ALenum param) {
  float value = -1;
  alGetSourcef(voice->Source(), param, &value);
  return value;
}

// Ticks the engine every 5 ms until done() holds or ten seconds pass; whether it held.
template <typename Done>
bool TickUntil(Done done) {
  for (int i = 0; i < 2000; ++i) {
    Audio_Tick();
    if (done()) return true;
    CThread::Sleep(5);
  }
  return false;
}

}  // namespace engine_test
