// Sounds and the sound chunks (AudioSound.h, Audio.h): reading SOND, binding the AUDO blobs,
// preparing each sound for play, and resolving ids. Records are read in place from the data file
// (or a group file); every offset is checked against the file before it is followed.
#include "audio/AudioSound.h"

#include <cstring>

#include "audio/ALut.h"
#include "audio/Audio.h"
#include "audio/AudioGroup.h"
#include "audio/AudioNoise.h"
#include "audio/OggAudio.h"
#include "audio/QZOpenAL.h"
#include "core/Console.h"
#include "core/MemoryManager.h"
#include "core/RValue.h"

// Sound assets indexed by asset number; g_SoundNames runs beside this table with the same indices.
std::vector<cAudio_Sound*> g_Sounds;
// Run-time sound tables; Audio_GetSound reaches a slot here by subtracting the matching id base.
std::vector<cAudio_Sound*> g_BufferSounds;
std::vector<cAudio_Sound*> g_QueueSounds;
std::vector<cAudio_Sound*> g_StreamSounds;
std::vector<char*> g_SoundNames;

namespace {

// Reads a little-endian 32-bit value byte by byte, so the result does not depend on host byte
// order or on how p is aligned.
uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// n bytes at offset lie inside the file.
bool InFile(size_t baseSize, uint64_t offset, uint64_t n) { return offset <= baseSize && n <= baseSize - offset; }

// The NUL-terminated text at offset, or null when it does not end inside the file.
const char* TextAt(const uint8_t* base, size_t baseSize, uint32_t offset) {
  // Testing offset first keeps baseSize - offset from wrapping; memchr searches only up to the end
  // of the file, so text without a terminator yields null rather than a read past the end.
  if (offset >= baseSize) return nullptr;
  const void* end = std::memchr(base + offset, 0, baseSize - offset);
  return end != nullptr ? reinterpret_cast<const char*>(base + offset) : nullptr;
}

// The entry count of a chunk that starts with a count and a table of u32 offsets; -1 when the
// table does not fit in the chunk.
int64_t OffsetCount(const uint8_t* chunk, uint32_t size) {
  // A 12-byte chunk has room for (12 - 4) / 4 = 2 offsets, so a stored count of 3 gives -1.
  if (size < 4) return -1;
  uint64_t n = U32(chunk);
  return n <= (size - 4) / 4 ? static_cast<int64_t>(n) : -1;
}

// Deletes every sound (delete on a null slot does nothing) and leaves the table empty.
void FreeTable(std::vector<cAudio_Sound*>& table) {
  for (cAudio_Sound* sound : table) delete sound;
  table.clear();
}

}  // namespace

bool Audio_Active() { return !g_fNoAudio && g_UseNewAudio; }

// Frees the owned names and the mixer buffer; the queue voice pointer is only cleared.
cAudio_Sound::~cAudio_Sound() {
  MemoryManager::Free(m_pFileName);
  MemoryManager::Free(m_pStreamPath);
  FreeALBuffer();
  m_pQueueVoice = nullptr;
}

// Fields within the record: kind at 4, name offset at 12, gain bits at 20, group at 28, audio-data
// index at 32; a zero name offset means no file name.
bool cAudio_Sound::LoadFromChunk(const uint8_t* record, const uint8_t* base, size_t baseSize) {
  uint32_t fileName = U32(record + 12);
  const char* name = fileName != 0 ? TextAt(base, baseSize, fileName) : nullptr;
  if (fileName != 0 && name == nullptr) return false;
  m_pFileName = name != nullptr ? QZStrDup(name) : nullptr;
  uint32_t volume = U32(record + 20);
  // The gain is stored as raw float bits, so it is copied bit for bit and not converted.
  std::memcpy(&m_gain, &volume, sizeof m_gain);
  m_pitch = 1.0f;
  m_audioDataIndex = static_cast<int32_t>(U32(record + 32));
  m_group = static_cast<int32_t>(U32(record + 28));
  m_length = -1.0f;
  int32_t kind = static_cast<int32_t>(U32(record + 4));
  // Kinds 1 to 100 stream from a file and also count as compressed; 102 stays compressed, 103 is
  // decoded when prepared, and any other kind is treated as a WAV image.
  m_bStreamedFromFile = kind >= 1 && kind <= 100;
  m_bCompressed = m_bStreamedFromFile || kind == 102;
  m_bDecompressOnLoad = kind == 103;
  return true;
}

