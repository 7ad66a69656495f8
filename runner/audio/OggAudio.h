// The Ogg Vorbis layer as the voices see it: decoding a whole sound into a mixer buffer, streaming
// compressed and file sounds on their voice's source through four workers (the voice on source i
// streams on worker i mod 4, channel i div 4), and the sync groups. Main thread only; the workers
// and group threads are reached only through requests.
#pragma once

struct CNoise;
struct SOggChannel;
struct cAudio_Sound;
class COggThread;
struct OverlayCanvas;

namespace COggAudio {

// Sets up `workers` workers over the first `sources` sources rounded down to a multiple of the
// worker count (no threads yet: a worker starts when a sound first needs it).
void Init(int workers, int sources);
// Decodes the sound's whole Ogg data into a new mixer buffer of 16-bit samples at the stream's
// rate (the buffer owns its samples); the buffer id, or 0 when the data does not decode.
int DecompressOgg(cAudio_Sound* sound);
// Starts the sound's stream on the voice's source (group -1) or adds it to a sync group. Without a
// group: the channel number, or -1 when the sound's file is unknown or no worker can be had. With
// a group: the slot it took, 0 for a group that does not exist.
int Play_Sound(cAudio_Sound* sound, CNoise* voice, int group);
void Stop_Sound(int source);
void Pause_Sound(int source);
void Resume_Sound(int source, CNoise* voice);
void Seek_Sound(int source, float seconds);
// The worker of a source index (started when needed; null when it cannot be) and its channel.
COggThread* GetThreadForChannel(int source, int* channel);
// The stream channel of a source index (its worker's, when the worker exists), or with a group the
// group's first channel on that source index; null when none.
SOggChannel* GetOggChannel(int source, int group);
// What a stream channel's worker has done with it, copied under the worker's (or group's) lock:
// the fields the worker writes while the main thread reads them.
struct ChannelProgress {
  int buffersPlayed = 0;
  int seekMs = 0;
  float seekSeconds = 0.0f;
  int command = 0;  // the request the worker has not taken yet (0: none)
};
// False, leaving `out` alone, when GetOggChannel finds no channel.
bool GetChannelProgress(int source, int group, ChannelProgress* out);
// The per-frame service: worker errors and polling, finished voices, released file streams, group
// errors and groups that gave up. `voices` is the voice table (playingsounds).
void Tick(const void* voices);
// Waits until every worker thread has stopped working; Unsuspend lets them go on.
void Suspend();
void Unsuspend();
// Stops every worker and deletes every sync group.
void Quit();
// Fills the sound's rate, channels and length from its stream (finding an external sound's file).
void CalcSoundInfo(cAudio_Sound* sound);
// True when streams are polled from the main thread (a worker thread could not start).
bool Polling();

// Sync groups: the index of a new group (its thread running), or -1 when none could be made.
int Create_SyncThread(bool loop);
void Delete_SyncThread(int group);
void StartSyncGroup(int group);
void StopSyncGroup(int group);
void PauseSyncGroup(int group);
void ResumeSyncGroup(int group);
bool IsSyncGroupPlaying(int group);
// Seconds into the group's music; -1 for a group that does not exist.
float GetSyncGroupTrackPos(int group);
void DebugSyncGroup(int group);
// The sync-group page of the performance overlay.
void SyncDrawDebug(const OverlayCanvas& canvas);

}  // namespace COggAudio
