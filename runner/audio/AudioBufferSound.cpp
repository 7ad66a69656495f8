// Buffer sounds and play queues (AudioQueue.h): sounds over PCM held in buffers, the queues that
// play them in turn, and the release of played buffers with their asynchronous events.
#include <algorithm>

#include "audio/Audio.h"
#include "audio/AudioEmitter.h"
#include "audio/AudioNoise.h"
#include "audio/AudioQueue.h"
#include "audio/AudioSound.h"
#include "audio/QZOpenAL.h"
#include "core/Console.h"
#include "core/Error.h"
#include "core/WorldConstants.h"
#include "data/AsyncRequest.h"
#include "data/Buffer.h"
#include "data/BufferTable.h"
#include "data/DS_Helpers.h"

namespace {

// Format codes accepted from callers: 1 picks 8-bit and 4 picks 16-bit samples. Any other code is
// rejected before a buffer is made.
constexpr int kBufferU8 = 1, kBufferS16 = 4;

// Sample rates are held to 1000..48000, so 96000 becomes 48000 and 0 or a negative rate becomes
// 1000. A queue stores the clamped rate, and its buffer sounds reuse it.
int ClampRate(int rate) { return std::clamp(rate, 1000, 48000); }

ALenum FormatCode(int format, int channels) {
  // Channel code 1 selects the stereo formats, while codes 0 and 2 both map to mono. This matches
  // the channel count of 2 or 1 later stored on the sound.
  const bool stereo = channels == 1;
  if (format == kBufferU8) return stereo ? AL_FORMAT_STEREO8 : AL_FORMAT_MONO8;
  return stereo ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
}

// The first empty slot of the table, after growing it by `grow` slots when none is empty.
size_t FreeSlot(std::vector<cAudio_Sound*>& table, size_t grow) {
  // The lowest empty slot wins, so an id freed earlier is handed out again by the next creation.
  for (size_t i = 0; i < table.size(); ++i) {
    if (table[i] == nullptr) return i;
  }
  // With no gap the table grows by `grow` null slots and the first new one is returned. For
  // example, a full table of 16 with grow 16 becomes 32 and returns slot 16.
  size_t slot = table.size();
  table.resize(slot + grow, nullptr);
  return slot;
}

cAudio_Sound* QueueSlot(int queueId) {
  // Widening to 64 bits keeps the subtraction from overflowing for ids far below the base. Ids out
  // of range and freed slots both give null.
  int64_t slot = static_cast<int64_t>(queueId) - kQueueSoundBase;
  if (slot < 0 || slot >= static_cast<int64_t>(g_QueueSounds.size())) return nullptr;
  return g_QueueSounds[static_cast<size_t>(slot)];
}

void PostQueueEvent(int queueId, int buffer, bool shutdown) {
  // The three key/value pairs (queue id, released buffer id, shutdown flag) are posted as an
  // asynchronous audio playback event.
  int map = CreateDsMap(3, "queue_id", static_cast<double>(queueId), nullptr, "buffer_id", static_cast<double>(buffer),
                        nullptr, "queue_shutdown", shutdown ? 1.0 : 0.0, nullptr);
  CreateAsynEventWithDSMap(map, ev_async_audio_playback);
}

// Takes one processed buffer off the voice's source, frees the buffer sound over it and reports it
// for a play queue.
void ReleaseOne(CNoise* voice, int queueId, bool shutdown) {
  ALuint id = 0;
  // A single buffer is unqueued, and the OpenAL buffer name it yields is the key for finding the
  // buffer sound made over it.
  alSourceUnqueueBuffers(voice->Source(), 1, &id);
  int buffer = -1;
  // Linear search, where the first buffer sound whose OpenAL buffer matches is freed, which also
  // drops its data-buffer reference. Its data buffer id is kept for the event, and with no match
  // the event carries -1.
  for (size_t slot = 0; slot < g_BufferSounds.size(); ++slot) {
    cAudio_Sound* sound = g_BufferSounds[slot];
    if (sound != nullptr && sound->m_alBuffer == static_cast<int32_t>(id)) {
      buffer = sound->m_bufferId;
      Audio_FreeBufferSound(kBufferSoundBase + static_cast<int>(slot));
      break;
    }
  }
  // Only voices whose sound id lies in the play-queue range, from the queue base up to the stream
  // base, post an event.
  if (voice->m_soundId >= kQueueSoundBase && voice->m_soundId < kStreamSoundBase) {
    PostQueueEvent(queueId, buffer, shutdown);
  }
}

}  // namespace

