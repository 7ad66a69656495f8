// The MP3 music player of the older sound interface; see MacSound.h.
//
// The file's bytes are fed whole to a libmpg123 decoder (feed mode, so a rewind is a reopen over the
// same bytes) that gives 16-bit samples. The mixer plays them from a source of the player's own
// with four queued buffers, each over a decode block of its own (the mixer plays buffer data in
// place). The player's thread refills the buffers the source has finished; everything it touches
// is guarded by the player's lock, which the main thread's operations take too.
//
// libmpg123 is opened by the first file played, not linked: most runs play none, and a linked
// library is loaded before every start and lengthens the symbol lookups of every library loaded
// after it (the OpenGL driver's among them).
#include <mpg123.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/QZOpenAL.h"
#include "core/Console.h"
#include "core/DynamicLibrary.h"
#include "platform/MacSound.h"
#include "platform/Shell.h"
#include "run/CommandLine.h"

namespace {

constexpr int kBuffers = 4;
constexpr int kBlockBytes = 16384;

// The header renames mpg123_param to mpg123_param2 (its current ABI): the list names that one, and
// the calls, written mpg123_param, reach it through the same renaming.
#define QZ_MPG123_ENTRIES(X)                                                                            \
  X(mpg123_new) X(mpg123_param2) X(mpg123_format_none) X(mpg123_rates) X(mpg123_format) X(mpg123_open_feed) \
  X(mpg123_feed) X(mpg123_read) X(mpg123_getformat) X(mpg123_close) X(mpg123_delete)

struct Mpg123 {
  QZ_MPG123_ENTRIES(QZ_DYNAMIC_LIBRARY_ENTRY)
};

// libmpg123's entries; null when the library cannot be opened or lacks one of them (said on the
// debug console, DynamicLibrary.h). Opened once, by the first call (the main thread's load or the
// player's thread).
const Mpg123* LoadMpg123() {
  return DynamicLibrary_Open<Mpg123>("libmpg123.so.0", [](DynamicLibrary& library, Mpg123& entries) {
    QZ_MPG123_ENTRIES(QZ_DYNAMIC_LIBRARY_BIND)
  });
}

// One decoder over bytes held in memory.
class MP3Stream {
 public:
  ~MP3Stream() { Close(); }
  // Starts decoding the bytes from the beginning; false when no audio frame can be decoded.
  bool Open(std::vector<unsigned char> bytes) {
    m_bytes = std::move(bytes);
    return Rewind();
  }
  bool Rewind() {
    Close();
    if (m_bytes.empty()) return false;
    m_lib = LoadMpg123();
    if (m_lib == nullptr) return false;
    int error = MPG123_OK;
    m_handle = m_lib->mpg123_new(nullptr, &error);
    if (m_handle == nullptr) return false;
    m_lib->mpg123_param(m_handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    m_lib->mpg123_format_none(m_handle);
    const long* rates = nullptr;
    size_t count = 0;
    m_lib->mpg123_rates(&rates, &count);
    for (size_t i = 0; i < count; ++i)
      m_lib->mpg123_format(m_handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    if (m_lib->mpg123_open_feed(m_handle) != MPG123_OK ||
        m_lib->mpg123_feed(m_handle, m_bytes.data(), m_bytes.size()) != MPG123_OK) {
      Close();
      return false;
    }
    // The first frame gives the format; its samples are kept for the first read.
    m_pending.clear();
    unsigned char block[4096];
    for (int tries = 0; tries < 64; ++tries) {
      size_t done = 0;
      const int result = m_lib->mpg123_read(m_handle, block, sizeof block, &done);
      m_pending.insert(m_pending.end(), block, block + done);
      if (result == MPG123_NEW_FORMAT || (result == MPG123_OK && m_channels != 0)) {
        long rate = 0;
        int channels = 0, encoding = 0;
        if (m_lib->mpg123_getformat(m_handle, &rate, &channels, &encoding) != MPG123_OK ||
            (channels != 1 && channels != 2) ||
            encoding != MPG123_ENC_SIGNED_16 || rate <= 0) {
          break;
        }
        m_rate = static_cast<int>(rate);
        m_channels = channels;
        return true;
      }
      if (result != MPG123_OK) break;
    }
    Close();
    return false;
  }
  // Up to bytes of samples (whole frames) into out; 0 at the end of the stream.
  int Read(unsigned char* out, int bytes) {
    const int frame = 2 * m_channels;
    bytes -= bytes % frame;
    int done = 0;
    if (!m_pending.empty()) {
      const int take = std::min(bytes, static_cast<int>(m_pending.size()));
      std::copy_n(m_pending.begin(), take, out);
      m_pending.erase(m_pending.begin(), m_pending.begin() + take);
      done = take;
    }
    while (done < bytes && m_handle != nullptr) {
      size_t got = 0;
      const int result = m_lib->mpg123_read(m_handle, out + done, static_cast<size_t>(bytes - done), &got);
      done += static_cast<int>(got);
      // With the whole file fed, "needs more" is the end of the stream.
      if (result != MPG123_OK && result != MPG123_NEW_FORMAT) break;
      if (got == 0 && result == MPG123_OK) break;
    }
    return done - done % frame;
  }
  int Rate() const { return m_rate; }
  ALenum Format() const { return m_channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16; }

 private:
  void Close() {
    if (m_handle != nullptr) {
      m_lib->mpg123_close(m_handle);
      m_lib->mpg123_delete(m_handle);
    }
    m_handle = nullptr;
  }
  std::vector<unsigned char> m_bytes;
  std::vector<unsigned char> m_pending;
  const Mpg123* m_lib = nullptr;  // set with the first handle
  mpg123_handle* m_handle = nullptr;
  int m_rate = 0;
  int m_channels = 0;
};

// The player: the loaded file, its stream on the mixer, and the refill thread.
struct Player {
  std::mutex lock;
  std::condition_variable wake;
  std::thread thread;
  bool stopThread = false;

  std::string fileName;  // the path loaded, "" when none
  MP3Stream* stream = nullptr;
  ALuint source = 0;
  ALuint buffers[kBuffers] = {};
  unsigned char blocks[kBuffers][kBlockBytes];
  bool loop = false;
  bool playing = false;  // started and neither stopped nor run out
  bool paused = false;
  bool ended = false;    // the decoder has nothing more to give
  float volume = 1.0f;
  float gain = 1.0f;  // the source's gain: the volume times the master volume

  ~Player() { StopThread(); }

  void StopThread() {
    {
      std::lock_guard<std::mutex> guard(lock);
      stopThread = true;
    }
    wake.notify_all();
    if (thread.joinable()) thread.join();
    stopThread = false;
  }

  // Decodes into the buffer and queues it; false when the stream gave nothing.
  bool Fill(int index) {
    int bytes = stream->Read(blocks[index], kBlockBytes);
    if (bytes == 0 && loop && stream->Rewind()) bytes = stream->Read(blocks[index], kBlockBytes);
    if (bytes == 0) {
      ended = true;
      return false;
    }
    alBufferData(buffers[index], stream->Format(), blocks[index], bytes, stream->Rate());
    alSourceQueueBuffers(source, 1, &buffers[index]);
    return true;
  }

  // Refills what the source has finished; notices the end of a stream that does not loop.
  void Pump() {
    if (!playing || paused || stream == nullptr) return;
    ALint processed = 0;
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
    for (; processed > 0; --processed) {
      ALuint done = 0;
      alSourceUnqueueBuffers(source, 1, &done);
      const int index = static_cast<int>(std::find(buffers, buffers + kBuffers, done) - buffers);
      if (index < kBuffers && !ended) Fill(index);
    }
    ALint state = AL_STOPPED, queued = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
    if (state != AL_PLAYING) {
      if (queued > 0) alSourcePlay(source);  // an underrun: go on with what is queued
      else if (ended) playing = false;
    }
  }

  void Run() {
    std::unique_lock<std::mutex> guard(lock);
    while (!stopThread) {
      Pump();
      wake.wait_for(guard, std::chrono::milliseconds(10));
    }
  }

  // Stops the source and takes every buffer off it.
  void Halt() {
    if (source == 0) return;
    alSourceStop(source);
    ALint processed = 0;
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
    for (; processed > 0; --processed) {
      ALuint done = 0;
      alSourceUnqueueBuffers(source, 1, &done);
    }
    alSourcei(source, AL_BUFFER, 0);
  }

  void Start() {
    Halt();
    ended = false;
    paused = false;
    stream->Rewind();
    for (int i = 0; i < kBuffers && Fill(i); ++i) {
    }
    ApplyGain();
    alSourcePlay(source);
    playing = true;
  }

  // A fade computed in single precision may end a little below 0: the mixer takes no negative gain.
  void ApplyGain() {
    gain = std::max(0.0f, volume * g_MasterVolume);
    if (source != 0) alSourcef(source, AL_GAIN, gain);
  }

  void Forget() {
    Halt();
    delete stream;
    stream = nullptr;
    fileName.clear();
    playing = false;
  }
};

Player& ThePlayer() {
  static Player player;
  return player;
}

bool FileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string FolderOf(const char* path) {
  const std::string p = path != nullptr ? path : "";
  const size_t slash = p.rfind('/');
  return slash == std::string::npos ? "." : p.substr(0, slash);
}

bool SameIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return std::tolower(x) == std::tolower(y); });
}

