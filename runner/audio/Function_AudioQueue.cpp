// The sound built-ins of run-time sounds (Function_Audio.h): buffer sounds, play queues,
// recording, sync groups and file streams. With audio off they leave the result alone, except
// audio_stop_recording, which works in any case.
#include "audio/AudioQueue.h"
#include "audio/AudioSound.h"
#include "audio/Function_Audio.h"
#include "core/BuiltinResult.h"
#include "core/Function.h"
#include "core/RValue.h"

// Same shape as AUDIO_RESULT in Function_Audio.cpp: with audio off it returns before the result is
// touched.
#define QUEUE_RESULT(expr)       \
  do {                           \
    if (!Audio_Active()) return; \
    Result_Real(result, (expr)); \
  } while (0)

// All six arguments are read as ints and passed on in order.
AUDIO_BUILTIN(F_Audio_CreateBufferSound) {
  QUEUE_RESULT(Audio_CreateBufferSound(QZGetInt32(args, 0), QZGetInt32(args, 1), QZGetInt32(args, 2),
                                       QZGetInt32(args, 3), QZGetInt32(args, 4), QZGetInt32(args, 5)));
}
// The free call's true or false becomes 1.0 or 0.0.
AUDIO_BUILTIN(F_Audio_FreeBufferSound) { QUEUE_RESULT(Audio_FreeBufferSound(QZGetInt32(args, 0)) ? 1.0 : 0.0); }
AUDIO_BUILTIN(F_Audio_CreatePlayQueue) {
  QUEUE_RESULT(Audio_CreatePlayQueue(QZGetInt32(args, 0), QZGetInt32(args, 1), QZGetInt32(args, 2)));
}
AUDIO_BUILTIN(F_Audio_FreePlayQueue) { QUEUE_RESULT(Audio_FreePlayQueue(QZGetInt32(args, 0)) ? 1.0 : 0.0); }
AUDIO_BUILTIN(F_Audio_QueueSound) {
  QUEUE_RESULT(Audio_QueueBufferSound(QZGetInt32(args, 0), QZGetInt32(args, 1), QZGetInt32(args, 2),
                                      QZGetInt32(args, 3)));
}
AUDIO_BUILTIN(F_Audio_StartRecording) { QUEUE_RESULT(Audio_StartRecording(QZGetInt32(args, 0))); }
// There is no Audio_Active check, so Audio_StopRecording runs and its value becomes the result
// whatever the audio state.
AUDIO_BUILTIN(F_Audio_StopRecording) { Result_Real(result, Audio_StopRecording(QZGetInt32(args, 0))); }
AUDIO_BUILTIN(F_Audio_GetRecorderCount) { QUEUE_RESULT(Audio_GetRecorderCount()); }
AUDIO_BUILTIN(F_Audio_GetRecorderInfo) { QUEUE_RESULT(Audio_GetRecorderInfo(QZGetInt32(args, 0))); }

AUDIO_BUILTIN(F_AudioCreateSyncGroup) { QUEUE_RESULT(Audio_CreateSyncGroup(QZGetInt32(args, 0))); }
// Destroy, start, pause, resume, stop and debug of a sync group set no result.
AUDIO_BUILTIN(F_AudioDestroySyncGroup) {
  if (Audio_Active()) Audio_DestroySyncGroup(QZGetInt32(args, 0));
}
// Reads only arguments 0 and 1, though the table registers four.
AUDIO_BUILTIN(F_AudioPlayInSyncGroup) { QUEUE_RESULT(Audio_PlayInSyncGroup(QZGetInt32(args, 0), QZGetInt32(args, 1))); }
AUDIO_BUILTIN(F_AudioStartSyncGroup) {
  if (Audio_Active()) Audio_StartSyncGroup(QZGetInt32(args, 0));
}
AUDIO_BUILTIN(F_AudioPauseSyncGroup) {
  if (Audio_Active()) Audio_PauseSyncGroup(QZGetInt32(args, 0));
}
AUDIO_BUILTIN(F_AudioResumeSyncGroup) {
  if (Audio_Active()) Audio_ResumeSyncGroup(QZGetInt32(args, 0));
}
AUDIO_BUILTIN(F_AudioStopSyncGroup) {
  if (Audio_Active()) Audio_StopSyncGroup(QZGetInt32(args, 0));
}
AUDIO_BUILTIN(F_AudioSyncGroupGetTrackPos) { QUEUE_RESULT(Audio_SyncGroupGetTrackPos(QZGetInt32(args, 0))); }
AUDIO_BUILTIN(F_AudioSyncGroupDebug) {
  if (Audio_Active()) Audio_SyncGroupDebug(QZGetInt32(args, 0));
}
AUDIO_BUILTIN(F_AudioSyncGroupIsPlaying) {
  QUEUE_RESULT(Audio_SyncGroupIsPlaying(QZGetInt32(args, 0)) ? 1.0 : 0.0);
}
// The single argument is read as a string and handed to Audio_CreateStream; its return becomes the
// real result.
AUDIO_BUILTIN(F_AudioCreateStream) { QUEUE_RESULT(Audio_CreateStream(QZGetString(args, 0))); }
AUDIO_BUILTIN(F_AudioDestroyStream) { QUEUE_RESULT(Audio_DestroyStream(QZGetInt32(args, 0))); }
