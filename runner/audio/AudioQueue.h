// Sounds made at run time and the operations game code reaches them through: buffer sounds (raw
// PCM in a buffer), play queues (buffers played one after the other, each reported back by an
// asynchronous event of subtype 74 once played), file streams (Ogg files of the save or bundle
// area), recording from the capture device (event 73), and sync groups. Main thread only.
#pragma once

struct CNoise;

// Buffer sounds: the sound id (100000 + slot) or -1; a bad format or channel kind raises a runtime
// error. Freeing stops the voices playing it; false for an id that names no buffer sound.
int Audio_CreateBufferSound(int buffer, int format, int rate, int offset, int length, int channels);
bool Audio_FreeBufferSound(int soundId);

// Play queues: the queue id (200000 + slot) or -1. Queueing makes a buffer sound and appends it to
// the queue's voice (taken on the first queueing); the voice's instance id, or -1.
int Audio_CreatePlayQueue(int format, int rate, int channels);
int Audio_QueueBufferSound(int queueId, int buffer, int offset, int length);
bool Audio_FreePlayQueue(int queueId);
// Frees the buffer sounds the voice's source has finished and, for a play queue, reports each.
void Audio_Unqueue_Processed_Buffers(CNoise* voice, int queueId, bool shutdown);

// File streams: the stream id (300000 + slot) or -1; destroying gives 1, or -1 for a bad id.
int Audio_CreateStream(const char* fileName);
int Audio_DestroyStream(int streamId);

// Recording: the capture devices, recorders by slot (the channel index game code sees).
int enumerateCaptureDevices();
int Audio_GetRecorderCount();
// A new ds_map describing the device, or -1.
int Audio_GetRecorderInfo(int device);
int Audio_StartRecording(int device);
int Audio_StopRecording(int channel);
// Stops every recorder (shut-down).
void Audio_StopAllRecorders();

// Sync groups (the Ogg layer's groups, by index).
int Audio_CreateSyncGroup(int looping);
void Audio_DestroySyncGroup(int group);
int Audio_PlayInSyncGroup(int group, int soundId);
void Audio_StartSyncGroup(int group);
void Audio_StopSyncGroup(int group);
void Audio_PauseSyncGroup(int group);
void Audio_ResumeSyncGroup(int group);
float Audio_SyncGroupGetTrackPos(int group);
bool Audio_SyncGroupIsPlaying(int group);
void Audio_SyncGroupDebug(int group);

// The audio tick's last two steps: the capture step of every recorder, and the release of the
// played buffers of every play queue.
void Audio_TickRecording();
void Audio_TickQueues();
