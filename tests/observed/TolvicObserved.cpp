// tolvic_observed: the game as it ships (its compiled code and data file), with one observer wrapped
// around the saver's End Step, which runs at the end of every step in every room. The observer
// prints one line of the game's state per step (with the time the saver's End Step took and the
// colour of the last frame near its top-left corner, in the first steps) and, as the environment
// asks, requests a save, a load, an erase, the title room, the hub or a run (the level-start room)
// at a given step, ends the run by the barrier at a given step, stops the
// process between a save's temporary file and its rename (as a crash there would), fails the copy
// of a refused save (QZ_OBSERVE_FAIL_KEEP), times the
// background write of a save by waiting for it, and ends the game after a number of steps - or,
// while a save is still being written, at the first step after its Save/Load event, so every save
// asked for is reported. The game tests (tests/game/GameRunTest.cpp) and the game's benchmark run
// it as a subprocess. Asked to (QZ_OBSERVE_UNPACED), it lifts the frame pacing and reports each
// frame's wall time, the GL draw calls it made and the CPU time of the starfield's Draw event, for
// the game's drawing benchmark; asked to (QZ_OBSERVE_SPIN), it adds to each line the CPU time the
// runner's vertical-blank waits have spent spinning so far, for the idle-frame benchmark; asked to
// (QZ_OBSERVE_NO_WAIT), it only skips the waits between frames, so timed rooms keep their step
// counts. Run on the parallax demo's data file, which has no saver, it prints
// one line per parallax background Draw instead (the frame's wall time since the previous one, that
// Draw's CPU time and the frame's GL draw calls) and ends the game after QZ_OBSERVE_STEPS of them.
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "GameTables.h"
#include "data/FileWriter.h"
#include "data/LoadSave.h"
#include "platform/FrameTimer.h"
#include "render/GL.h"
#include "run/MainLoop.h"
#include "game/GameApi.h"

namespace {

const kql::Var room("room");
const kql::Var application_surface("application_surface");
const kql::Var shouldSave("shouldSave");
const kql::Var shouldLoad("shouldLoad");
const kql::Var musicVolume("musicVolume");
const kql::Var sfxVolume("sfxVolume");
const kql::Var musicOn("musicOn");
const kql::Var coins("coins");
const kql::Var coinsCollected("coinsCollected");
const kql::Var powerCollected("powerCollected");
const kql::Var generations("generations");
const kql::Var resolutionNumber("resolutionNumber");
const kql::Var equippedAttackNo("equippedAttackNo");
const kql::Var equippedDefenseNo("equippedDefenseNo");
const kql::Var equippedSupportNo("equippedSupportNo");
const kql::Var saveRequests("saveRequests");
const kql::Var vX("x");
const kql::Var vY("y");
const kql::Var numberOfStars("numberOfStars");
const kql::Var arrayOfStars("arrayOfStars");
const kql::Var z("z");
const kql::Global gRoom_from("room_from");
const kql::Global gSteam_api("steam_api");
const kql::Builtin window_get_width("window_get_width");
const kql::Builtin window_get_height("window_get_height");
const kql::Builtin surface_get_width("surface_get_width");
const kql::Builtin surface_get_height("surface_get_height");
const kql::Builtin surface_getpixel("surface_getpixel");
const kql::Builtin surface_exists("surface_exists");
const kql::Builtin display_get_gui_width("display_get_gui_width");
const kql::Builtin display_get_gui_height("display_get_gui_height");
const kql::Builtin audio_sound_get_gain("audio_sound_get_gain");
const kql::Builtin room_goto("room_goto");
const kql::Builtin game_end("game_end");
const kql::Builtin ds_list_size("ds_list_size");
const kql::Builtin instance_exists("instance_exists");
const kql::Builtin game_set_speed("game_set_speed");

PFUNC_EVENT g_saverEndStep = nullptr;
PFUNC_EVENT g_starfieldDraw = nullptr;
PFUNC_EVENT g_parallaxDraw = nullptr;
double g_starfieldCpuMicroseconds = 0;  // in the last frame's draw
std::chrono::steady_clock::time_point g_lastEndStep;
uint64_t g_lastDrawCalls = 0;
int g_step = 0;
bool g_ended = false;

int EnvStep(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::atoi(v) : -1;
}

// Runs on the save area's writer thread.
bool CrashBeforeRename(const char*, const char* target) {
  if (!std::string_view(target).ends_with("/tolvicsavegame.sav")) return true;
  std::fflush(stdout);
  std::_Exit(3);
}

// A disk that refuses the copy of a refused save: the write fails before its rename.
bool FailKeptCopy(const char*, const char* target) {
  return std::string_view(target).find(".refused-") == std::string_view::npos;
}

double Microseconds(std::chrono::steady_clock::time_point start) {
  return static_cast<double>(
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count());
}

double ThreadCpuMicroseconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) * 1e-3;
}