// Returns kBufferSoundBase plus the claimed slot, or -1 after any rejected argument or OpenAL
// error.
int Audio_CreateBufferSound(int buffer, int format, int rate, int offset, int length, int channels) {
  if (format != kBufferU8 && format != kBufferS16) {
    QZError("audio_create_buffer_sound: unsupported format (use buffer_u8,buffer_s16)");
    return -1;
  }
  IBuffer* data = GetIBuffer(buffer);
  if (data == nullptr) {
    dbg_csol->Output("audio_create_buffer_sound: Invalid buffer id: %d\n", buffer);
    return -1;
  }
  // Grow buffers are refused, and the next check needs a used size above zero.
  if (data->m_Type == eBuffer_Format_Grow) {
    dbg_csol->Output("audio_create_buffer_sound: unsupported buffer type (buffer_grow)\n");
    return -1;
  }
  if (data->m_UsedSize == 0) {
    dbg_csol->Output("audio_create_buffer_sound: not queueing data, buffer %d is empty\n", buffer);
    return -1;
  }
  rate = ClampRate(rate);
  if (channels < 0 || channels > 2) {
    QZError("audio_create_buffer_sound: channels should be audio_mono, audio_stereo, or audio_3d");
    return -1;
  }
  // A negative offset becomes 0, and the sum is taken in 64 bits so it cannot wrap. For example,
  // with used size 1000 and offset 100, length 0 passes and covers 900 bytes, while length 950 is
  // rejected.
  if (offset < 0) offset = 0;
  if (length < 0 || static_cast<int64_t>(offset) + length > data->m_UsedSize) {
    dbg_csol->Output("audio_create_buffer_sound: not enough data in buffer to create sound with offset %d length %d",
                     offset, length);
    return -1;
  }
  const int bytes = length != 0 ? length : data->m_UsedSize - offset;
  // The slot is claimed before any OpenAL call, so each failure after this point must empty it
  // again through `fail`.
  const size_t slot = FreeSlot(g_BufferSounds, 16);
  cAudio_Sound* sound = new cAudio_Sound();
  g_BufferSounds[slot] = sound;
  auto fail = [&]() {
    delete sound;
    g_BufferSounds[slot] = nullptr;
    return -1;
  };
  ALuint id = 0;
  alGenBuffers(1, &id);
  if (checkAL("Audio_CreateBufferSound(1)") != 0) return fail();
  // OpenAL copies the bytes into its own buffer, and the sound keeps that buffer's name plus the
  // data buffer id.
  alBufferData(id, FormatCode(format, channels), data->m_pData + offset, bytes, rate);
  if (checkAL("Audio_CreateBufferSound(2)") != 0) {
    alDeleteBuffers(1, &id);
    fail();
    dbg_csol->Output("audio_create_buffer_sound: can't create buffer from this data - please check the parameters");
    return -1;
  }
  sound->m_alBuffer = static_cast<int32_t>(id);
  // The stored channel count is 2 for code 1 and 1 otherwise, the same split as FormatCode.
  sound->m_channels = channels == 1 ? 2 : 1;
  sound->m_bufferId = buffer;
  sound->m_sampleRate = rate;
  const int sampleBytes = format == kBufferS16 ? 2 : 1;
  // Seconds = bytes / (rate × channels × bytes per sample). For example, 88200 bytes of stereo
  // 16-bit at 44100 gives 88200 / (44100 × 2 × 2) = 0.5.
  sound->m_length = static_cast<float>(bytes) / static_cast<float>(rate * sound->m_channels * sampleBytes);
  // Each buffer sound holds one reference on its data buffer, and Audio_FreeBufferSound gives it
  // back.
  ++data->m_RefCount;
  return kBufferSoundBase + static_cast<int>(slot);
}

