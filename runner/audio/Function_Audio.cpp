// The sound built-in family: plays, controls and queries of voices and sounds, gain and pitch,
// audio groups, the system built-ins, and the registration of all 96 names in their fixed order
// (the run-time sounds' handlers are in Function_AudioQueue.cpp).
#include "audio/Function_Audio.h"

#include "audio/Audio.h"
#include "audio/AudioGain.h"
#include "audio/AudioGroup.h"
#include "audio/AudioNoise.h"
#include "audio/AudioSound.h"
#include "core/BuiltinResult.h"
#include "core/Console.h"
#include "core/Function.h"
#include "core/OverlayPages.h"
#include "core/RValue.h"

namespace {

// The result when audio is on: a real from the value.
#define AUDIO_RESULT(expr)            \
  do {                                \
    if (!Audio_Active()) return;      \
    Result_Real(result, (expr));      \
  } while (0)

// Clears whatever the result held with FREE_RValue before QZCreateString stores the text, so a
// string result never lands on top of an old value; audio_get_name and audio_group_name both
// return their text through here.
void ResultText(RValue& result, const char* text) {
  FREE_RValue(&result);
  QZCreateString(&result, text);
}

// Only logs "<name> :: deprecated function" to the debug console and sets no result, so the music
// built-ins that call it leave the result as the caller passed it in.
void Deprecated(const char* name) { dbg_csol->Output("%s :: deprecated function\n", name); }

// Answers an empty string in every case, without checking whether audio is on.
AUDIO_BUILTIN(F_MCICommand) { ResultText(result, ""); }
// Reports g_UseNewAudio as 1 or 0; like audio_system_is_available below, it answers even when
// audio is off.
AUDIO_BUILTIN(F_AudioSystem) {
  Result_Real(result, g_UseNewAudio ? 1.0 : 0.0);
}
// Always 1, whatever state the audio system is in.
AUDIO_BUILTIN(F_AudioSystemStatus) { Result_Real(result, 1.0); }

// Goes through AUDIO_RESULT, which returns before touching the result when audio is off; the three
// arguments pass on in order as an int, a real and an int.
AUDIO_BUILTIN(F_AudioPlaySound) {
  AUDIO_RESULT(Audio_PlaySound(QZGetInt32(args, 0), QZGetReal(args, 1), QZGetInt32(args, 2)));
}
// Arguments 0 to 2 are read as ints and argument 3 as a real, in the order Audio_PlaySoundOn takes
// them.
AUDIO_BUILTIN(F_AudioPlaySoundOn) {
  AUDIO_RESULT(Audio_PlaySoundOn(QZGetInt32(args, 0), QZGetInt32(args, 1), QZGetInt32(args, 2), QZGetReal(args, 3)));
}
// Nine arguments: indices 0 and 7 are read as ints, and all the others (1 to 6 and 8) as reals.
AUDIO_BUILTIN(F_AudioPlaySoundAt) {
  AUDIO_RESULT(Audio_PlaySoundAt(QZGetInt32(args, 0), QZGetReal(args, 1), QZGetReal(args, 2), QZGetReal(args, 3),
                                 QZGetReal(args, 4), QZGetReal(args, 5), QZGetReal(args, 6), QZGetInt32(args, 7),
                                 QZGetReal(args, 8)));
}
// Commands like this one set no result at all, whether audio is on or off; with audio off they do
// nothing.
AUDIO_BUILTIN(F_AudioStopSound) {
  if (Audio_Active()) Audio_StopSound(QZGetInt32(args, 0));
}
// Passes false as Audio_StopAll's only argument.
AUDIO_BUILTIN(F_AudioStopAll) {
  if (Audio_Active()) Audio_StopAll(false);
}
AUDIO_BUILTIN(F_AudioPauseSound) {
  if (Audio_Active()) Audio_PauseSound(QZGetInt32(args, 0));
}
AUDIO_BUILTIN(F_AudioResumeSound) {
  if (Audio_Active()) Audio_ResumeSound(QZGetInt32(args, 0));
}
AUDIO_BUILTIN(F_AudioPauseAll) {
  if (Audio_Active()) Audio_PauseAll();
}
AUDIO_BUILTIN(F_AudioResumeAll) {
  if (Audio_Active()) Audio_ResumeAll();
}
// Each of these queries maps the bool to 1.0 or 0.0; with audio off the result is left as it was.
AUDIO_BUILTIN(F_AudioIsPlaying) { AUDIO_RESULT(Audio_SoundIsPlaying(QZGetInt32(args, 0)) ? 1.0 : 0.0); }
AUDIO_BUILTIN(F_AudioIsPaused) { AUDIO_RESULT(Audio_SoundIsPaused(QZGetInt32(args, 0)) ? 1.0 : 0.0); }
AUDIO_BUILTIN(F_AudioExists) { AUDIO_RESULT(Audio_Exists(QZGetInt32(args, 0)) ? 1.0 : 0.0); }
// Uses the same Audio_Exists test as audio_exists, so the two built-ins always give the same
// answer for the same id.
AUDIO_BUILTIN(F_AudioSoundIsPlayable) { AUDIO_RESULT(Audio_Exists(QZGetInt32(args, 0)) ? 1.0 : 0.0); }
AUDIO_BUILTIN(F_AudioGetType) { AUDIO_RESULT(Audio_GetSoundType(QZGetInt32(args, 0))); }
AUDIO_BUILTIN(F_AudioGetName) {
  // With audio off the result is left untouched rather than set to an empty string.
  if (Audio_Active()) ResultText(result, Audio_GetName(QZGetInt32(args, 0)));
}
AUDIO_BUILTIN(F_AudioSetNumChannels) {
  if (Audio_Active()) Audio_SetNumChannels(QZGetInt32(args, 0));
}

// The music commands below only log; audio_music_is_playing is the only one that also sets a
// result.
AUDIO_BUILTIN(F_AudioPlayMusic) { Deprecated("audio_play_music"); }
AUDIO_BUILTIN(F_AudioStopMusic) { Deprecated("audio_stop_music"); }
AUDIO_BUILTIN(F_AudioPauseMusic) { Deprecated("audio_pause_music"); }
AUDIO_BUILTIN(F_AudioResumeMusic) { Deprecated("audio_resume_music"); }
AUDIO_BUILTIN(F_AudioMusicGain) { Deprecated("audio_music_gain"); }
// Always answers 0 after logging, even when audio is off, since it never checks Audio_Active.
AUDIO_BUILTIN(F_AudioMusicIsPlaying) {
  Deprecated("audio_music_is_playing");
  Result_Real(result, 0.0);
}

// The gain is read as a float from argument 1, and the int at argument 2 is passed on unchanged.
AUDIO_BUILTIN(F_AudioSoundGain) {
  if (Audio_Active()) Audio_SoundGain(QZGetInt32(args, 0), QZGetFloat(args, 1), QZGetInt32(args, 2));
}
AUDIO_BUILTIN(F_AudioSoundPitch) {
  if (Audio_Active()) Audio_SoundPitch(QZGetInt32(args, 0), QZGetFloat(args, 1));
}
AUDIO_BUILTIN(F_AudioSoundLength) { AUDIO_RESULT(Audio_SoundLength(QZGetInt32(args, 0))); }
AUDIO_BUILTIN(F_AudioGetSoundGain) { AUDIO_RESULT(Audio_GetSoundGain(QZGetInt32(args, 0))); }
AUDIO_BUILTIN(F_AudioGetSoundPitch) { AUDIO_RESULT(Audio_GetSoundPitch(QZGetInt32(args, 0))); }
// The position is read as a float, and nothing is returned.
AUDIO_BUILTIN(F_AudioSetTrackPos) {
  if (Audio_Active()) Audio_SetTrackPos(QZGetInt32(args, 0), QZGetFloat(args, 1));
}
AUDIO_BUILTIN(F_AudioGetTrackPos) { AUDIO_RESULT(Audio_GetTrackPos(QZGetInt32(args, 0))); }

AUDIO_BUILTIN(F_Audio_LoadGroup) { AUDIO_RESULT(g_AudioGroups.LoadGroup(QZGetInt32(args, 0)) ? 1.0 : 0.0); }
AUDIO_BUILTIN(F_Audio_UnloadGroup) { AUDIO_RESULT(g_AudioGroups.UnloadGroup(QZGetInt32(args, 0)) ? 1.0 : 0.0); }
AUDIO_BUILTIN(F_Audio_GroupIsLoaded) { AUDIO_RESULT(g_AudioGroups.IsGroupLoaded(QZGetInt32(args, 0)) ? 1.0 : 0.0); }
AUDIO_BUILTIN(F_Audio_GroupLoadProgress) { AUDIO_RESULT(g_AudioGroups.GetLoadProgress(QZGetInt32(args, 0))); }
AUDIO_BUILTIN(F_Audio_GroupName) {
  if (Audio_Active()) ResultText(result, g_AudioGroups.GetGroupName(QZGetInt32(args, 0)));
}
AUDIO_BUILTIN(F_Audio_GroupStopAll) {
  if (Audio_Active()) Audio_StopAllGroup(QZGetInt32(args, 0));
}
// Same argument layout as audio_sound_gain: an int group, a float gain, then an int.
AUDIO_BUILTIN(F_Audio_GroupSetGain) {
  if (Audio_Active()) Audio_SetGainGroup(QZGetInt32(args, 0), QZGetFloat(args, 1), QZGetInt32(args, 2));
}

// Not gated by Audio_Active, and it overwrites GraphicsPerf::ms_DisplayFlags entirely.
// audio_debug(1) stores 16, while audio_debug(0) or audio_debug(-3) stores 0, which clears any
// other bits that were set there.
AUDIO_BUILTIN(F_AudioDebug) { GraphicsPerf::ms_DisplayFlags = QZGetInt32(args, 0) > 0 ? 16 : 0; }

// One row of the registration table: the script-visible name, its handler, and the argument count
// handed to Function_Add.
struct Entry {
  const char* name;
  TRoutine handler;
  int argc;
};

// Rows are registered in exactly this order. Handlers declared in Function_Audio.h are defined in
// the emitter and queue files, and the rest are defined above. Inserting a row shifts the
// registration position of every row after it.
const Entry kSoundFunctions[] = {
    {"MCI_command", F_MCICommand, 1},
    {"audio_listener_position", F_AudioSetListenerPosition, 3},
    {"audio_listener_velocity", F_AudioSetListenerVelocity, 3},
    {"audio_listener_orientation", F_AudioSetListenerOrientation, 6},
    {"audio_emitter_position", F_AudioSetEmitterPosition, 4},
    {"audio_emitter_velocity", F_AudioSetEmitterVelocity, 4},
    {"audio_system", F_AudioSystem, 0},
    {"audio_emitter_create", F_AudioCreateEmitter, 0},
    {"audio_emitter_free", F_AudioReleaseEmitter, 1},
    {"audio_play_sound", F_AudioPlaySound, 3},
    {"audio_play_sound_on", F_AudioPlaySoundOn, 4},
    {"audio_play_sound_at", F_AudioPlaySoundAt, 9},
    {"audio_falloff_set_model", F_Audio_SetFalloff, 1},
    {"audio_stop_sound", F_AudioStopSound, 1},
    {"audio_pause_sound", F_AudioPauseSound, 1},
    {"audio_resume_sound", F_AudioResumeSound, 1},
    {"audio_pause_all", F_AudioPauseAll, 0},
    {"audio_resume_all", F_AudioResumeAll, 0},
    {"audio_is_playing", F_AudioIsPlaying, 1},
    {"audio_is_paused", F_AudioIsPaused, 1},
    {"audio_exists", F_AudioExists, 1},
    {"audio_system_is_available", F_AudioSystemStatus, 0},
    {"audio_sound_is_playable", F_AudioSoundIsPlayable, 1},
    {"audio_master_gain", F_AudioSetMasterGain, 1},
    {"audio_emitter_exists", F_AudioEmitterExists, 1},
    {"audio_get_type", F_AudioGetType, 1},
    {"audio_emitter_gain", F_AudioSetEmitterGain, 2},
    {"audio_emitter_pitch", F_AudioSetEmitterPitch, 2},
    {"audio_emitter_falloff", F_AudioSetEmitterFalloff, 4},
    {"audio_channel_num", F_AudioSetNumChannels, 1},
    {"audio_play_music", F_AudioPlayMusic, 2},
    {"audio_stop_music", F_AudioStopMusic, 0},
    {"audio_pause_music", F_AudioPauseMusic, 0},
    {"audio_resume_music", F_AudioResumeMusic, 0},
    {"audio_music_is_playing", F_AudioMusicIsPlaying, 0},
    {"audio_music_gain", F_AudioMusicGain, 2},
    {"audio_sound_gain", F_AudioSoundGain, 3},
    {"audio_sound_pitch", F_AudioSoundPitch, 2},
    {"audio_stop_all", F_AudioStopAll, 0},
    {"audio_sound_length", F_AudioSoundLength, 1},
    {"audio_emitter_get_gain", F_AudioGetEmitterGain, 1},
    {"audio_emitter_get_pitch", F_AudioGetEmitterPitch, 1},
    {"audio_emitter_get_x", F_AudioGetEmitterPositionX, 1},
    {"audio_emitter_get_y", F_AudioGetEmitterPositionY, 1},
    {"audio_emitter_get_z", F_AudioGetEmitterPositionZ, 1},
    {"audio_emitter_get_vx", F_AudioGetEmitterVelocityX, 1},
    {"audio_emitter_get_vy", F_AudioGetEmitterVelocityY, 1},
    {"audio_emitter_get_vz", F_AudioGetEmitterVelocityZ, 1},
    {"audio_listener_set_position", F_AudioSetListenerPositionN, 4},
    {"audio_listener_set_velocity", F_AudioSetListenerVelocityN, 4},
    {"audio_listener_set_orientation", F_AudioSetListenerOrientationN, 7},
    {"audio_listener_get_data", F_AudioGetListenerData, 1},
    {"audio_set_master_gain", F_AudioSetMasterGainN, 2},
    {"audio_get_master_gain", F_AudioGetMasterGainN, 1},
    {"audio_sound_get_gain", F_AudioGetSoundGain, 1},
    {"audio_sound_get_pitch", F_AudioGetSoundPitch, 1},
    {"audio_get_name", F_AudioGetName, 1},
    {"audio_sound_set_track_position", F_AudioSetTrackPos, 2},
    {"audio_sound_get_track_position", F_AudioGetTrackPos, 1},
    {"audio_group_load", F_Audio_LoadGroup, 1},
    {"audio_group_unload", F_Audio_UnloadGroup, 1},
    {"audio_group_is_loaded", F_Audio_GroupIsLoaded, 1},
    {"audio_group_load_progress", F_Audio_GroupLoadProgress, 1},
    {"audio_group_name", F_Audio_GroupName, 1},
    {"audio_group_stop_all", F_Audio_GroupStopAll, 1},
    {"audio_group_set_gain", F_Audio_GroupSetGain, 3},
    {"audio_create_buffer_sound", F_Audio_CreateBufferSound, 6},
    {"audio_free_buffer_sound", F_Audio_FreeBufferSound, 1},
    {"audio_create_play_queue", F_Audio_CreatePlayQueue, 3},
    {"audio_free_play_queue", F_Audio_FreePlayQueue, 1},
    {"audio_queue_sound", F_Audio_QueueSound, 4},
    {"audio_start_recording", F_Audio_StartRecording, 1},
    {"audio_stop_recording", F_Audio_StopRecording, 1},
    {"audio_get_recorder_count", F_Audio_GetRecorderCount, 0},
    {"audio_get_recorder_info", F_Audio_GetRecorderInfo, 1},
    {"audio_sound_get_listener_mask", F_AudioSoundGetListenerMask, 1},
    {"audio_sound_set_listener_mask", F_AudioSoundSetListenerMask, 2},
    {"audio_emitter_get_listener_mask", F_AudioEmitterGetListenerMask, 1},
    {"audio_emitter_set_listener_mask", F_AudioEmitterSetListenerMask, 2},
    {"audio_get_listener_mask", F_AudioGetListenerMask, 0},
    {"audio_set_listener_mask", F_AudioSetListenerMask, 1},
    {"audio_get_listener_info", F_AudioGetListenerInfo, 1},
    {"audio_get_listener_count", F_AudioGetListenerCount, 0},
    {"audio_create_sync_group", F_AudioCreateSyncGroup, 1},
    {"audio_destroy_sync_group", F_AudioDestroySyncGroup, 1},
    {"audio_play_in_sync_group", F_AudioPlayInSyncGroup, 4},
    {"audio_start_sync_group", F_AudioStartSyncGroup, 1},
    {"audio_pause_sync_group", F_AudioPauseSyncGroup, 1},
    {"audio_resume_sync_group", F_AudioResumeSyncGroup, 1},
    {"audio_stop_sync_group", F_AudioStopSyncGroup, 1},
    {"audio_sync_group_get_track_pos", F_AudioSyncGroupGetTrackPos, 1},
    {"audio_sync_group_debug", F_AudioSyncGroupDebug, 1},
    {"audio_sync_group_is_playing", F_AudioSyncGroupIsPlaying, 1},
    {"audio_create_stream", F_AudioCreateStream, 1},
    {"audio_destroy_stream", F_AudioDestroyStream, 1},
    {"audio_debug", F_AudioDebug, 1},
};
// Counts the rows at compile time, so adding or dropping a row without changing 96 here stops the
// build.
static_assert(sizeof(kSoundFunctions) / sizeof(kSoundFunctions[0]) == 96, "the sound family has 96 built-ins");

}  // namespace

// Registers every row in table order, passing false as Function_Add's last argument for all of
// them.
void InitSoundFunctions() {
  for (const Entry& e : kSoundFunctions) Function_Add(e.name, e.handler, e.argc, false);
}
