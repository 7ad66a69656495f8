// A stream channel: one Ogg Vorbis decoder with its 32 KB decode block (two 16 KB halves) and two
// mixer buffers that take turns on one mixer source. Streaming workers (OggThread.h) and sync
// groups (OggSyncThread.h) own arrays of them. Also the reading callbacks over a sound's in-memory
// bytes and the stream-information query. Internal to runner/audio.
//
// Threads: the main thread writes the request fields (command, pending sound and voice, seek
// position, listener mask, active flag) under the owner's lock; the owner's thread does the rest.
#pragma once

#include <cstddef>
#include <atomic>
#include <cstdint>

#include "audio/QZOpenAL.h"
#include "audio/VorbisFile.h"

struct CNoise;
struct cAudio_Sound;

// Command bits of a channel.
enum : uint8_t { kOggStart = 1, kOggLoop = 2, kOggPaused = 4, kOggStop = 8, kOggSeek = 16 };
// Channel states.
enum : int32_t { kOggIdle = 0, kOggPlaying = 1, kOggLooping = 2, kOggDraining = 3 };
// Bytes decoded per buffer refill.
constexpr int kOggHalf = 16384;

struct SOggChannel {
  SOggChannel() = default;
  ~SOggChannel();
  SOggChannel(const SOggChannel&) = delete;
  SOggChannel& operator=(const SOggChannel&) = delete;

  // Stores the source, generates the two buffers and allocates the decode block.
  void Init(ALuint source);
  // Opens the active sound (its in-memory bytes, or its file) and reads its format; false (nothing
  // open) on failure, with the reason written into why (a console line).
  bool Open(char* why, size_t size);
  // Closes the decoder (and its file).
  void Clear();
  // Reads up to bytes of 16-bit samples into out, rewinding at the end when looping; the bytes
  // read, or a negative decoder error. A rewind that fails or brings no data ends the read with the
  // error in *rewindError (OV_EOF for no data).
  int Read(char* out, int bytes, bool looping, int* rewindError);
  // Whole frames of the stream's format fit in a request of bytes.
  int FrameAligned(int bytes) const;
  ALenum Format() const { return channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16; }

  OggVorbis_File file{};
  bool open = false;
  int32_t channels = 0;
  int32_t rate = 0;
  char* block = nullptr;
  char* halves[2] = {nullptr, nullptr};
  int32_t nextHalf = 0;
  ALuint buffers[2] = {0, 0};
  ALuint source = 0;
  int32_t sourceIndex = -1;
  cAudio_Sound* activeSound = nullptr;
  CNoise* activeVoice = nullptr;
  int32_t readPosition = 0;
  int32_t state = kOggIdle;
  bool buffersMade = false;
  bool active = false;
  uint8_t command = 0;
  cAudio_Sound* pendingSound = nullptr;
  CNoise* pendingVoice = nullptr;
  uint32_t listenerMask = 1;
  // Counted by the worker as buffers finish, read by the main thread for the track position:
  // atomic, since the worker counts without the channel lock.
  std::atomic<int32_t> buffersPlayed{0};
  int32_t seekMs = 0;
  float seekSeconds = 0.0f;
  float previousGain = 1.0f;
  int64_t syncPosition = 0;
  int64_t streamLength = INT64_MAX;
};

// The decoder's reading callbacks over the channel's active sound's bytes (read, seek, close, tell).
extern const ov_callbacks Ogg_ov_callbacks;
size_t ogg_read(void* out, size_t size, size_t count, void* channel);
int ogg_seek(void* channel, ogg_int64_t offset, int whence);
int ogg_close(void* channel);
long ogg_tell(void* channel);

// Fills the sound's length, rate and channels from its stream; false when it cannot be opened.
bool GetStreamInfo(cAudio_Sound* sound);
// Gives an external sound without a known path the bundle path of its name when that file exists.
void Ogg_ResolvePath(cAudio_Sound* sound);
