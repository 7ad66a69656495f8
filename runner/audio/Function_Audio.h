// The sound built-in family's handlers, shared between the two files that hold them and the
// registration table (Function_Audio.cpp).
#pragma once

// Forward declarations are enough here, because handlers take these types only by reference or
// pointer.
struct RValue;
class CInstance;

// Gives every handler one signature: the result, two CInstance pointers, an int and the argument
// array, which fits the TRoutine slot of the registration table. The instance pointers and the int
// are unnamed, so a handler body cannot read them. Result and args carry maybe_unused for the
// handlers that ignore them.
#define AUDIO_BUILTIN(name) \
  void name([[maybe_unused]] RValue& result, CInstance*, CInstance*, int, [[maybe_unused]] RValue* args)

// Emitters, the listener, master gain and listener masks (Function_AudioEmitter.cpp).
AUDIO_BUILTIN(F_AudioSetListenerPosition);
AUDIO_BUILTIN(F_AudioSetListenerVelocity);
AUDIO_BUILTIN(F_AudioSetListenerOrientation);
AUDIO_BUILTIN(F_AudioSetEmitterPosition);
AUDIO_BUILTIN(F_AudioSetEmitterVelocity);
AUDIO_BUILTIN(F_AudioCreateEmitter);
AUDIO_BUILTIN(F_AudioReleaseEmitter);
AUDIO_BUILTIN(F_Audio_SetFalloff);
AUDIO_BUILTIN(F_AudioSetMasterGain);
AUDIO_BUILTIN(F_AudioEmitterExists);
AUDIO_BUILTIN(F_AudioSetEmitterGain);
AUDIO_BUILTIN(F_AudioSetEmitterPitch);
AUDIO_BUILTIN(F_AudioSetEmitterFalloff);
AUDIO_BUILTIN(F_AudioGetEmitterGain);
AUDIO_BUILTIN(F_AudioGetEmitterPitch);
AUDIO_BUILTIN(F_AudioGetEmitterPositionX);
AUDIO_BUILTIN(F_AudioGetEmitterPositionY);
AUDIO_BUILTIN(F_AudioGetEmitterPositionZ);
AUDIO_BUILTIN(F_AudioGetEmitterVelocityX);
AUDIO_BUILTIN(F_AudioGetEmitterVelocityY);
AUDIO_BUILTIN(F_AudioGetEmitterVelocityZ);
// The N forms take a listener index as their first argument and shift the rest by one, while the
// plain forms always act on listener 0.
AUDIO_BUILTIN(F_AudioSetListenerPositionN);
AUDIO_BUILTIN(F_AudioSetListenerVelocityN);
AUDIO_BUILTIN(F_AudioSetListenerOrientationN);
AUDIO_BUILTIN(F_AudioGetListenerData);
AUDIO_BUILTIN(F_AudioSetMasterGainN);
AUDIO_BUILTIN(F_AudioGetMasterGainN);
AUDIO_BUILTIN(F_AudioSoundGetListenerMask);
AUDIO_BUILTIN(F_AudioSoundSetListenerMask);
AUDIO_BUILTIN(F_AudioEmitterGetListenerMask);
AUDIO_BUILTIN(F_AudioEmitterSetListenerMask);
AUDIO_BUILTIN(F_AudioGetListenerMask);
AUDIO_BUILTIN(F_AudioSetListenerMask);
AUDIO_BUILTIN(F_AudioGetListenerInfo);
AUDIO_BUILTIN(F_AudioGetListenerCount);

// Buffer sounds, play queues, recording, sync groups and file streams (Function_AudioQueue.cpp).
AUDIO_BUILTIN(F_Audio_CreateBufferSound);
AUDIO_BUILTIN(F_Audio_FreeBufferSound);
AUDIO_BUILTIN(F_Audio_CreatePlayQueue);
AUDIO_BUILTIN(F_Audio_FreePlayQueue);
AUDIO_BUILTIN(F_Audio_QueueSound);
AUDIO_BUILTIN(F_Audio_StartRecording);
AUDIO_BUILTIN(F_Audio_StopRecording);
AUDIO_BUILTIN(F_Audio_GetRecorderCount);
AUDIO_BUILTIN(F_Audio_GetRecorderInfo);
AUDIO_BUILTIN(F_AudioCreateSyncGroup);
AUDIO_BUILTIN(F_AudioDestroySyncGroup);
AUDIO_BUILTIN(F_AudioPlayInSyncGroup);
AUDIO_BUILTIN(F_AudioStartSyncGroup);
AUDIO_BUILTIN(F_AudioPauseSyncGroup);
AUDIO_BUILTIN(F_AudioResumeSyncGroup);
AUDIO_BUILTIN(F_AudioStopSyncGroup);
AUDIO_BUILTIN(F_AudioSyncGroupGetTrackPos);
AUDIO_BUILTIN(F_AudioSyncGroupDebug);
AUDIO_BUILTIN(F_AudioSyncGroupIsPlaying);
AUDIO_BUILTIN(F_AudioCreateStream);
AUDIO_BUILTIN(F_AudioDestroyStream);