std::vector<unsigned char> ReadAll(const std::string& path) {
  std::vector<unsigned char> bytes;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    unsigned char chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(f);
  }
  return bytes;
}

void LogError() { dbg_csol->Output("MP3 error - %s\n", "(null)"); }

}  // namespace

void Mac_InitAudio() {
  Player& p = ThePlayer();
  std::lock_guard<std::mutex> guard(p.lock);
  p.Forget();
}

void Mac_QuitAudio() {
  Player& p = ThePlayer();
  p.StopThread();
  std::lock_guard<std::mutex> guard(p.lock);
  p.Forget();
  if (p.source != 0) {
    alDeleteSources(1, &p.source);
    alDeleteBuffers(kBuffers, p.buffers);
  }
  p.source = 0;
}

void Mac_Tick() {}

void Mac_PlayMP3(const char* name, bool loop) {
  if (name == nullptr) return;
  std::string lower = name;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string path = FolderOf(GetExeName()) + "/" + lower;
  if (!FileExists(path)) path = FolderOf(g_pGameName) + "/" + lower;

  Player& p = ThePlayer();
  {
    std::lock_guard<std::mutex> guard(p.lock);
    if (!SameIgnoringCase(path, p.fileName) || p.stream == nullptr) {
      p.Forget();
      auto* stream = new MP3Stream();
      if (stream->Open(ReadAll(path))) {
        p.stream = stream;
      } else {
        delete stream;
        LogError();
      }
      p.fileName = path;
    }
    if (p.stream == nullptr) {
      LogError();
      p.fileName.clear();
      return;
    }
    if (p.source == 0) {
      alGenSources(1, &p.source);
      alGenBuffers(kBuffers, p.buffers);
    }
    p.loop = loop;
    p.Start();
  }
  if (!p.thread.joinable()) p.thread = std::thread([&p] { p.Run(); });
}

