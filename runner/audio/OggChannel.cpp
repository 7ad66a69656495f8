// Stream channels (OggChannel.h): set-up and release, opening a sound's stream, reading with
// rewinds, the in-memory reading callbacks and the stream-information query.
#include "audio/OggChannel.h"

#include <cstdio>
#include <cstring>

#include "audio/AudioNoise.h"
#include "audio/AudioSound.h"
#include "core/Console.h"
#include "core/MemoryManager.h"
#include "core/RValue.h"
#include "data/LoadSave.h"

namespace {

// Empty text for a sound without a file name, so the console lines can always format it.
const char* Name(const cAudio_Sound* sound) { return sound->m_pFileName != nullptr ? sound->m_pFileName : ""; }

}  // namespace

// Copies from the active sound's Ogg bytes at readPosition and advances it, returning whole items
// of size bytes only. Example: size 4 and count 10 with 9 bytes left give n = 9, trimmed to 8, so
// 2 items are returned and readPosition moves by 8.
size_t ogg_read(void* out, size_t size, size_t count, void* data) {
  SOggChannel* channel = static_cast<SOggChannel*>(data);
  const cAudio_Sound* sound = channel->activeSound;
  if (size == 0 || sound == nullptr || sound->m_pOggData == nullptr) return 0;
  // Computed in 64 bits so that a position at or past the end gives zero or less, and the read
  // returns 0, which the decoder takes as the end of the data.
  int64_t left = static_cast<int64_t>(sound->m_oggDataLength) - channel->readPosition;
  if (left <= 0) return 0;
  size_t n = size * count < static_cast<size_t>(left) ? size * count : static_cast<size_t>(left);
  n -= n % size;
  std::memcpy(out, sound->m_pOggData + channel->readPosition, n);
  channel->readPosition += static_cast<int32_t>(n);
  return n / size;
}

// A target outside 0 to the data length parks the position at the end and returns -1, so later
// reads return 0 instead of reading beyond the bytes.
int ogg_seek(void* data, ogg_int64_t offset, int whence) {
  SOggChannel* channel = static_cast<SOggChannel*>(data);
  const int64_t size = channel->activeSound != nullptr ? channel->activeSound->m_oggDataLength : 0;
  int64_t target;
  if (whence == SEEK_SET) target = offset;
  else if (whence == SEEK_CUR) target = channel->readPosition + offset;
  else if (whence == SEEK_END) target = size + offset;
  else return -1;
  // Before the start counts as past the end.
  if (target < 0 || target > size) {
    channel->readPosition = static_cast<int32_t>(size);
    return -1;
  }
  channel->readPosition = static_cast<int32_t>(target);
  return 0;
}

int ogg_close(void*) { return 0; }

long ogg_tell(void* data) { return static_cast<SOggChannel*>(data)->readPosition; }

const ov_callbacks Ogg_ov_callbacks = {ogg_read, ogg_seek, ogg_close, ogg_tell};

// The two buffers are deleted only when Init generated them; Clear closes a decoder that is still
// open.
SOggChannel::~SOggChannel() {
  if (buffersMade) alDeleteBuffers(2, buffers);
  MemoryManager::Free(block);
  Clear();
}

// One allocation of 2 × kOggHalf bytes; halves[1] points kOggHalf bytes into it, so only block is
// ever freed.
void SOggChannel::Init(ALuint id) {
  source = id;
  checkAL("SOggChannel before alGenBuffers");
  alGenBuffers(2, buffers);
  checkAL("SOggChannel alGenBuffers");
  buffersMade = true;
  block = static_cast<char*>(MemoryManager::Alloc(2 * kOggHalf, __FILE__, __LINE__, true));
  halves[0] = block;
  halves[1] = block + kOggHalf;
}