bool Audio_FreeBufferSound(int soundId) {
  // Ids outside the buffer-sound range and already freed slots return false, so freeing the same
  // id twice does nothing the second time.
  int64_t slot = static_cast<int64_t>(soundId) - kBufferSoundBase;
  if (slot < 0 || slot >= static_cast<int64_t>(g_BufferSounds.size())) return false;
  cAudio_Sound* sound = g_BufferSounds[static_cast<size_t>(slot)];
  if (sound == nullptr) return false;
  // Every active voice playing this sound id is stopped before the sound is deleted.
  for (CNoise* voice : playingsounds) {
    if (voice->mActive && voice->m_soundId == soundId) Audio_StopSoundNoise(voice, true);
  }
  // The reference is dropped only while the data buffer still exists. A count already at zero is
  // reported but still decremented.
  if (IBuffer* data = GetIBuffer(sound->m_bufferId)) {
    if (data->m_RefCount <= 0) dbg_csol->Output("Decrementing buffer ref count to less than zero\n");
    --data->m_RefCount;
  }
  delete sound;
  g_BufferSounds[static_cast<size_t>(slot)] = nullptr;
  return true;
}

// A play queue is a sound with no OpenAL buffer (-1). It records the format, clamped rate and
// channel code that its queued buffer sounds are created with.
int Audio_CreatePlayQueue(int format, int rate, int channels) {
  if (channels < 0 || channels > 2) {
    QZError("audio_create_play_queue: channels should be audio_mono, audio_stereo, or audio_3d");
    return -1;
  }
  if (format != kBufferU8 && format != kBufferS16) {
    QZError("audio_create_play_queue: unsupported format (use buffer_u8,buffer_s16)");
    return -1;
  }
  // Queue slots grow one at a time.
  const size_t slot = FreeSlot(g_QueueSounds, 1);
  cAudio_Sound* queue = new cAudio_Sound();
  queue->m_alBuffer = -1;
  queue->m_channels = 1;
  queue->m_length = 0.0f;
  queue->m_sampleRate = ClampRate(rate);
  queue->m_queueFormat = format;
  queue->m_queueChannels = channels;
  queue->m_bIsPlayQueue = true;
  g_QueueSounds[slot] = queue;
  const int id = kQueueSoundBase + static_cast<int>(slot);
  dbg_csol->Output("create queue %d\n", id);
  return id;
}

