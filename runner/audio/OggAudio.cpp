// The Ogg Vorbis layer's entry points (OggAudio.h): whole-sound decoding, routing voices to the
// streaming workers, the requests on a voice's stream, the per-frame service and the sync groups.
#include "audio/OggAudio.h"

#include <vector>

#include "audio/AudioNoise.h"
#include "audio/AudioSound.h"
#include "audio/OggChannel.h"
#include "audio/OggSyncThread.h"
#include "audio/OggThread.h"
#include "audio/QZOpenAL.h"
#include "core/Console.h"
#include "core/MemoryManager.h"
#include "core/OverlayPages.h"

namespace {

// Array of g_numWorkers stream workers, allocated by Init and freed by Quit. A worker's thread is
// created only when a source first maps to it.
COggThread* g_workers = nullptr;
// Zero before Init and after Quit; Suspend returns early on it and the worker loops then run no
// iterations.
int g_numWorkers = 0;
// Number of sources served by workers, always a whole multiple of g_numWorkers.
int g_numChannels = 0;
// A group's id is its index here. Deleted groups leave a nullptr slot, so later ids never shift
// until Quit clears the vector.
std::vector<COggSyncThread*> g_syncGroups;
// -1 means SyncDrawDebug draws no group.
int g_debugSyncGroup = -1;

// Gives an empty name for a sound without a file name, so the log formats never receive a null %s.
const char* SoundName(const cAudio_Sound* sound) { return sound->m_pFileName != nullptr ? sound->m_pFileName : ""; }

// Null for a negative, out-of-range or deleted group.
COggSyncThread* Group(int group) {
  return group >= 0 && group < static_cast<int>(g_syncGroups.size()) ? g_syncGroups[static_cast<size_t>(group)]
                                                                     : nullptr;
}

// The active flag of a channel, read under its owner's lock.
bool ChannelActive(COggThread* worker, SOggChannel* channel) {
  // active is shared with the owner's thread, so it is read only while holding the lock.
  worker->Lock();
  bool active = channel->active;
  worker->Unlock();
  return active;
}

// True when no stream channel plays the sound any more; the channels then forget it. A channel
// whose active flag is clear has closed its decoder, so nothing reads the sound's bytes.
bool ReleaseSound(const cAudio_Sound* sound) {
  // Generic over the owner, so the same check works for stream workers and sync groups. The search
  // and the clearing happen under one lock, so that owner's channels cannot change between them.
  auto forget = [sound](auto* owner, int count) {
    owner->Lock();
    for (int i = 0; i < count; ++i) {
      if (owner->Channel(i)->activeSound == sound && owner->Channel(i)->active) {
        // Unlocks before the early return so the owner is not left locked.
        owner->Unlock();
        return false;
      }
    }
    for (int i = 0; i < count; ++i) {
      SOggChannel* channel = owner->Channel(i);
      if (channel->activeSound == sound) channel->activeSound = nullptr;
      if (channel->pendingSound == sound) channel->pendingSound = nullptr;
    }
    owner->Unlock();
    return true;
  };
  // Stops at the first owner still playing the sound. Owners visited before it have already had
  // their references cleared, and Tick retries the whole release on a later frame.
  for (int w = 0; w < g_numWorkers; ++w) {
    if (g_workers[w].Created() && !forget(&g_workers[w], g_workers[w].NumChannels())) return false;
  }
  for (COggSyncThread* group : g_syncGroups) {
    if (group != nullptr && !forget(group, group->NumChannels())) return false;
  }
  return true;
}

}  // namespace

