// The sound engine in process on the silent null device: sounds loaded from chunks written by
// tools/datafile, voices (choice, stealing, stopping), gain fades and pitch, emitters, audio groups
// loaded from group files, the start-up status event and "-noaudio".
#include <gtest/gtest.h>

#include "EngineFixture.h"

namespace {

using namespace engine_test;

// Start gives the engine 128 sources, and each of these 128 plays of the ten-second sound at
// priority 5 holds one of them for the whole test.
TEST_F(Engine, VoicesAreStolenByPriorityAndIdsNeverReused) {
  Start({Sound("snd_long", 0, 0)}, {}, {{LongWav()}});
  std::vector<int> ids;
  for (int i = 0; i < 128; ++i) ids.push_back(Audio_PlaySound(0, 5.0, 0));
  // Instance ids are handed out one after another: each play's id is exactly one more than the
  // previous play's.
  for (size_t i = 1; i < ids.size(); ++i) ASSERT_EQ(ids[i], ids[i - 1] + 1);
  EXPECT_EQ(playingsounds.size(), 128u);
  // Every voice is busy and the new play's priority equals theirs, so no voice is taken and the
  // play is refused with -1.
  EXPECT_EQ(Audio_PlaySound(0, 5.0, 0), -1);
  int stealer = Audio_PlaySound(0, 6.0, 0);
  EXPECT_EQ(stealer, ids.back() + 1);  // the refused play took no id
  // Priority 6 beats 5, so a voice is taken over; the test shows it is the one at index 0, which
  // held ids[0], the first play.
  EXPECT_EQ(playingsounds[0]->m_instanceId, stealer);
  EXPECT_FALSE(Audio_SoundIsPlaying(ids[0]));
  EXPECT_TRUE(Audio_SoundIsPlaying(ids[1]));

  // A stop: silent and no longer playing at once; the source stops in the second tick after.
  CNoise* voice = Audio_GetNoiseFromID(ids[1]);
  // The voice is looked up before the stop so its source can still be inspected after the instance
  // is gone.
  Audio_StopSound(ids[1]);
  EXPECT_FALSE(Audio_SoundIsPlaying(ids[1]));
  EXPECT_EQ(SourceFloat(voice, AL_GAIN), 1.0f);  // the mixer shows a new gain after its next block
  int64_t now = Timing_Time();
  Audio_TickAt(now);
  // Audio_TickAt takes an explicit time, so the two ticks here are one time unit apart and nothing
  // depends on the wall clock.
  EXPECT_EQ(SourceInt(voice->Source(), AL_SOURCE_STATE), AL_PLAYING);
  Audio_TickAt(now + 1);
  EXPECT_EQ(SourceInt(voice->Source(), AL_SOURCE_STATE), AL_STOPPED);
  EXPECT_FALSE(voice->mActive);

  // Paused counts as playing; a play of an unknown id reports it and returns 0.
  Audio_PauseSound(ids[2]);
  EXPECT_TRUE(Audio_SoundIsPlaying(ids[2]));
  EXPECT_TRUE(Audio_SoundIsPaused(ids[2]));
  ConsoleCapture console;
  // Only sound index 0 exists. An unknown sound index returns 0, unlike a refused play, which
  // returns -1.
  EXPECT_EQ(Audio_PlaySound(7, 1.0, 0), 0);
  EXPECT_EQ(console.Count("Error: no sound exists for soundid 7\n"), 1);
}

// The sound-level fade goes from 1.0 to 0.5 over 1000 ms. Its start time is read back from the
// sound so that each tick lands at an exact point of the fade.
TEST_F(Engine, GainFadesPitchAndLength) {
  Start({Sound("snd_long", 0, 0)}, {}, {{LongWav()}});
  int id = Audio_PlaySound(0, 1.0, 1);
  Audio_SoundGain(0, 0.5f, 1000);
  cAudio_Sound* sound = Audio_GetSound(0);
  int64_t start = sound->m_fadeStartTime;
  // The fade ends at start + 1000000, so tick times are microseconds. Halfway through it the gain
  // is 1.0 + (0.5 - 1.0) × 0.5 = 0.75.
  Audio_TickAt(start + 500000);
  EXPECT_FLOAT_EQ(Audio_GetSoundGain(0), 0.75f);
  CNoise* voice = Audio_GetNoiseFromID(id);
  Audio_SoundGain(id, 0.5f, 0);  // the voice's own gain multiplies
  Audio_TickAt(start + 1000000);
  // At the exact end time the fade gives its target, 0.5, with no rounding left over.
  EXPECT_EQ(Audio_GetSoundGain(0), 0.5f);
  Audio_TickAt(start + 1000001);
  // The fade's end time is cleared on the first tick after the end, which marks the fade as
  // finished.
  EXPECT_EQ(sound->m_fadeEndTime, 0);
  // A negative gain is clamped to 0. The voice keeps its own gain of 0.5, because the sound-level
  // gain is kept apart from it.
  Audio_SoundGain(0, -2.0f, 0);
  EXPECT_EQ(Audio_GetSoundGain(0), 0.0f);
  EXPECT_EQ(voice->m_gain, 0.5f);

  // The sound pitch is clamped to a range: a pitch of 0 is raised to 0.0039 and a pitch of 1000 is
  // lowered to 256.
  Audio_SoundPitch(0, 0.0f);
  EXPECT_FLOAT_EQ(Audio_GetSoundPitch(0), 0.0039f);
  Audio_SoundPitch(0, 1000.0f);
  EXPECT_EQ(Audio_GetSoundPitch(0), 256.0f);
  // An instance id sets the pitch of that one voice. The source shows the new pitch at once,
  // unlike gain, which shows only after the next mix block.
  Audio_SoundPitch(id, 2.0f);
  EXPECT_EQ(Audio_GetSoundPitch(id), 2.0f);
  EXPECT_EQ(SourceFloat(voice, AL_PITCH), 2.0f);

  // 80000 frames at 8000 Hz is 10 seconds.
  EXPECT_FLOAT_EQ(Audio_SoundLength(0), 10.0f);
  Audio_SetTrackPos(0, 12.0f);  // beyond the length: ignored
  EXPECT_EQ(Audio_GetTrackPos(0), 0.0f);
  Audio_SetTrackPos(0, 2.5f);
  EXPECT_EQ(Audio_GetTrackPos(0), 2.5f);
}

TEST_F(Engine, EmittersFalloffAndListener) {
  Start({Sound("snd_long", 0, 0)}, {}, {{LongWav()}});
  int e = Audio_CreateEmitter();
  // The first emitter gets index 0. Once it is released, the next create reuses index 0 and resets
  // every field set above to its default.
  EXPECT_EQ(e, 0);
  Audio_GetEmitter(0)->gain = 0.3f;
  Audio_GetEmitter(0)->falloffReference = 5.0f;
  Audio_ReleaseEmitter(0);
  EXPECT_FALSE(Audio_EmitterExists(0));
  EXPECT_EQ(Audio_CreateEmitter(), 0);
  CEmitter* emitter = Audio_GetEmitter(0);
  EXPECT_EQ(emitter->gain, 1.0f);
  EXPECT_EQ(emitter->falloffReference, 100.0f);
  EXPECT_EQ(emitter->falloffMaximum, 100000.0f);
  // After nine emitters exist in all (index 0 plus eight more), the table holds 16 entries, so it
  // grows by more than one slot at a time.
  for (int i = 0; i < 8; ++i) Audio_CreateEmitter();
  EXPECT_EQ(g_Emitters.size(), 16u);

  // The source pitch is the sound pitch times the emitter pitch: 1.5 at first, then 1.5 × 2 = 3.
  Audio_SoundPitch(0, 1.5f);
  int id = Audio_PlaySoundOn(0, 0, 1, 1.0);
  CNoise* voice = Audio_GetNoiseFromID(id);
  ASSERT_NE(voice, nullptr);
  EXPECT_EQ(SourceFloat(voice, AL_PITCH), 1.5f);
  Audio_SetEmitterPitch(0, 2.0f);
  EXPECT_EQ(SourceFloat(voice, AL_PITCH), 3.0f);
  // A negative emitter pitch is ignored, and the pitch stays at 2.
  Audio_SetEmitterPitch(0, -1.0f);
  EXPECT_EQ(emitter->pitch, 2.0f);
  // The tick copies the emitter's position to its playing voices.
  emitter->x = 12.0f;
  Audio_TickAt(Timing_Time());
  // The context's own record of the source shows the position the tick copied into it.
  EXPECT_EQ(alcGetCurrentContext()->FindSource(voice->Source())->position[0], 12.0f);

  ConsoleCapture console;
  // Model 9 is reported as unknown, and it is still in effect for the next positioned play, which
  // reports it again.
  Audio_FalloffSet(9);
  EXPECT_EQ(console.Count("Attempting to set audio falloff to unknown model\n"), 1);
  Audio_PlaySoundAt(0, 1, 2, 3, 1, 100, 1, 0, 1.0);
  EXPECT_EQ(console.Count("Audio falloff is an unknown model\n"), 1);
  // Model 3 maps to linear distance falloff.
  Audio_FalloffSet(3);
  EXPECT_EQ(Audio_GetFallOffModel(), AL_LINEAR_DISTANCE);
  // Emitter 20 was never created, so a play on it is refused with -1.
  EXPECT_EQ(Audio_PlaySoundOn(20, 0, 0, 1.0), -1);
  Audio_ReleaseEmitter(5);
  // Emitter 5 was created and then released, so a play on it is refused and the inactive emitter
  // is reported.
  EXPECT_EQ(Audio_PlaySoundOn(5, 0, 0, 1.0), -1);
  EXPECT_EQ(console.Count("Audio_PlaySound Attempting to play sound on inactive emitter 5\n"), 1);
}

// 800 unsigned 8-bit samples at 8000 Hz give a tenth of a second of sound.
TEST_F(Engine, GroupsLoadOnTheirThreadAndAnnounceIt) {
  datafile::Bytes wav = WavImage().Format(1, 1, 8000, 8).Data(std::vector<uint8_t>(800, 200)).Bytes();
  // Group 1 gets a file holding three blobs and group 2 gets no file at all. snd_lost names group
  // 7, which is not one of the three declared groups.
  Start({Sound("snd_zero", 0, 0), Sound("snd_a", 1, 0), Sound("snd_b", 1, 1), Sound("snd_c", 1, 2),
         Sound("snd_two", 2, 0), Sound("snd_lost", 7, 0)},
        {"audiogroup_default", "audiogroup_one", "audiogroup_two"}, {{wav}, {wav, wav, wav}});
  EXPECT_TRUE(g_AudioGroups.IsGroupLoaded(0));
  EXPECT_FALSE(g_AudioGroups.IsGroupLoaded(1));
  // Instance ids of plays start above BASE_SOUND_INDEX, which keeps them apart from sound indexes.
  EXPECT_GT(Audio_PlaySound(0, 1.0, 0), BASE_SOUND_INDEX);
  {
    ConsoleCapture console;
    // snd_a belongs to group 1, which has not been loaded, so the play is refused with -1 and the
    // group is named in the message.
    EXPECT_EQ(Audio_PlaySound(1, 1.0, 0), -1);
    EXPECT_EQ(console.Count("snd_a: Audio Group 1 is not loaded\n"), 1);
    EXPECT_EQ(Audio_PlaySound(5, 1.0, 0), -1);  // a group that does not exist never loads
    EXPECT_EQ(console.Count("snd_lost: Audio Group 7 is not loaded\n"), 1);
  }
  // The gain of a group's sounds can be set before it loads.
  Audio_SetGainGroup(1, 0.5f, 0);
  // Sound 2 is snd_b of group 1. It takes the group gain even though its data is not yet loaded.
  EXPECT_EQ(Audio_GetSoundGain(2), 0.5f);

  ConsoleCapture console;
  // Group 0 is already loaded, so loading it fails. The second request for group 1 fails because
  // the first one is already under way.
  EXPECT_FALSE(g_AudioGroups.LoadGroup(0));
  EXPECT_TRUE(g_AudioGroups.LoadGroup(1));
  EXPECT_FALSE(g_AudioGroups.LoadGroup(1));
  // The deadline is 10 seconds (10000000 µs) after now.
  int64_t limit = Timing_Time() + 10000000;
  // The load runs on its own thread. The loop checks that progress never goes above 100 and ticks
  // so that the finished load is taken in.
  while (!g_AudioGroups.IsGroupLoaded(1) && Timing_Time() < limit) {
    EXPECT_LE(g_AudioGroups.GetLoadProgress(1), 100.0);
    CThread::Sleep(1);
    Audio_TickAt(Timing_Time());
  }
  ASSERT_TRUE(g_AudioGroups.IsGroupLoaded(1));
  EXPECT_EQ(g_AudioGroups.GetLoadProgress(1), 100.0);
  EXPECT_NE(console.Text().find("Audio group 1 -> Loading...\nAudio group 1 -> Loaded\n"), std::string::npos)
      << console.Text();
  // The finished load queues an event of subtype 72 whose map carries the group number under
  // "group_id".
  auto [subtype, map] = LastEvent();
  EXPECT_EQ(subtype, 72);
  const RValue* groupId = MapValue(map, "group_id");
  ASSERT_NE(groupId, nullptr);
  EXPECT_EQ(groupId->val, 1.0);
  EXPECT_GT(Audio_PlaySound(1, 1.0, 0), BASE_SOUND_INDEX);

  // Group 2 has no file; a short file is refused without a crash.
  EXPECT_FALSE(g_AudioGroups.LoadGroup(2));
  EXPECT_EQ(console.Count("Failed to load audiogroup2.dat\n"), 1);
  // The file starts like a chunked data file but ends right after its first chunk tag, so it is
  // too short to read.
  ASSERT_TRUE(datafile::WriteFile(dir_.File("audiogroup2.dat"), {'F', 'O', 'R', 'M', 8, 0, 0, 0, 'A', 'U', 'D', 'O'}));
  EXPECT_FALSE(g_AudioGroups.LoadGroup(2));
  EXPECT_EQ(console.Count("Format error loading audiogroup2.dat\n"), 1);

  // Unloading waits for the group's voices to stop.
  EXPECT_TRUE(g_AudioGroups.UnloadGroup(1));
  // A single tick is enough to mark the group as not loaded.
  Audio_TickAt(Timing_Time());
  EXPECT_FALSE(g_AudioGroups.IsGroupLoaded(1));
  for (int i = 0; i < 3; ++i) Audio_TickAt(Timing_Time());
  // After three more ticks the group's sound has let go of its buffer, which shows as -1.
  EXPECT_EQ(Audio_GetSound(1)->m_alBuffer, -1);
  EXPECT_NE(console.Text().find("Audio group 1 -> Unloaded\n"), std::string::npos);
}

TEST_F(Engine, StatusEventAndNamesAndTypes) {
  // Slot 1 is empty, slot 2 repeats the name of slot 0, and slot 3 has kind 100.
  Start({Sound("snd_one", 0, 0), std::nullopt, Sound("snd_one", 0, 0), Sound("mus_stream", 0, 0, 100)}, {},
        {{LongWav()}});
  // With two entries of the same name, the later one, index 2, is found.
  EXPECT_EQ(Audio_Find("snd_one"), 2);
  EXPECT_EQ(Audio_Find("nothing"), -1);
  // An empty slot does not exist, while a filled slot after it does.
  EXPECT_FALSE(Audio_Exists(1));
  EXPECT_TRUE(Audio_Exists(2));
  EXPECT_FALSE(Audio_Exists(250000));  // no play queue exists
  // Kind 100 gives type 1, a plain WAV gives 0 and an empty slot gives -1.
  EXPECT_EQ(Audio_GetSoundType(3), 1);
  EXPECT_EQ(Audio_GetSoundType(0), 0);
  EXPECT_EQ(Audio_GetSoundType(1), -1);
  int id = Audio_PlaySound(2, 1.0, 0);
  // Audio_GetName also accepts an instance id and gives the name of that instance's sound.
  EXPECT_STREQ(Audio_GetName(id), "snd_one");
  EXPECT_STREQ(Audio_GetName(99), "<undefined>");
  // A streamed sound cannot start yet: no instance id.
  EXPECT_EQ(Audio_PlaySound(3, 1.0, 0), -1);

  // The status report queues an event of subtype 75. Its map holds the strings that the loop below
  // checks.
  Sound_ReportSystemStatus();
  auto [subtype, map] = LastEvent();
  EXPECT_EQ(subtype, 75);
  for (auto [k, v] : {std::pair<const char*, const char*>{"event_type", "audio_system_status"}, {"status", "available"}}) {
    const RValue* value = MapValue(map, k);
    ASSERT_NE(value, nullptr) << k;
    EXPECT_STREQ(value->pRefString->get(), v);
  }
}

// The constructor runs before the test body, so noAudio_ is already set when Start copies it into
// g_fNoAudio ahead of Audio_Init.
class NoAudio : public Engine {
 protected:
  NoAudio() { noAudio_ = true; }
};

TEST_F(NoAudio, EverythingAnswersItsDefault) {
  Start({Sound("snd_long", 0, 0)}, {}, {{LongWav()}});
  // Start sets g_UseNewAudio to true, yet it reads false here, so starting under the no-audio flag
  // switches it off.
  EXPECT_FALSE(g_UseNewAudio);
  EXPECT_EQ(alcGetCurrentContext(), nullptr);
  EXPECT_EQ(Audio_PlaySound(0, 1.0, 0), -1);
  EXPECT_FALSE(Audio_SoundIsPlaying(0));
  EXPECT_EQ(Audio_SoundLength(0), -1.0f);
  // A tick with no context and no voices must return without failing.
  Audio_TickAt(Timing_Time());
}

}  // namespace
