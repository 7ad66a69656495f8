// tolvic_observed: the game as it ships (its compiled code and data file), with one observer wrapped
// around the saver's End Step, which runs at the end of every step in every room. The observer
// prints one line of the game's state per step (with the time the saver's End Step took) and, as
// the environment asks, requests a save, an erase or the title room at a given step, stops the
// process between a save's temporary file and its rename (as a crash there would), and ends the
// game after a number of steps. The game tests (tests/game/GameRunTest.cpp) and the game's
// benchmark run it as a subprocess.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "GameTables.h"
#include "game/GameApi.h"
#include "services/SaveFile.h"

namespace {

const kql::Var room("room");
const kql::Var application_surface("application_surface");
const kql::Var shouldSave("shouldSave");
const kql::Var musicVolume("musicVolume");
const kql::Var sfxVolume("sfxVolume");
const kql::Var musicOn("musicOn");
const kql::Var coins("coins");
const kql::Var resolutionNumber("resolutionNumber");
const kql::Global gRoom_from("room_from");
const kql::Global gSteam_api("steam_api");
const kql::Builtin window_get_width("window_get_width");
const kql::Builtin window_get_height("window_get_height");
const kql::Builtin surface_get_width("surface_get_width");
const kql::Builtin surface_get_height("surface_get_height");
const kql::Builtin display_get_gui_width("display_get_gui_width");
const kql::Builtin display_get_gui_height("display_get_gui_height");
const kql::Builtin audio_sound_get_gain("audio_sound_get_gain");
const kql::Builtin room_goto("room_goto");
const kql::Builtin game_end("game_end");

PFUNC_EVENT g_saverEndStep = nullptr;
int g_step = 0;

int EnvStep(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::atoi(v) : -1;
}

bool CrashBeforeRename() {
  std::fflush(stdout);
  std::_Exit(3);
}

void ObservedEndStep(CInstance* self, CInstance* other) {
  kql::Self s(self, other);
  ++g_step;
  if (g_step == EnvStep("QZ_OBSERVE_ERASE_AT")) s.script(kql_Script_EraseAllSaveData);
  if (g_step == EnvStep("QZ_OBSERVE_SAVE_AT") || g_step == EnvStep("QZ_OBSERVE_SAVE_AGAIN_AT"))
    s.set(shouldSave, kql::Bool(true));
  const auto start = std::chrono::steady_clock::now();
  g_saverEndStep(self, other);
  const auto saverMicroseconds =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
  const kql::Value surface = s.builtin(application_surface);
  std::printf(
      "observe: step=%d room=%g room_from=%g window=%gx%g surface=%gx%g gui=%gx%g music=%g sfx=%g coins=%g "
      "resolution=%g musicgain=%g musicOn=%d steam_api=%d saver_us=%lld\n",
      g_step, kql::Num(s.builtin(room)), kql::Num(s.global(gRoom_from)), kql::Num(s.call(window_get_width)),
      kql::Num(s.call(window_get_height)), kql::Num(s.call(surface_get_width, surface)),
      kql::Num(s.call(surface_get_height, surface)), kql::Num(s.call(display_get_gui_width)),
      kql::Num(s.call(display_get_gui_height)), kql::Num(s.get(obj::oSoundControl, musicVolume)),
      kql::Num(s.get(obj::oSoundControl, sfxVolume)), kql::Num(s.get(obj::oPermanentRecord, coins)),
      kql::Num(s.get(obj::oPermanentRecord, resolutionNumber)), kql::Num(s.call(audio_sound_get_gain, snd::musTitle)),
      kql::Truth(s.get(obj::oSoundControl, musicOn)) ? 1 : 0, kql::Truth(s.global(gSteam_api)) ? 1 : 0,
      static_cast<long long>(saverMicroseconds));
  std::fflush(stdout);
  if (g_step == EnvStep("QZ_OBSERVE_TITLE_AT")) s.call(room_goto, rm::roomTitleScreen);
  if (g_step == EnvStep("QZ_OBSERVE_STEPS")) s.call(game_end);
}

}  // namespace

void InitLLVM(SLLVMVars* vars) {
  GameTables_Fill(vars);
  for (int i = 0; i < vars->nCodeEntries; ++i) {
    QZCodeTriple& entry = vars->pCode[i];
    if (std::strcmp(entry.pName, "kql_Object_oSaverLoader_Step_2") == 0) {
      g_saverEndStep = entry.pFunc;
      entry.pFunc = ObservedEndStep;
    }
  }
  if (std::getenv("QZ_OBSERVE_CRASH_BEFORE_RENAME")) savefile::g_beforeRename = CrashBeforeRename;
}