void cAudio_Sound::Prepare(int group) {
  // Without bound audio data there is nothing to prepare.
  if (g_fNoAudio || m_pData == nullptr) return;
  // With groups, only sounds of the requested group are prepared; without groups, every sound is
  // moved to group 0.
  if (g_AudioGroups.Count() > 0) {
    if (m_group != group) return;
  } else {
    m_group = 0;
  }
  // A streamed sound keeps no data; any stored stream path is dropped here.
  if (m_bStreamedFromFile) {
    MemoryManager::Free(m_pStreamPath);
    m_pStreamPath = nullptr;
    return;
  }
  // m_pData points at a blob whose length word Audio_WAVs checked against the file.
  uint32_t length = U32(m_pData);
  const uint8_t* bytes = m_pData + 4;
  if (m_bDecompressOnLoad) {
    m_pOggData = bytes;
    m_oggDataLength = static_cast<int32_t>(length);
    int id = COggAudio::DecompressOgg(this);
    // An id of 0 or less from the decoder is stored as -1, meaning no buffer.
    m_alBuffer = id > 0 ? id : -1;
    if (id > 0) alBufferMarkNeedsFreed(static_cast<ALuint>(id));
    return;
  }
  if (m_bCompressed) {
    m_pOggData = bytes;
    m_oggDataLength = static_cast<int32_t>(length);
    return;
  }
  // If creation fails or leaves an error, m_alBuffer keeps its previous value.
  ALuint id = alutCreateBufferFromFileImage(bytes, length);
  if (id != 0 && alGetError() == AL_NO_ERROR) m_alBuffer = static_cast<int32_t>(id);
}

void cAudio_Sound::FreeALBuffer() {
  // Deletes only a positive id that the mixer still recognises, then marks the sound as having no
  // buffer either way.
  if (m_alBuffer > 0 && alIsBuffer(static_cast<ALuint>(m_alBuffer))) {
    ALuint id = static_cast<ALuint>(m_alBuffer);
    alDeleteBuffers(1, &id);
  }
  m_alBuffer = -1;
}

// The SOND chunk holds a count and one offset per sound; a zero offset leaves that slot empty.
bool Audio_Load(const uint8_t* chunk, uint32_t size, const uint8_t* base, size_t baseSize) {
  init_csol->Output("Audio_Load()\n");
  int64_t count = OffsetCount(chunk, size);
  if (count < 0) return false;
  // The sounds of all four tables are freed before the new tables are sized to the count.
  Audio_FreeSounds();
  g_Sounds.assign(static_cast<size_t>(count), nullptr);
  g_SoundNames.assign(static_cast<size_t>(count), nullptr);
  for (int64_t i = 0; i < count; ++i) {
    uint32_t offset = U32(chunk + 4 + 4 * i);
    if (offset == 0) continue;
    // A record needs 36 bytes inside the file and a non-zero name offset whose terminated text
    // lies in the file.
    const char* name = InFile(baseSize, offset, 36) ? TextAt(base, baseSize, U32(base + offset)) : nullptr;
    cAudio_Sound* sound = new cAudio_Sound();
    // Any bad record ends the load with false; the sounds read before it stay in the tables.
    if (name == nullptr || U32(base + offset) == 0 || !sound->LoadFromChunk(base + offset, base, baseSize)) {
      dbg_csol->Output("Sound %d: its record lies outside the data file\n", static_cast<int>(i));
      delete sound;
      return false;
    }
    g_Sounds[static_cast<size_t>(i)] = sound;
    g_SoundNames[static_cast<size_t>(i)] = QZStrDup(name);
  }
  return true;
}

// Binds each sound of the loading group to its entry in the AUDO chunk, whose offsets count from
// base (the data file or a group file).
bool Audio_WAVs(const uint8_t* chunk, uint32_t size, const uint8_t* base, size_t baseSize, int group) {
  init_csol->Output("Audio_WAVs()\n");
  int64_t count = OffsetCount(chunk, size);
  if (count < 0) return false;
  const bool grouped = g_AudioGroups.Count() > 0;
  for (size_t i = 0; i < g_Sounds.size(); ++i) {
    cAudio_Sound* sound = g_Sounds[i];
    if (sound == nullptr) continue;
    if (!grouped) sound->m_group = 0;
    // With groups, only sounds of this group are bound; without groups, only the call for group 0
    // binds anything.
    if (grouped ? sound->m_group != group : group != 0) continue;
    // Cleared first so a sound whose entry is missing or bad has no data rather than a pointer
    // into an earlier file.
    sound->m_pData = nullptr;
    int32_t index = sound->m_audioDataIndex;
    if (index < 0 || index >= count) continue;
    uint32_t offset = U32(chunk + 4 + 4 * static_cast<size_t>(index));
    if (offset == 0) continue;
    // The length word must fit, then the bytes it counts; the sum is widened to 64 bits so offset
    // + 4 cannot wrap.
    if (!InFile(baseSize, offset, 4) || !InFile(baseSize, uint64_t{offset} + 4, U32(base + offset))) {
      dbg_csol->Output("%s: its audio data lies outside its file; it will not play\n", g_SoundNames[i]);
      continue;
    }
    sound->m_pData = base + offset;
  }
  return true;
}

