// File streams and the sync-group operations game code reaches (AudioQueue.h).
#include <cstring>

#include "audio/Audio.h"
#include "audio/AudioGroup.h"
#include "audio/AudioNoise.h"
#include "audio/AudioQueue.h"
#include "audio/AudioSound.h"
#include "audio/OggAudio.h"
#include "audio/OggChannel.h"
#include "core/Console.h"
#include "core/OverlayPages.h"
#include "core/RValue.h"
#include "data/LoadSave.h"

// The save area is searched before the bundle, so a save file with the same name is the one
// streamed; the full path found is stored twice, as file name and stream path.
int Audio_CreateStream(const char* fileName) {
  char path[LOADSAVE_NAME_MAX] = "";
  if (fileName != nullptr && LoadSave::SaveFileExists(fileName)) {
    LoadSave::_GetSaveFileName(path, sizeof path, fileName);
  } else if (fileName != nullptr && LoadSave::BundleFileExists(fileName)) {
    LoadSave::_GetBundleFileName(path, sizeof path, fileName);
  } else {
    dbg_csol->Output("audio_create_stream : could not file file '%s'\n", fileName != nullptr ? fileName : "");
    return -1;
  }
  // The first empty slot is reused; destroyed streams still hold their slots until the Ogg layer
  // frees them.
  size_t slot = 0;
  while (slot < g_StreamSounds.size() && g_StreamSounds[slot] != nullptr) ++slot;
  if (slot == g_StreamSounds.size()) g_StreamSounds.push_back(nullptr);
  cAudio_Sound* stream = new cAudio_Sound();
  // Marked as streamed and compressed so that IsOgg sends it through the Ogg layer; its length
  // starts at 0.
  stream->m_alBuffer = 0;
  stream->m_channels = 1;
  stream->m_length = 0.0f;
  stream->m_bStreamedFromFile = true;
  stream->m_bCompressed = true;
  stream->m_pFileName = QZStrDup(path);
  stream->m_pStreamPath = QZStrDup(path);
  g_StreamSounds[slot] = stream;
  // The id is the base plus the slot, so slot 2 gives 300002.
  const int id = kStreamSoundBase + static_cast<int>(slot);
  dbg_csol->Output("create stream %d\n", id);
  return id;
}

int Audio_DestroyStream(int streamId) {
  // Ids at or above BASE_SOUND_INDEX are voice instances, not streams.
  if (streamId < kStreamSoundBase || streamId >= BASE_SOUND_INDEX) {
    dbg_csol->Output("audio_destroy_stream : Invalid stream id: %d\n", streamId);
    return -1;
  }
  size_t slot = static_cast<size_t>(streamId - kStreamSoundBase);
  // An already destroyed stream also gives -1, so a second destroy does nothing.
  if (slot >= g_StreamSounds.size() || g_StreamSounds[slot] == nullptr || g_StreamSounds[slot]->m_bDestroyed) return -1;
  // Every active voice playing this stream is stopped at once.
  for (CNoise* voice : playingsounds) {
    if (voice->mActive && voice->m_soundId == streamId) Audio_StopSoundNoise(voice, true);
  }
  // The Ogg layer frees the record once no stream channel reads it any more.
  g_StreamSounds[slot]->m_bDestroyed = true;
  return 1;
}

int Audio_CreateSyncGroup(int looping) {
  // Any positive looping value makes the group loop.
  int group = COggAudio::Create_SyncThread(looping > 0);
  checkAL("Audio_CreateSyncGroup");
  return group;
}

void Audio_DestroySyncGroup(int group) { COggAudio::Delete_SyncThread(group); }

int Audio_PlayInSyncGroup(int group, int soundId) {
  if (!Audio_Active()) return -1;
  cAudio_Sound* sound = Audio_GetSound(soundId);
  if (sound == nullptr) {
    dbg_csol->Output("Error: no sound exists for soundid %d\n", soundId);
    return -1;
  }
  // A sync group plays only through the Ogg layer, so a sound held in a mixer buffer is refused.
  if (!sound->IsOgg()) {
    dbg_csol->Output("Error: cannot play uncompressed sounds in a sync group\n");
    return -1;
  }
  if (!g_AudioGroups.IsGroupLoaded(sound->m_group)) {
    const char* name = Audio_Name(soundId);
    dbg_csol->Output("%s: Audio Group %d is not loaded\n", name != nullptr ? name : "<undefined>", sound->m_group);
    return -1;
  }
  // The sound's path is resolved before the Ogg layer starts it.
  Ogg_ResolvePath(sound);
  return COggAudio::Play_Sound(sound, nullptr, group);
}

void Audio_StartSyncGroup(int group) { COggAudio::StartSyncGroup(group); }
void Audio_StopSyncGroup(int group) { COggAudio::StopSyncGroup(group); }
void Audio_PauseSyncGroup(int group) { COggAudio::PauseSyncGroup(group); }
void Audio_ResumeSyncGroup(int group) { COggAudio::ResumeSyncGroup(group); }
float Audio_SyncGroupGetTrackPos(int group) { return COggAudio::GetSyncGroupTrackPos(group); }

// Always false while the engine is off.
bool Audio_SyncGroupIsPlaying(int group) { return Audio_Active() && COggAudio::IsSyncGroupPlaying(group); }

void Audio_SyncGroupDebug(int group) {
  // -1 clears the display flags; any other group sets a flag before the Ogg layer debugs that
  // group.
  GraphicsPerf::ms_DisplayFlags = group == -1 ? 0 : 32;
  COggAudio::DebugSyncGroup(group);
}
