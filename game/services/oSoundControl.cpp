// The sound controller oSoundControl: loads the music and effect groups, knows when the music group
// is ready, holds the two volume levels, and plays one music track at a time. PlayMusic asks for a
// track: alarm 1 stops every sound a step later and alarm 0 starts the track a step after that.
// One persistent instance, placed in the start-up room.
#include "game/GameApi.h"

namespace {

const kql::Var musicOn("musicOn");
const kql::Var musicPlaying("musicPlaying");
const kql::Var musicVolume("musicVolume");
const kql::Var sfxVolume("sfxVolume");
const kql::Var loopMusic("loopMusic");
const kql::Var musicToPlay("musicToPlay");
const kql::Var alarms("alarm");

constexpr int kMusicGroup = 1;
constexpr int kEffectsGroup = 2;

}  // namespace

// No track starts here: the first one plays when something calls PlayMusic.
KQL_EVENT_FN(kql_Object_oSoundControl_Create_0) {
  kql::Self s(self, other);
  s.call(fn::audio_group_load, kMusicGroup);
  s.call(fn::audio_group_load, kEffectsGroup);
  s.set(musicOn, kql::Bool(false));
  s.set(musicPlaying, kql::Bool(false));
  s.set(musicVolume, 10);
  s.set(sfxVolume, 10);
  s.set(loopMusic, kql::Bool(true));
  s.set(musicToPlay, snd::musHub);
}

// The requested track, once the music group is loaded and nothing has been started since the last
// stop; a track that could not start is not retried.
KQL_EVENT_FN(kql_Object_oSoundControl_Alarm_0) {
  kql::Self s(self, other);
  if (!kql::Truth(s.get(musicPlaying)) && kql::Truth(s.get(musicOn))) {
    s.call(fn::audio_play_sound, s.get(musicToPlay), 5, s.get(loopMusic));
    s.set(musicPlaying, kql::Bool(true));
  }
}

// Every sound stops, effects included; the track follows one step later.
KQL_EVENT_FN(kql_Object_oSoundControl_Alarm_1) {
  kql::Self s(self, other);
  s.call(fn::audio_stop_all);
  s.set(musicPlaying, kql::Bool(false));
  s.setAt(alarms, 0, kql::Real(1));
}

// A background load finished (either group): the music may play once group 1 is in.
KQL_EVENT_FN(kql_Object_oSoundControl_Other_72) {
  kql::Self s(self, other);
  if (kql::Truth(s.call(fn::audio_group_is_loaded, kMusicGroup))) s.set(musicOn, kql::Bool(true));
}