int Audio_QueueBufferSound(int queueId, int buffer, int offset, int length) {
  // Each call turns a span of a data buffer into a buffer sound with the queue's settings and
  // appends it to the queue's voice. The result is that voice's instance id, the same for every
  // call on one queue.
  if (!Audio_Active()) return -1;
  cAudio_Sound* queue = QueueSlot(queueId);
  if (queue == nullptr) {
    dbg_csol->Output("audio_queue_buffer_sound : Invalid queue id: %d\n", queueId);
    return -1;
  }
  int soundId = Audio_CreateBufferSound(buffer, queue->m_queueFormat, queue->m_sampleRate, offset, length,
                                        queue->m_queueChannels);
  cAudio_Sound* sound = Audio_GetSound(soundId);
  // A failed creation returns -1, which lies below the buffer-sound base, so this check rejects
  // it.
  if (soundId < kBufferSoundBase || sound == nullptr) {
    dbg_csol->Output("audio_queue_buffer_sound : Invalid buffer sound id: %d\n", soundId);
    return -1;
  }
  // The first call claims a voice at priority 10 and keeps it on the queue, and later calls append
  // to that same voice.
  CNoise* voice = queue->m_pQueueVoice;
  if (voice == nullptr) {
    voice = Audio_GetSoundSourceToPlay(queueId, 10.0f);
    if (voice == nullptr) {
      // No voice can be had: the new buffer sound would never play or be released.
      Audio_FreeBufferSound(soundId);
      return -1;
    }
    // A fresh instance id from the global counter names this voice to callers. Its sound id is the
    // queue id, which puts it in the range ReleaseOne posts events for.
    voice->m_instanceId = g_NoiseHandleIndex++;
    voice->m_soundId = queueId;
    voice->m_gain = 1.0f;
    voice->m_fadeEndTime = 0;
    voice->m_listenerMask = g_GlobalListenerMask;
    voice->m_bLoop = false;
    voice->m_priority = 10.0f;
    ALuint source = voice->Source();
    Audio_SetListenerRelative(source, queue);
    alSourcei(source, AL_SOURCE_DISTANCE_MODEL, 0);
    queue->m_pQueueVoice = voice;
  }
  // A buffer sound whose OpenAL buffer name is 0 is not queued.
  if (sound->m_alBuffer != 0) {
    ALuint id = static_cast<ALuint>(sound->m_alBuffer);
    alSourceQueueBuffers(voice->Source(), 1, &id);
    if (ALenum error = alGetError()) dbg_csol->Output("audio_queue_buffer_sound : OpenAL Error queueing buffer %d\n", error);
    // Looping stays off, so each buffer plays once and then counts as processed for release.
    alSourcei(voice->Source(), AL_LOOPING, 0);
  }
  // Reports and clears any OpenAL error still pending from the setup above.
  if (ALenum error = alGetError()) dbg_csol->Output("audio_queue_buffer_sound : OpenAL Error playing queued sound %d\n", error);
  return voice->m_instanceId;
}

void Audio_Unqueue_Processed_Buffers(CNoise* voice, int queueId, bool shutdown) {
  if (voice == nullptr || voice->mSource < 0) return;
  // Starts at -1 so a failed query runs the loop zero times. Otherwise each processed buffer is
  // released in turn.
  ALint processed = -1;
  alGetSourcei(voice->Source(), AL_BUFFERS_PROCESSED, &processed);
  for (ALint i = 0; i < processed; ++i) ReleaseOne(voice, queueId, shutdown);
}

bool Audio_FreePlayQueue(int queueId) {
  cAudio_Sound* queue = QueueSlot(queueId);
  if (queue == nullptr) return false;
  if (CNoise* voice = queue->m_pQueueVoice) {
    ALuint source = voice->Source();
    // Playing and then stopping leaves the source stopped, and a stopped source counts all its
    // queued buffers as processed. So the loop below frees every remaining buffer sound and posts
    // a shutdown event for each.
    alSourcePlay(source);
    alSourceStop(source);
    ALint processed = 0;
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
    for (ALint i = 0; i < processed; ++i) ReleaseOne(voice, queueId, true);
    // The voice is stopped and detached only after its buffers are released, because ReleaseOne
    // still reads its source.
    Audio_StopSoundNoise(voice, true);
    queue->m_pQueueVoice = nullptr;
  }
  delete queue;
  // QueueSlot already proved the id is in range, so this index is valid.
  g_QueueSounds[static_cast<size_t>(queueId - kQueueSoundBase)] = nullptr;
  return true;
}

// Meant to run each tick: every live queue that has a voice releases its finished buffers and
// reports them with shutdown false.
void Audio_TickQueues() {
  for (size_t slot = 0; slot < g_QueueSounds.size(); ++slot) {
    if (g_QueueSounds[slot] == nullptr) continue;
    const int queueId = kQueueSoundBase + static_cast<int>(slot);
    if (CNoise* voice = Audio_GetNoiseFromQueuedSoundID(queueId)) Audio_Unqueue_Processed_Buffers(voice, queueId, false);
  }
}