bool SOggChannel::Open(char* why, size_t size) {
  cAudio_Sound* sound = activeSound;
  if (sound == nullptr) {
    std::snprintf(why, size, "Could not open Ogg file %s\n", "(none)");
    return false;
  }
  if (!sound->m_bStreamedFromFile) {
    if (!sound->m_bCompressed || sound->m_pOggData == nullptr) {
      std::snprintf(why, size, "ov_open_callbacks error %d\n", OV_EREAD);
      return false;
    }
    // The callbacks read from readPosition, so it must be back at 0 before the decoder reads the
    // headers.
    readPosition = 0;
    int result = ov_open_callbacks(this, &file, nullptr, 0, Ogg_ov_callbacks);
    if (result < 0) {
      std::snprintf(why, size, "ov_open_callbacks error %d\n", result);
      return false;
    }
  } else {
    const char* path = sound->m_pStreamPath;
    FILE* f = path != nullptr ? std::fopen(path, "rb") : nullptr;
    if (f == nullptr) {
      std::snprintf(why, size, "Could not open Ogg file %s\n", path != nullptr ? path : Name(sound));
      return false;
    }
    // On success the decoder owns f and ov_clear closes it; on failure f is still the caller's,
    // hence the fclose.
    int result = ov_open(f, &file, nullptr, 0);
    if (result < 0) {
      std::fclose(f);
      std::snprintf(why, size, "ov_open error %d\n", result);
      return false;
    }
  }
  // Set before the format check so that the Clear below does close the decoder.
  open = true;
  vorbis_info* info = ov_info(&file, -1);
  channels = info != nullptr ? info->channels : 0;
  rate = info != nullptr ? static_cast<int32_t>(info->rate) : 0;
  if (channels <= 0 || rate <= 0) {
    Clear();
    std::snprintf(why, size, "ov_open_callbacks error %d\n", OV_EBADHEADER);
    return false;
  }
  return true;
}

void SOggChannel::Clear() {
  if (open) ov_clear(&file);
  open = false;
}

// A frame is 2 bytes per channel, with 0 channels taken as one. Example: stereo gives 4-byte
// frames, so 16383 becomes 16380.
int SOggChannel::FrameAligned(int bytes) const {
  int frame = 2 * (channels > 0 ? channels : 1);
  return bytes / frame * frame;
}

// Loops until the frame-aligned request is filled. A zero read is the end of the stream: without
// looping the read stops short, and with looping ov_raw_seek rewinds to the start. Any data clears
// rewound, so only a zero read straight after a rewind ends the read. A negative decoder result is
// returned as it is, dropping the bytes already read.
int SOggChannel::Read(char* out, int bytes, bool looping, int* rewindError) {
  *rewindError = 0;
  const int wanted = FrameAligned(bytes);
  int got = 0;
  bool rewound = false;
  while (got < wanted) {
    int section = 0;
    long n = Ogg_Read(&file, out + got, wanted - got, &section);
    if (n < 0) return static_cast<int>(n);
    if (n > 0) {
      got += static_cast<int>(n);
      rewound = false;
      continue;
    }
    if (!looping) break;
    if (rewound) {
      // Nothing after a rewind: the stream is empty, or its file was cut short while it played.
      *rewindError = OV_EOF;
      break;
    }
    int result = ov_raw_seek(&file, 0);
    if (result != 0) {
      *rewindError = result;
      break;
    }
    rewound = true;
  }
  return got;
}

// Acts only on a file-streamed sound that has a name and no path yet; the path is duplicated into
// the sound only when the bundle file exists, so a missing file leaves m_pStreamPath null.
void Ogg_ResolvePath(cAudio_Sound* sound) {
  if (!sound->m_bStreamedFromFile || sound->m_pStreamPath != nullptr || sound->m_pFileName == nullptr) return;
  char path[LOADSAVE_NAME_MAX];
  LoadSave::_GetBundleFileName(path, sizeof path, sound->m_pFileName);
  if (LoadSave::BundleFileExists(sound->m_pFileName)) sound->m_pStreamPath = QZStrDup(path);
}

bool GetStreamInfo(cAudio_Sound* sound) {
  if (sound->m_bStreamedFromFile) {
    Ogg_ResolvePath(sound);
    if (sound->m_pStreamPath == nullptr) {
      char path[LOADSAVE_NAME_MAX] = "";
      if (sound->m_pFileName != nullptr) LoadSave::_GetBundleFileName(path, sizeof path, sound->m_pFileName);
      dbg_csol->Output("can't find file for %s at %s\n", Name(sound), path);
      return false;
    }
  } else if (!sound->m_bCompressed || sound->m_pOggData == nullptr) {
    return false;
  }
  // A temporary channel without Init: reading the headers needs no buffers or decode block.
  SOggChannel channel;
  channel.activeSound = sound;
  char why[300];
  if (!channel.Open(why, sizeof why)) return false;
  ogg_int64_t frames = ov_pcm_total(&channel.file, -1);
  sound->m_sampleRate = channel.rate;
  sound->m_channels = channel.channels;
  // Length in seconds is frames over rate, e.g. 441000 frames at 44100 Hz give 10.0; a negative
  // total (an error) gives 0.
  sound->m_length = frames < 0 ? 0.0f : static_cast<float>(frames) / static_cast<float>(channel.rate);
  channel.Clear();
  return true;
}