namespace COggAudio {

void Init(int workers, int sources) {
  // Tears down any earlier workers and groups first, so Init can be called more than once.
  Quit();
  // There is at least one worker, and sources are rounded down to a multiple of it: 3 workers and
  // 32 sources give 30 channels, so sources 30 and 31 get no stream channel.
  g_numWorkers = workers > 0 ? workers : 1;
  g_numChannels = sources / g_numWorkers * g_numWorkers;
  g_workers = new COggThread[static_cast<size_t>(g_numWorkers)];
  g_syncGroups.reserve(8);
}

// Decodes the whole sound into one OpenAL buffer and returns its id, or 0 on any failure. The
// stack channel points at the sound so that the read callbacks, which get the channel as their
// data source, take their bytes from it.
int DecompressOgg(cAudio_Sound* sound) {
  if (sound->m_pOggData == nullptr || sound->m_oggDataLength <= 0) return 0;
  dbg_csol->Output("Decoding ogg %s ...\n", SoundName(sound));
  SOggChannel channel;
  channel.activeSound = sound;
  int result = ov_open_callbacks(&channel, &channel.file, nullptr, 0, Ogg_ov_callbacks);
  if (result < 0) {
    dbg_csol->Output("Error %d opening ogg stream for %s\n", result, SoundName(sound));
    return 0;
  }
  channel.open = true;
  vorbis_info* info = ov_info(&channel.file, -1);
  const bool mono = info->channels == 1;
  ogg_int64_t frames = ov_pcm_total(&channel.file, -1);
  // Samples are 16-bit: 2 bytes per mono frame and 4 per stereo frame, so 44100 stereo frames give
  // 176400 bytes.
  int64_t size = (mono ? 2 : 4) * static_cast<int64_t>(frames);
  // A stream of more than two channels cannot be played as stereo; its size is also bounded by
  // what one buffer can describe.
  if (frames <= 0 || info->channels > 2 || size > 0x7FFFFFFF || info->rate <= 0) {
    dbg_csol->Output("Error %d opening ogg stream for %s\n", frames <= 0 ? static_cast<int>(frames) : -1,
                     SoundName(sound));
    return 0;
  }
  char* block = static_cast<char*>(MemoryManager::Alloc(static_cast<size_t>(size), __FILE__, __LINE__, false));
  if (block == nullptr) {
    dbg_csol->Output("ERROR: failed to allocate buffer of %d bytes for sound %s\n", static_cast<int>(size),
                     SoundName(sound));
    return 0;
  }
  int64_t read = 0;
  // Ogg_Read can return fewer bytes than asked, so this loops. A return of 0 (end) or below 0
  // (error, logged) ends the loop early.
  while (read < size) {
    int section = 0;
    long n = Ogg_Read(&channel.file, block + read, static_cast<int>(size - read), &section);
    if (n < 0) dbg_csol->Output("ov_read error: %d\n", static_cast<int>(n));
    if (n <= 0) break;
    read += n;
  }
  // A short read is only logged; the buffer is then filled with the bytes that were actually read.
  if (read != size) {
    dbg_csol->Output("Ogg unexpected decompressed size: %d (expected: %d)\n", static_cast<int>(read),
                     static_cast<int>(size));
  }
  // The rate and channel count are stored before the upload, so they stay set even if alBufferData
  // then fails.
  sound->m_sampleRate = static_cast<int32_t>(info->rate);
  sound->m_channels = mono ? 1 : 2;
  ALuint id = 0;
  alGenBuffers(1, &id);
  alBufferData(id, mono ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, block, static_cast<ALsizei>(read),
               static_cast<ALsizei>(info->rate));
  if (checkAL("DecompressOgg: alBufferData") != 0) {
    // The buffer holds nothing (nothing was read): it gives its block back.
    alDeleteBuffers(1, &id);
    MemoryManager::Free(block);
    return 0;
  }
  return static_cast<int>(id);
}

// Sources are interleaved over workers: worker source % n, channel source / n, so with 4 workers
// source 10 goes to worker 2, channel 2. The worker's thread starts on first use with
// g_numChannels / n channels. On failure, channel is not written.
COggThread* GetThreadForChannel(int source, int* channel) {
  if (g_workers == nullptr || source < 0 || source >= g_numChannels) return nullptr;
  COggThread* worker = &g_workers[source % g_numWorkers];
  if (!worker->Created() && !worker->Create(source % g_numWorkers, g_numWorkers, g_numChannels / g_numWorkers)) {
    return nullptr;
  }
  *channel = source / g_numWorkers;
  return worker;
}

// With a group, the channel is found by its source index within that group. Without one, the
// worker mapping of GetThreadForChannel is used, but no worker is started.
SOggChannel* GetOggChannel(int source, int group) {
  if (group >= 0) {
    COggSyncThread* g = Group(group);
    if (g == nullptr) return nullptr;
    for (int i = 0; i < g->NumChannels(); ++i) {
      if (g->Channel(i)->sourceIndex == source) return g->Channel(i);
    }
    return nullptr;
  }
  if (g_workers == nullptr || source < 0 || source >= g_numChannels) return nullptr;
  COggThread* worker = &g_workers[source % g_numWorkers];
  return worker->Created() ? worker->Channel(source / g_numWorkers) : nullptr;
}

bool GetChannelProgress(int source, int group, ChannelProgress* out) {
  SOggChannel* channel = GetOggChannel(source, group);
  if (channel == nullptr) return false;
  // The four fields are copied under the owner's lock, so they all come from one moment of the
  // worker's progress.
  auto copy = [channel, out](auto* owner) {
    owner->Lock();
    out->buffersPlayed = channel->buffersPlayed;
    out->seekMs = channel->seekMs;
    out->seekSeconds = channel->seekSeconds;
    out->command = channel->command;
    owner->Unlock();
  };
  if (group >= 0) {
    // Group(group) is non-null here, because GetOggChannel already found a channel in it.
    copy(Group(group));
  } else {
    copy(&g_workers[source % g_numWorkers]);
  }
  return true;
}

// Returns -1 for a streamed sound without a resolved path or when no worker takes the voice, 0
// when the group is missing, and otherwise the slot or channel the sound was given.
int Play_Sound(cAudio_Sound* sound, CNoise* voice, int group) {
  if (sound->m_bStreamedFromFile && sound->m_pStreamPath == nullptr) {
    dbg_csol->Output("COggAudio::PlaySound- could not find audio file for sound %s\n", SoundName(sound));
    return -1;
  }
  if (group >= 0) {
    COggSyncThread* g = Group(group);
    if (g == nullptr) return 0;
    int slot = 0;
    g->Play_Sound(&slot, sound);
    return slot;
  }
  int channel = 0;
  // Without a voice there is no source to map, so this fails the same way as an unmapped source.
  COggThread* worker = voice != nullptr ? GetThreadForChannel(voice->mSource, &channel) : nullptr;
  if (worker == nullptr) return -1;
  worker->Play_Sound(channel, sound, voice);
  return channel;
}

void Stop_Sound(int source) {
  int channel = 0;
  if (COggThread* worker = GetThreadForChannel(source, &channel)) worker->Stop_Sound(channel);
}

void Seek_Sound(int source, float seconds) {
  int channel = 0;
  if (COggThread* worker = GetThreadForChannel(source, &channel)) worker->Seek_Sound(channel, seconds);
}

// A playing source is paused in OpenAL directly, and a paused one is left alone. Any other state,
// such as a stream whose buffers are not yet queued, is handed to the worker as a pause request.
void Pause_Sound(int source) {
  if (g_pAudioSources == nullptr || source < 0 || source >= g_NumSources) return;
  ALint state = AL_INITIAL;
  alGetSourcei(g_pAudioSources[source], AL_SOURCE_STATE, &state);
  if (state == AL_PAUSED) return;
  if (state == AL_PLAYING) {
    alSourcePause(g_pAudioSources[source]);
    return;
  }
  int channel = 0;
  if (COggThread* worker = GetThreadForChannel(source, &channel)) worker->PauseResume_Sound(channel, true);
}

// Mirrors Pause_Sound. On a paused source the voice's listener mask is applied before
// alSourcePlay, so voice must be non-null on that path.
void Resume_Sound(int source, CNoise* voice) {
  if (g_pAudioSources == nullptr || source < 0 || source >= g_NumSources) return;
  ALint state = AL_INITIAL;
  alGetSourcei(g_pAudioSources[source], AL_SOURCE_STATE, &state);
  if (state == AL_PLAYING) return;
  if (state == AL_PAUSED) {
    alcSetListenerMask(voice->m_listenerMask);
    alSourcePlay(g_pAudioSources[source]);
    return;
  }
  int channel = 0;
  if (COggThread* worker = GetThreadForChannel(source, &channel)) worker->PauseResume_Sound(channel, false);
}

void Tick(const void* voices) {
  // voices must point at a std::vector<CNoise*> indexed by source; the cast does not check this.
  const std::vector<CNoise*>& table = *static_cast<const std::vector<CNoise*>*>(voices);
  for (int w = 0; w < g_numWorkers; ++w) {
    COggThread* worker = &g_workers[w];
    if (!worker->Created()) continue;
    worker->Tick();
    for (int j = 0; j < worker->NumChannels(); ++j) {
      SOggChannel* channel = worker->Channel(j);
      // Stops scanning this worker's remaining channels at the first one whose source index is
      // past the end of the table.
      if (channel->sourceIndex >= static_cast<int>(table.size())) break;
      CNoise* voice = table[static_cast<size_t>(channel->sourceIndex)];
      if (voice->mSource != channel->sourceIndex) {
        dbg_csol->Output("Ogg channel %d is out of step with its voice\n", channel->sourceIndex);
        continue;
      }
      // A voice whose stream has ended is given back, also when its sound no longer resolves (a
      // destroyed stream): the voice would otherwise stay taken for good.
      if (voice->mActive && voice->mbOggSound && !ChannelActive(worker, channel)) Audio_SetNoiseInactive(voice);
    }
  }
  // Walks backward. A destroyed stream is deleted only once ReleaseSound finds no channel playing
  // it; otherwise it is retried on a later tick. The slot becomes nullptr so the indices of other
  // streams stay put.
  for (size_t i = g_StreamSounds.size(); i-- > 0;) {
    cAudio_Sound* stream = g_StreamSounds[i];
    if (stream == nullptr || !stream->m_bDestroyed || !ReleaseSound(stream)) continue;
    delete stream;
    g_StreamSounds[i] = nullptr;
  }
  for (size_t i = 0; i < g_syncGroups.size(); ++i) {
    // A group whose Tick returns true is deleted in the same pass; its slot becomes nullptr and
    // the loop carries on.
    if (g_syncGroups[i] != nullptr && g_syncGroups[i]->Tick()) Delete_SyncThread(static_cast<int>(i));
  }
}

void Suspend() {
  // Does nothing before Init. The request flag is raised before each worker is suspended.
  if (g_numWorkers == 0) return;
  g_bOggSuspendRequest = true;
  for (int w = 0; w < g_numWorkers; ++w) g_workers[w].Suspend();
}

// Only clears the request flag and calls nothing on the workers.
void Unsuspend() { g_bOggSuspendRequest = false; }

void Quit() {
  // Each worker is quit before the array is freed. With no workers the loop is empty and deleting
  // nullptr does nothing, which is what lets Init call Quit first.
  for (int w = 0; w < g_numWorkers; ++w) g_workers[w].Quit();
  delete[] g_workers;
  g_workers = nullptr;
  g_numWorkers = 0;
  for (size_t i = 0; i < g_syncGroups.size(); ++i) Delete_SyncThread(static_cast<int>(i));
  g_syncGroups.clear();
}

void CalcSoundInfo(cAudio_Sound* sound) {
  Ogg_ResolvePath(sound);
  GetStreamInfo(sound);
}

bool Polling() { return g_bOggMainThreadPolling.load(); }

// The slot is pushed before Create so the group learns its own index. If Create fails, the slot
// stays nullptr and -1 is returned, so that index is never handed out. Each group gets the
// per-worker channel count, or 32 before Init.
int Create_SyncThread(bool loop) {
  COggSyncThread* group = new COggSyncThread();
  group->SetAutomaticSlots(true);
  group->SetLoop(loop);
  int index = static_cast<int>(g_syncGroups.size());
  g_syncGroups.push_back(group);
  if (!group->Create(index, 4, g_numWorkers > 0 ? g_numChannels / g_numWorkers : 32, true)) {
    delete group;
    g_syncGroups.back() = nullptr;
    return -1;
  }
  return index;
}

// The group is quit before it is deleted. Its slot is then cleared, and the debug view is switched
// off if it was showing this group.
void Delete_SyncThread(int group) {
  COggSyncThread* g = Group(group);
  if (g == nullptr) return;
  g->Quit();
  delete g;
  g_syncGroups[static_cast<size_t>(group)] = nullptr;
  if (g_debugSyncGroup == group) g_debugSyncGroup = -1;
}

void StartSyncGroup(int group) {
  if (COggSyncThread* g = Group(group)) g->StartSyncGroup();
}

void StopSyncGroup(int group) {
  if (COggSyncThread* g = Group(group)) g->StopSyncGroup();
}

void PauseSyncGroup(int group) {
  if (COggSyncThread* g = Group(group)) g->PauseSyncGroup();
}

void ResumeSyncGroup(int group) {
  if (COggSyncThread* g = Group(group)) g->ResumeSyncGroup();
}

bool IsSyncGroupPlaying(int group) {
  COggSyncThread* g = Group(group);
  return g != nullptr && g->IsPlaying();
}

// -1 marks a missing group.
float GetSyncGroupTrackPos(int group) {
  COggSyncThread* g = Group(group);
  return g != nullptr ? g->TrackPosition() : -1.0f;
}

// The index is not checked here; for an index with no group, SyncDrawDebug prints only the group
// count.
void DebugSyncGroup(int group) { g_debugSyncGroup = group; }

void SyncDrawDebug(const OverlayCanvas& c) {
  if (g_debugSyncGroup == -1) return;
  const uint32_t outline = 0xFF000000u, white = 0xFFFFFFFFu;
  const int count = static_cast<int>(g_syncGroups.size());
  COggSyncThread* group = Group(g_debugSyncGroup);
  if (group == nullptr) {
    c.print(10, 100, outline, white, "Audio Sync Count %d", count);
    return;
  }
  c.print(10, 100, outline, white, "Audio Sync Count %d Debug %d, %d channels, %d fails", count, g_debugSyncGroup,
          group->SoundsAdded(), group->RestartCount());
  const float line = static_cast<float>(c.lineHeight);
  float y = 100 + 2 * line;
  const ALuint source = group->Source();
  ALint queued = 0, offset = 0, state = AL_INITIAL;
  alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
  alGetSourcei(source, AL_SAMPLE_OFFSET, &offset);
  alGetSourcei(source, AL_SOURCE_STATE, &state);
  // Assumes 2 channels when the first channel reports none.
  const int channels = group->Channel(0)->channels > 0 ? group->Channel(0)->channels : 2;
  if (queued > 0) {
    c.rectangle(10, y, 100, line, white);
    // The marker's x is 10 plus offset * 100 * 2 * channels / 16384, so with 2 channels an offset
    // of 2048 lands at 60.
    c.rectangle(10 + static_cast<float>(offset) * 100 * 2 * channels / 16384, y, 1, line, 0xFF0000FFu);
    // Each further queued buffer is drawn as its own box: the second at 115 and the third at 220.
    for (ALint i = 1; i < queued; ++i) c.rectangle(115 + 105 * static_cast<float>(i - 1), y, 100, line, white);
  }
  c.print(10, y, outline, white, "%d buffers queued", queued);
  y += 2 * line;
  const int64_t track = group->TrackFrames();
  for (int i = 0; i < group->SoundsAdded() && i < group->NumChannels(); ++i) {
    SOggChannel* channel = group->Channel(i);
    const cAudio_Sound* sound = channel->pendingSound;
    // The base colour depends on whether the pending sound's gain is above 0.01; an initial,
    // paused or stopped source state overrides it.
    uint32_t colour = sound != nullptr && sound->m_gain > 0.01f ? 0xFF00FF00u : 0xFF0000FFu;
    if (state == AL_INITIAL) colour = 0xFF00FFFFu;
    else if (state == AL_PAUSED) colour = 0xFFFF0000u;
    else if (state == AL_STOPPED) colour = 0xFFFF00FFu;
    const long long length = channel->streamLength;
    // Bytes show as 0 while the source is initial or the length is INT64_MAX.
    const long long total = state == AL_INITIAL || length == INT64_MAX ? 0 : length;
    // The rate shows 44100 when unset. The sync position is track % length, so track 1000 with
    // length 300 shows 100, and a length of 0 shows 0 without dividing.
    c.print(10, y, outline, colour, "Channel %d : %s : %lld bytes %d channels %d hz synclen %lld (%lld)", i,
            sound != nullptr && sound->m_pFileName != nullptr ? sound->m_pFileName : "NULL", total, channel->channels,
            channel->rate > 0 ? channel->rate : 44100, length, length > 0 ? track % length : 0);
    y += line;
  }
}

}  // namespace COggAudio