int64_t SpinClock() { return static_cast<int64_t>(ThreadCpuMicroseconds()); }

void ObservedStarfieldDraw(CInstance* self, CInstance* other) {
  const double start = ThreadCpuMicroseconds();
  g_starfieldDraw(self, other);
  g_starfieldCpuMicroseconds = ThreadCpuMicroseconds() - start;
}

// The parallax demo's frames, observed at the background's Draw.
void ObservedParallaxDraw(CInstance* self, CInstance* other) {
  static int frame = 0;
  static auto last = std::chrono::steady_clock::now();
  kql::Self s(self, other);
  if (++frame == 1 && std::getenv("QZ_OBSERVE_UNPACED")) s.call(game_set_speed, 100000, 0);
  const auto now = std::chrono::steady_clock::now();
  const double frameMicroseconds = frame > 1 ? std::chrono::duration<double, std::micro>(now - last).count() : 0;
  last = now;
  const uint64_t drawCalls = g_GLDrawCalls - g_lastDrawCalls;
  g_lastDrawCalls = g_GLDrawCalls;
  const double start = ThreadCpuMicroseconds();
  g_parallaxDraw(self, other);
  std::printf("parallax: frame=%d frame_us=%.0f cpu_us=%.1f draw_calls=%llu\n", frame, frameMicroseconds,
              ThreadCpuMicroseconds() - start, static_cast<unsigned long long>(drawCalls));
  std::fflush(stdout);
  const int frames = EnvStep("QZ_OBSERVE_STEPS");
  if (frames > 0 && frame == frames) s.call(game_end);
}

