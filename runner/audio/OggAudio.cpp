// The Ogg Vorbis layer's entry points (OggAudio.h): whole-sound decoding into a mixer buffer and
// stream information, over Tremor's vorbisfile interface reading from memory. Streaming playback
// is not part of this runner yet: Play_Sound refuses, so streamed sounds do not start.
#include "audio/OggAudio.h"

#include <tremor/ivorbisfile.h>

#include <cstring>

#include "audio/AudioNoise.h"
#include "audio/AudioSound.h"
#include "audio/QZOpenAL.h"
#include "core/Console.h"
#include "core/MemoryManager.h"

namespace {

// A read position over Ogg bytes held in memory.
struct MemoryOgg {
  const uint8_t* data;
  int64_t size;
  int64_t position;
};

size_t OggRead(void* out, size_t size, size_t count, void* source) {
  MemoryOgg* ogg = static_cast<MemoryOgg*>(source);
  if (size == 0) return 0;
  size_t wanted = size * count;
  size_t left = static_cast<size_t>(ogg->size - ogg->position);
  size_t n = wanted < left ? wanted : left;
  std::memcpy(out, ogg->data + ogg->position, n);
  ogg->position += static_cast<int64_t>(n);
  return n / size;
}

int OggSeek(void* source, ogg_int64_t offset, int whence) {
  MemoryOgg* ogg = static_cast<MemoryOgg*>(source);
  int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? ogg->position : ogg->size;
  int64_t target = base + offset;
  if (target < 0 || target > ogg->size) return -1;
  ogg->position = target;
  return 0;
}

int OggClose(void*) { return 0; }

long OggTell(void* source) { return static_cast<long>(static_cast<MemoryOgg*>(source)->position); }

const ov_callbacks kMemoryCallbacks = {OggRead, OggSeek, OggClose, OggTell};

const char* SoundName(const cAudio_Sound* sound) { return sound->m_pFileName != nullptr ? sound->m_pFileName : ""; }

}  // namespace

namespace COggAudio {

int DecompressOgg(cAudio_Sound* sound) {
  if (sound->m_pOggData == nullptr || sound->m_oggDataLength <= 0) return 0;
  dbg_csol->Output("Decoding ogg %s ...\n", SoundName(sound));
  MemoryOgg source = {sound->m_pOggData, sound->m_oggDataLength, 0};
  OggVorbis_File file;
  int result = ov_open_callbacks(&source, &file, nullptr, 0, kMemoryCallbacks);
  if (result < 0) {
    dbg_csol->Output("Error %d opening ogg stream for %s\n", result, SoundName(sound));
    return 0;
  }
  vorbis_info* info = ov_info(&file, -1);
  const bool mono = info->channels == 1;
  ogg_int64_t frames = ov_pcm_total(&file, -1);
  int64_t size = (mono ? 2 : 4) * static_cast<int64_t>(frames);
  // A stream of more than two channels cannot be played as stereo; its size is also bounded by
  // what one buffer can describe.
  if (frames <= 0 || info->channels > 2 || size > 0x7FFFFFFF || info->rate <= 0) {
    dbg_csol->Output("Error %d opening ogg stream for %s\n", frames <= 0 ? static_cast<int>(frames) : -1,
                     SoundName(sound));
    ov_clear(&file);
    return 0;
  }
  char* block = static_cast<char*>(MemoryManager::Alloc(static_cast<size_t>(size), __FILE__, __LINE__, false));
  if (block == nullptr) {
    dbg_csol->Output("ERROR: failed to allocate buffer of %d bytes for sound %s\n", static_cast<int>(size),
                     SoundName(sound));
    ov_clear(&file);
    return 0;
  }
  int64_t read = 0;
  while (read < size) {
    int section = 0;
    long n = ov_read(&file, block + read, static_cast<int>(size - read), &section);
    if (n < 0) dbg_csol->Output("ov_read error: %d\n", static_cast<int>(n));
    if (n <= 0) break;
    read += n;
  }
  if (read != size) {
    dbg_csol->Output("Ogg unexpected decompressed size: %d (expected: %d)\n", static_cast<int>(read),
                     static_cast<int>(size));
  }
  sound->m_sampleRate = static_cast<int32_t>(info->rate);
  sound->m_channels = mono ? 1 : 2;
  ALuint id = 0;
  alGenBuffers(1, &id);
  alBufferData(id, mono ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, block, static_cast<ALsizei>(read),
               static_cast<ALsizei>(info->rate));
  ov_clear(&file);
  if (checkAL("DecompressOgg: alBufferData") != 0) {
    // The buffer holds nothing (nothing was read): it gives its block back.
    alDeleteBuffers(1, &id);
    MemoryManager::Free(block);
    return 0;
  }
  return static_cast<int>(id);
}

void CalcSoundInfo(cAudio_Sound* sound) {
  if (!sound->m_bCompressed || sound->m_pOggData == nullptr) return;
  MemoryOgg source = {sound->m_pOggData, sound->m_oggDataLength, 0};
  OggVorbis_File file;
  if (ov_open_callbacks(&source, &file, nullptr, 0, kMemoryCallbacks) < 0) return;
  vorbis_info* info = ov_info(&file, -1);
  ogg_int64_t frames = ov_pcm_total(&file, -1);
  sound->m_sampleRate = static_cast<int32_t>(info->rate);
  sound->m_channels = info->channels;
  sound->m_length = frames > 0 && info->rate > 0 ? static_cast<float>(frames) / static_cast<float>(info->rate) : 0.0f;
  ov_clear(&file);
}

int Play_Sound(cAudio_Sound*, CNoise*, int) { return -1; }
void Stop_Sound(int) {}
void Pause_Sound(int) {}
void Resume_Sound(int, CNoise*) {}
void Seek_Sound(int, float) {}
void Tick(const void*) {}
void Init(int, int) {}
void Quit() {}
bool Polling() { return false; }

}  // namespace COggAudio