void Mac_MP3_SetVolume(float volume) {
  Player& p = ThePlayer();
  std::lock_guard<std::mutex> guard(p.lock);
  p.volume = volume;
  p.ApplyGain();
}

void Mac_StopMP3() {
  Player& p = ThePlayer();
  std::lock_guard<std::mutex> guard(p.lock);
  p.Halt();
  p.playing = false;
}

void Mac_PauseMP3() {
  Player& p = ThePlayer();
  std::lock_guard<std::mutex> guard(p.lock);
  if (p.source == 0 || !p.playing) return;
  alSourcePause(p.source);
  p.paused = true;
}

void Mac_ResumeMP3() {
  Player& p = ThePlayer();
  std::lock_guard<std::mutex> guard(p.lock);
  if (p.source == 0 || !p.paused) return;
  p.paused = false;
  alSourcePlay(p.source);
}

bool Mac_PlayingMP3() {
  Player& p = ThePlayer();
  std::lock_guard<std::mutex> guard(p.lock);
  return p.stream != nullptr && p.playing && !p.paused;
}

void Mac_PumpMP3() {
  Player& p = ThePlayer();
  std::lock_guard<std::mutex> guard(p.lock);
  p.Pump();
}

const char* Mac_MP3FileName() { return ThePlayer().fileName.c_str(); }
float Mac_MP3Volume() { return ThePlayer().volume; }
float Mac_MP3Gain() { return ThePlayer().gain; }