void ObservedEndStep(CInstance* self, CInstance* other) {
  kql::Self s(self, other);
  ++g_step;
  if (g_step == EnvStep("QZ_OBSERVE_ERASE_AT")) s.script(kql_Script_EraseAllSaveData);
  if (g_step == EnvStep("QZ_OBSERVE_SAVE_AT") || g_step == EnvStep("QZ_OBSERVE_SAVE_AGAIN_AT"))
    s.set(shouldSave, kql::Bool(true));
  if (g_step == EnvStep("QZ_OBSERVE_LOAD_AT")) s.set(shouldLoad, kql::Bool(true));
  // A run ended by the barrier with 4 coins, 10 stars and 6 sections built.
  if (g_step == EnvStep("QZ_OBSERVE_KO_AT") && kql::Truth(s.call(instance_exists, obj::oDataStore))) {
    s.set(obj::oDataStore, coinsCollected, kql::Real(4));
    s.set(obj::oDataStore, powerCollected, kql::Real(10));
    s.set(obj::oDataStore, generations, kql::Real(6));
    s.script(kql_Script_KOTolvic, 0);
  }
  const uint64_t handed = FileWriter_LastTicket();
  const auto start = std::chrono::steady_clock::now();
  g_saverEndStep(self, other);
  const double saverMicroseconds = Microseconds(start);
  // The writer's time for a save handed over in this End Step, from the hand-off.
  double writeMicroseconds = 0;
  if (std::getenv("QZ_OBSERVE_WAIT_FOR_WRITE") && FileWriter_LastTicket() != handed) {
    FileWriter_Wait(FileWriter_LastTicket());
    writeMicroseconds = Microseconds(start) - saverMicroseconds;
  }
  const kql::Value surface = s.builtin(application_surface);
  // The starfield, where there is one: its star count and the depth of its first star.
  double stars = 0, star0z = -1;
  if (kql::Truth(s.call(instance_exists, obj::oStarfield))) {
    stars = kql::Num(s.get(obj::oStarfield, numberOfStars));
    star0z = kql::Num(kql::Member(s.getAt(obj::oStarfield, arrayOfStars, 0), z));
  }
  // The frame since the previous End Step: its draw, presentation and this step.
  const auto now = std::chrono::steady_clock::now();
  const double frameMicroseconds =
      g_step > 1 ? std::chrono::duration<double, std::micro>(now - g_lastEndStep).count() : 0;
  g_lastEndStep = now;
  const uint64_t drawCalls = g_GLDrawCalls - g_lastDrawCalls;
  g_lastDrawCalls = g_GLDrawCalls;
  // Read back in the first steps only: a read waits for the frame's drawing to finish.
  const bool drawn = g_step >= 2 && g_step <= 3 && kql::Truth(s.call(surface_exists, surface));
  const double corner = drawn ? kql::Num(s.call(surface_getpixel, surface, 40, 40)) : -1;
  if (g_step == 1 && std::getenv("QZ_OBSERVE_UNPACED")) s.call(game_set_speed, 100000, 0);
  std::printf(
      "observe: step=%d room=%g room_from=%g window=%gx%g surface=%gx%g gui=%gx%g music=%g sfx=%g coins=%g "
      "resolution=%g musicgain=%g musicOn=%d steam_api=%d stars=%g star0z=%g frame_us=%.0f draw_calls=%llu starfield_cpu_us=%.1f "
      "saver_us=%.0f write_us=%.0f corner=%g",
      g_step, kql::Num(s.builtin(room)), kql::Num(s.global(gRoom_from)), kql::Num(s.call(window_get_width)),
      kql::Num(s.call(window_get_height)), kql::Num(s.call(surface_get_width, surface)),
      kql::Num(s.call(surface_get_height, surface)), kql::Num(s.call(display_get_gui_width)),
      kql::Num(s.call(display_get_gui_height)), kql::Num(s.get(obj::oSoundControl, musicVolume)),
      kql::Num(s.get(obj::oSoundControl, sfxVolume)), kql::Num(s.get(obj::oPermanentRecord, coins)),
      kql::Num(s.get(obj::oPermanentRecord, resolutionNumber)), kql::Num(s.call(audio_sound_get_gain, snd::musTitle)),
      kql::Truth(s.get(obj::oSoundControl, musicOn)) ? 1 : 0, kql::Truth(s.global(gSteam_api)) ? 1 : 0, stars,
      star0z, frameMicroseconds, static_cast<unsigned long long>(drawCalls), g_starfieldCpuMicroseconds,
      saverMicroseconds, writeMicroseconds, corner);
  // In the play room, where the hero stands.
  if (kql::Eq(kql::Num(s.builtin(room)), rm::roomLevel) && kql::Truth(s.call(instance_exists, obj::oTolvic)))
    std::printf(" hero=%g,%g", kql::Num(s.get(obj::oTolvic, vX)), kql::Num(s.get(obj::oTolvic, vY)));
  if (g_pVBlankSpinClock != nullptr) std::printf(" spin_us=%lld", static_cast<long long>(g_VBlankSpinMicroseconds));
  std::printf(" equipped=%g,%g,%g\n", kql::Num(s.get(obj::oPermanentRecord, equippedAttackNo)),
              kql::Num(s.get(obj::oPermanentRecord, equippedDefenseNo)),
              kql::Num(s.get(obj::oPermanentRecord, equippedSupportNo)));
  std::fflush(stdout);
  if (g_step == EnvStep("QZ_OBSERVE_TITLE_AT")) s.call(room_goto, rm::roomTitleScreen);
  if (g_step == EnvStep("QZ_OBSERVE_HUB_AT")) s.call(room_goto, rm::roomPrepare);
  if (g_step == EnvStep("QZ_OBSERVE_PLAY_AT")) s.call(room_goto, rm::roomLevelStart);
  const int steps = EnvStep("QZ_OBSERVE_STEPS");
  if (!g_ended && steps > 0 && g_step >= steps && kql::Num(s.call(ds_list_size, s.get(saveRequests))) == 0) {
    g_ended = true;
    s.call(game_end);
  }
}

}  // namespace

void InitLLVM(SLLVMVars* vars) {
  GameTables_Fill(vars);
  for (int i = 0; i < vars->nCodeEntries; ++i) {
    QZCodeTriple& entry = vars->pCode[i];
    if (std::strcmp(entry.pName, "kql_Object_oSaverLoader_Step_2") == 0) {
      g_saverEndStep = entry.pFunc;
      entry.pFunc = ObservedEndStep;
    } else if (std::strcmp(entry.pName, "kql_Object_oStarfield_Draw_0") == 0) {
      g_starfieldDraw = entry.pFunc;
      entry.pFunc = ObservedStarfieldDraw;
    } else if (std::strcmp(entry.pName, "kql_Object_DBobject_Draw_0") == 0) {
      g_parallaxDraw = entry.pFunc;
      entry.pFunc = ObservedParallaxDraw;
    }
  }
  // The CPU time the vertical-blank waits spend spinning, printed in each line from then on.
  if (std::getenv("QZ_OBSERVE_SPIN")) g_pVBlankSpinClock = SpinClock;
  if (std::getenv("QZ_OBSERVE_CRASH_BEFORE_RENAME")) g_pWriteFileBeforeRename = CrashBeforeRename;
  if (std::getenv("QZ_OBSERVE_FAIL_KEEP")) g_pWriteFileBeforeRename = FailKeptCopy;
  // Without the frame waits every step runs at once, at the game's own speed: timed rooms and
  // animations keep their step counts, so a half-minute cutscene takes seconds.
  if (std::getenv("QZ_OBSERVE_NO_WAIT")) g_pFrameWait = [](int64_t, bool) {};
}