void Audio_Prepare() {
  if (!Audio_Active()) return;
  g_AudioGroups.InitSoundLists(g_Sounds);
  for (size_t i = 0; i < g_Sounds.size(); ++i) {
    cAudio_Sound* sound = g_Sounds[i];
    if (sound == nullptr) continue;
    // Sounds that name a group outside the range are reported and skipped.
    if (g_AudioGroups.Count() > 0 && (sound->m_group < 0 || sound->m_group >= g_AudioGroups.Count())) {
      dbg_csol->Output("%s: audio group %d does not exist; the sound will not play\n", g_SoundNames[i],
                       sound->m_group);
      continue;
    }
    // Passing 0 means that, with groups, only group 0 sounds are prepared here; the other groups'
    // sounds are prepared when those groups load.
    sound->Prepare(0);
  }
}

cAudio_Sound* Audio_GetSound(int id) {
  // Bounds-checks an index into one table and returns the slot, or null.
  auto slot = [](std::vector<cAudio_Sound*>& table, int64_t index) -> cAudio_Sound* {
    return index >= 0 && index < static_cast<int64_t>(table.size()) ? table[static_cast<size_t>(index)] : nullptr;
  };
  // Ranges are tried from the assets upward; for example 100003 resolves to buffer slot 3 when
  // g_BufferSounds has at least four entries.
  if (id >= 0 && id < static_cast<int>(g_Sounds.size())) return g_Sounds[static_cast<size_t>(id)];
  int64_t n = id;
  if (n - kBufferSoundBase >= 0 && n - kBufferSoundBase < static_cast<int64_t>(g_BufferSounds.size()))
    return slot(g_BufferSounds, n - kBufferSoundBase);
  if (n - kQueueSoundBase >= 0 && n - kQueueSoundBase < static_cast<int64_t>(g_QueueSounds.size()))
    return slot(g_QueueSounds, n - kQueueSoundBase);
  if (n - kStreamSoundBase >= 0 && n - kStreamSoundBase < static_cast<int64_t>(g_StreamSounds.size())) {
    cAudio_Sound* stream = slot(g_StreamSounds, n - kStreamSoundBase);
    // A stream marked destroyed keeps its slot until the Ogg layer frees it, but resolves to null
    // here.
    return stream != nullptr && !stream->m_bDestroyed ? stream : nullptr;
  }
  return nullptr;
}

int Audio_Find(const char* name) {
  // The loop does not stop at the first match, so the last asset with that name wins.
  int found = -1;
  if (name == nullptr) return -1;
  for (size_t i = 0; i < g_SoundNames.size(); ++i) {
    if (g_SoundNames[i] != nullptr && std::strcmp(g_SoundNames[i], name) == 0) found = static_cast<int>(i);
  }
  return found;
}

const char* Audio_Name(int index) {
  if (index < 0 || index >= static_cast<int>(g_SoundNames.size())) return nullptr;
  return g_SoundNames[static_cast<size_t>(index)];
}

int Audio_Number() { return static_cast<int>(g_SoundNames.size()); }

const char* Audio_GetName(int id) {
  if (!g_UseNewAudio) return "<undefined>";
  // An instance id is replaced by the id of the sound its voice plays; only asset ids then yield a
  // name, so a voice playing a buffer sound or a stream gives "<undefined>".
  if (id >= BASE_SOUND_INDEX) {
    CNoise* voice = Audio_GetNoiseFromID(id);
    if (voice == nullptr) return "<undefined>";
    id = voice->m_soundId;
  }
  const char* name = Audio_Name(id);
  return name != nullptr ? name : "<undefined>";
}

bool Audio_Exists(int id) {
  if (!Audio_Active()) return false;
  auto occupied = [](const std::vector<cAudio_Sound*>& table, int index) {
    return index >= 0 && index < static_cast<int>(table.size()) && table[static_cast<size_t>(index)] != nullptr;
  };
  // Bases are tested from the highest down, so each id falls in one range; for an instance id the
  // answer is whether that voice is playing.
  if (id >= BASE_SOUND_INDEX) return Audio_NoiseIsPlaying(Audio_GetNoiseFromID(id));
  if (id >= kStreamSoundBase) return occupied(g_StreamSounds, id - kStreamSoundBase);
  if (id >= kQueueSoundBase) return occupied(g_QueueSounds, id - kQueueSoundBase);
  if (id >= kBufferSoundBase) return occupied(g_BufferSounds, id - kBufferSoundBase);
  return occupied(g_Sounds, id);
}

int Audio_GetSoundType(int id) {
  if (g_fNoAudio) return -1;
  cAudio_Sound* sound = Audio_GetSound(id);
  if (sound == nullptr) return -1;
  return sound->m_bStreamedFromFile ? 1 : 0;
}

// Afterwards no sound id resolves until sounds are loaded or created again.
void Audio_FreeSounds() {
  FreeTable(g_Sounds);
  FreeTable(g_BufferSounds);
  FreeTable(g_QueueSounds);
  FreeTable(g_StreamSounds);
  for (char* name : g_SoundNames) MemoryManager::Free(name);
  g_SoundNames.clear();
}
