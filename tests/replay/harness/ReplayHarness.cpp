// tolvic_replay: the game as it ships (its compiled code and data file) run under recorded input
// (-playback <record file>, the runner's own raw playback), printing after every whole frame one
// line of its state: "step N room R instances K hash H" (ReplayState.h).
//
// Pinned so that two runs agree step for step, here only (the shipped runner has no such switch):
// - the frame clock advances by exactly one frame per frame and nothing waits (but for a live run
//   recorded with -record, which keeps the game's pace; nothing the hash covers reads the clock);
// - randomize seeds the generator with the replay's seed instead of the clock;
// - before each frame the harness waits for every save write and audio-group load under way (the
//   first frame's wait takes in the loads the start-up room's Create events began), and a save
//   handed to the writer during a frame counts as unfinished until the next frame, so their events
//   arrive in the same step of every run however fast the background threads go.
//
// Set through the environment:
//   QZ_REPLAY_SCRIPT=<script>  the replay script: its seed, and its length as the step count
//   QZ_REPLAY_SEED=<n>         the seed (over the script's; 0 without either)
//   QZ_REPLAY_STEPS=<n>        steps to run (over the script's length; without either the game
//                              runs until it ends itself)
//   QZ_REPLAY_UNTIL_ROOM=<n>   ends the run after the first step that ends in that room
//   QZ_REPLAY_GOLDEN=<file>    lines to match: the first step whose line differs (or that the file
//                              lacks, or a line the run never reached) ends the run with status 1
//   QZ_REPLAY_DUMP=<file>      where the state goes as text (DumpState) at QZ_REPLAY_DUMP_AT=<n>,
//                              and at the first mismatch with the golden lines
//   QZ_REPLAY_REFERENCE=<file> a dump of the reference run at the step that differs: the items the
//                              two states disagree on are printed with the mismatch
//   QZ_REPLAY_NUDGE="<step> <object> <variable>"  adds 1e-9 to that variable of the object's first
//                              instance after that step's frame (a fault the hash must catch)
//   QZ_REPLAY_LIVE_KEYS=1      pushes live key events into the window every frame (playback must
//                              ignore them)
//   QZ_REPLAY_SLOW_LOADS=<ms>  each sound of an audio group decodes that much later, as on a
//                              machine under heavy load: the lines must not change
//   QZ_REPLAY_INSTANT_SAVES=1  a save is on the disk by the time anything asks whether it is done,
//                              as with a quick disk and a slow main thread: the lines must not change
//   QZ_REPLAY_TIMES=<file>     each frame's times in microseconds: "step N room R frame_us <wall>
//                              frame_cpu_us <main thread> step_cpu_us <the step, drawing apart>
//                              draw_cpu_us <the room's drawing> hash_us <the hash>"
//   QZ_REPLAY_MEMORY=<file>    every 600th step (ten seconds of play), the collector's slot table
//                              and the process's memory: "step N room R slot_capacity <slots>
//                              slots_used <objects> resident_kb <resident memory>"
// A -playback file that cannot be opened fails the run at once, naming it.
#include <SDL.h>
#include <dlfcn.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "GameTables.h"
#include "ReplayState.h"
#include "audio/AudioGroup.h"
#include "audio/AudioSound.h"
#include "core/Error.h"
#include "core/GarbageCollector.h"
#include "core/Function.h"
#include "core/Random.h"
#include "core/RuntimeMode.h"
#include "core/Thread.h"
#include "core/VariableNames.h"
#include "data/FileWriter.h"
#include "game/GameApi.h"
#include "platform/AppDelegate.h"
#include "replay/ReplayScript.h"
#include "replay/StateDiff.h"
#include "room/Room.h"
#include "room/RoomDraw.h"
#include "run/CommandLine.h"
#include "run/Instance.h"
#include "run/MainLoop.h"
#include "run/Object.h"
#include "support/ResidentMemory.h"

namespace {

struct Options {
  uint32_t seed = 0;
  int steps = -1;
  int untilRoom = -1;
  std::vector<std::string> golden;
  bool compare = false;
  std::string dumpPath;
  std::string referencePath;
  int dumpAt = -1;
  int nudgeStep = -1;
  std::string nudgeObject, nudgeVariable;
  bool liveKeys = false;
  int slowLoadsMs = 0;
  bool instantSaves = false;
  FILE* times = nullptr;
  FILE* memory = nullptr;
};

Options g_options;
int g_step = 0;
double g_drawCpu = 0;  // the main thread's CPU time in the room's drawing, this frame
int64_t g_clock = 1'000'000;  // microseconds; the frame clock the pinned run sees
void (*g_secondPass)() = nullptr;
int (*g_process)() = nullptr;

[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stdout, "replay: %s\n", message.c_str());
  std::fflush(stdout);
  std::_Exit(1);
}

const char* Env(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != 0 ? v : nullptr;
}

std::string ReadFile(const std::string& path, bool* ok) {
  std::ifstream in(path, std::ios::binary);
  *ok = static_cast<bool>(in);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void ReadOptions() {
  bool ok = false;
  if (const char* path = Env("QZ_REPLAY_SCRIPT")) {
    const std::string text = ReadFile(path, &ok);
    if (!ok) Fail(std::string("cannot read the script ") + path);
    replay::Script script;
    std::string error;
    if (!replay::ParseScript(text, &script, &error)) Fail(std::string(path) + ": " + error);
    g_options.seed = script.seed;
    g_options.steps = script.length;
  }
  if (const char* seed = Env("QZ_REPLAY_SEED")) g_options.seed = static_cast<uint32_t>(std::strtoul(seed, nullptr, 10));
  if (const char* steps = Env("QZ_REPLAY_STEPS")) g_options.steps = std::atoi(steps);
  if (const char* room = Env("QZ_REPLAY_UNTIL_ROOM")) g_options.untilRoom = std::atoi(room);
  if (const char* path = Env("QZ_REPLAY_GOLDEN")) {
    std::istringstream lines(ReadFile(path, &ok));
    if (!ok) Fail(std::string("cannot read the golden lines ") + path);
    for (std::string line; std::getline(lines, line);)
      if (line.rfind("step ", 0) == 0) g_options.golden.push_back(line);
    g_options.compare = true;
  }
  if (const char* path = Env("QZ_REPLAY_DUMP")) g_options.dumpPath = path;
  if (const char* path = Env("QZ_REPLAY_REFERENCE")) g_options.referencePath = path;
  if (const char* at = Env("QZ_REPLAY_DUMP_AT")) g_options.dumpAt = std::atoi(at);
  if (const char* nudge = Env("QZ_REPLAY_NUDGE")) {
    std::istringstream words(nudge);
    words >> g_options.nudgeStep >> g_options.nudgeObject >> g_options.nudgeVariable;
    if (!words) Fail(std::string("QZ_REPLAY_NUDGE wants \"<step> <object> <variable>\", not \"") + nudge + "\"");
  }
  g_options.liveKeys = Env("QZ_REPLAY_LIVE_KEYS") != nullptr;
  if (const char* ms = Env("QZ_REPLAY_SLOW_LOADS")) g_options.slowLoadsMs = std::atoi(ms);
  g_options.instantSaves = Env("QZ_REPLAY_INSTANT_SAVES") != nullptr;
  if (const char* path = Env("QZ_REPLAY_TIMES")) g_options.times = std::fopen(path, "w");
  if (const char* path = Env("QZ_REPLAY_MEMORY")) g_options.memory = std::fopen(path, "w");
}

void WriteDump() {
  if (g_options.dumpPath.empty()) return;
  std::ofstream(g_options.dumpPath, std::ios::binary | std::ios::trunc) << replay::DumpState();
}

// The first step that differs from the golden lines: its state is dumped, and the items it
// disagrees with the reference run's state on are printed, before the run fails.
[[noreturn]] void Mismatch(const std::string& message) {
  WriteDump();
  std::string text = "first difference at step " + std::to_string(g_step) + ": " + message;
  if (!g_options.referencePath.empty()) {
    bool ok = false;
    const std::string reference = ReadFile(g_options.referencePath, &ok);
    text += ok ? "\nreference | this run:\n" + replay::DiffDumps(reference, replay::DumpState())
               : "\ncannot read the reference state " + g_options.referencePath;
  }
  Fail(text);
}

double ThreadCpuMicroseconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) * 1e-3;
}

// randomize, pinned: the replay's seed in place of the clock's.
void PinnedRandomize(RValue& result, CInstance*, CInstance*, int, RValue*) {
  result.kind = VALUE_REAL;
  result.flags = 0;
  result.val = static_cast<double>(InitRandom(g_options.seed));
}

// The last save ticket known done at the start of this frame (see HeldBackIsDone).
uint64_t g_ticketsDone = 0;

// Every save handed to the writer is on the disk, and every audio group being loaded is decoded,
// before the frame: the audio update at the frame's start then finishes every load begun before it
// (the first frame's included), and the step's asynchronous stage sees every earlier save done.
void WaitForBackgroundWork() {
  g_ticketsDone = FileWriter_LastTicket();
  FileWriter_Wait(g_ticketsDone);
  for (int i = 1; i < g_AudioGroups.Count(); ++i) {
    const CAudioGroup* group = g_AudioGroups.GetGroup(i);
    if (group == nullptr || group->state != CAudioGroup::eLoading || group->thread == nullptr) continue;
    while (group->thread->m_bRunning) std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
}

// Keys and a click the player might give while the replay runs: playback must not see them.
void PushLiveInput() {
  SDL_Event e{};
  const bool down = g_step % 2 == 0;
  for (SDL_Keycode key : {SDLK_w, SDLK_RETURN, SDLK_x, SDLK_z, SDLK_LEFT}) {
    e = SDL_Event{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = key;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    SDL_PushEvent(&e);
  }
  e = SDL_Event{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.button.x = 300;
  e.button.y = 200;
  SDL_PushEvent(&e);
}

void Nudge() {
  int object = -1;
  for (int i = 0; i < 4096; ++i) {
    const CObjectKQ* o = Object_Data(i);
    if (o != nullptr && o->m_pName != nullptr && g_options.nudgeObject == o->m_pName) {
      object = i;
      break;
    }
  }
  const int id = Code_Variable_Find_Slot_From_Name(nullptr, g_options.nudgeVariable.c_str());
  for (CInstance* inst = Run_Room != nullptr ? Run_Room->m_Active.m_pFirst : nullptr; inst != nullptr;
       inst = inst->i_pNext) {
    if (inst->i_objindex != object) continue;
    RValue* cell = id >= 0 ? inst->InternalReadQZVar(id) : nullptr;
    if (cell == nullptr || RValue_Kind(cell) != VALUE_REAL) break;
    cell->val += 1e-9;
    return;
  }
  Fail("nothing to nudge: no real " + g_options.nudgeVariable + " on an instance of " + g_options.nudgeObject);
}

void SecondPass() {
  // The built-ins are registered by now (the first pass) and the game's code binds to them by
  // index in this pass: a replaced handler is the one it calls.
  Function_Replace("randomize", PinnedRandomize);
  g_secondPass();
}

int Process() {
  WaitForBackgroundWork();
  if (g_options.liveKeys) PushLiveInput();
  g_clock += 1'000'000 / (g_RoomSpeed > 0 ? g_RoomSpeed : 60) + 1;
  const auto wallStart = std::chrono::steady_clock::now();
  const double start = ThreadCpuMicroseconds();
  g_drawCpu = 0;
  const int rate = g_process();
  const double frame = ThreadCpuMicroseconds() - start;
  const double wall = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - wallStart).count();
  ++g_step;
  if (g_step == g_options.nudgeStep) Nudge();
  const double hashStart = ThreadCpuMicroseconds();
  const replay::StateHash state = replay::HashState();
  const double hash = ThreadCpuMicroseconds() - hashStart;
  char line[128];
  std::snprintf(line, sizeof line, "step %d room %d instances %d hash %016llx", g_step, Current_Room, state.instances,
                static_cast<unsigned long long>(state.hash));
  std::printf("%s\n", line);
  if (g_options.times != nullptr)
    std::fprintf(g_options.times,
                 "step %d room %d frame_us %.0f frame_cpu_us %.0f step_cpu_us %.0f draw_cpu_us %.0f hash_us %.0f\n",
                 g_step, Current_Room, wall, frame, frame - g_drawCpu, g_drawCpu, hash);
  if (g_options.memory != nullptr && g_step % 600 == 0) {
    std::fprintf(g_options.memory, "step %d room %d slot_capacity %d slots_used %d resident_kb %lld\n", g_step,
                 Current_Room, g_slotObjects.m_capacity, g_slotObjects.m_numUsed,
                 static_cast<long long>(ResidentBytes() / 1024));
    std::fflush(g_options.memory);
  }
  if (g_step == g_options.dumpAt) WriteDump();
  if (g_options.compare) {
    const size_t at = static_cast<size_t>(g_step - 1);
    if (at >= g_options.golden.size())
      Mismatch("the golden lines end at step " + std::to_string(g_options.golden.size()));
    if (g_options.golden[at] != line) Mismatch("expected \"" + g_options.golden[at] + "\"");
  }
  // The last step: the one the options ask for, or the game's own end.
  if ((g_options.steps >= 0 && g_step >= g_options.steps) || Current_Room == g_options.untilRoom) Run_Running = false;
  if (!Run_Running && g_options.compare && g_options.golden.size() > static_cast<size_t>(g_step))
    Fail("first difference at step " + std::to_string(g_step + 1) + ": the run ended, expected \"" +
         g_options.golden[static_cast<size_t>(g_step)] + "\"");
  std::fflush(stdout);
  if (g_options.times != nullptr && !Run_Running) std::fflush(g_options.times);
  return rate;
}

// Runs the room's drawing and adds its CPU time to the frame's drawing time.
void TimeDrawing(void (*draw)()) {
  const double start = ThreadCpuMicroseconds();
  draw();
  g_drawCpu += ThreadCpuMicroseconds() - start;
}

}  // namespace

// The room's drawing, timed, so the step's own time can be told from the drawing's. Linked
// statically, the link sends the step's call of Draw_Room here (--wrap); with the runner as a shared
// library, this executable's Draw_Room takes the call and passes it on to the library's.
#if QZ_SHARED_RUNNER
void Draw_Room() {
  static void (*const real)() = reinterpret_cast<void (*)()>(dlsym(RTLD_NEXT, "_Z9Draw_Roomv"));
  TimeDrawing(real);
}
#else
extern "C" void __real__Z9Draw_Roomv();
extern "C" void __wrap__Z9Draw_Roomv();
extern "C" void __wrap__Z9Draw_Roomv() { TimeDrawing(__real__Z9Draw_Roomv); }
#endif

// A save handed to the writer during this frame is reported unfinished until the next frame, even
// when the writer is quick enough to finish it within the step: the save's event then comes one
// frame after the save in every run.
static bool HeldBackIsDone(uint64_t ticket, bool (*isDone)(uint64_t)) {
  if (g_options.instantSaves) FileWriter_Wait(ticket);
  return ticket <= g_ticketsDone && isDone(ticket);
}

// A slow load thread, on request.
static void SlowPrepare(cAudio_Sound* sound, int group, void (*prepare)(cAudio_Sound*, int)) {
  if (g_options.slowLoadsMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(g_options.slowLoadsMs));
  prepare(sound, group);
}

// The asynchronous requests' and the load thread's calls come here: through the link (--wrap) or,
// with the runner as a shared library, to these functions exported in the library's place.
#if QZ_SHARED_RUNNER
bool FileWriter_IsDone(uint64_t ticket) {
  static bool (*const real)(uint64_t) = reinterpret_cast<bool (*)(uint64_t)>(dlsym(RTLD_NEXT, "_Z17FileWriter_IsDonem"));
  return HeldBackIsDone(ticket, real);
}
void cAudio_Sound::Prepare(int group) {
  static void (*const real)(cAudio_Sound*, int) =
      reinterpret_cast<void (*)(cAudio_Sound*, int)>(dlsym(RTLD_NEXT, "_ZN12cAudio_Sound7PrepareEi"));
  SlowPrepare(this, group, real);
}
#else
extern "C" bool __real__Z17FileWriter_IsDonem(uint64_t ticket);
extern "C" bool __wrap__Z17FileWriter_IsDonem(uint64_t ticket);
extern "C" bool __wrap__Z17FileWriter_IsDonem(uint64_t ticket) {
  return HeldBackIsDone(ticket, __real__Z17FileWriter_IsDonem);
}
extern "C" void __real__ZN12cAudio_Sound7PrepareEi(cAudio_Sound* sound, int group);
extern "C" void __wrap__ZN12cAudio_Sound7PrepareEi(cAudio_Sound* sound, int group);
extern "C" void __wrap__ZN12cAudio_Sound7PrepareEi(cAudio_Sound* sound, int group) {
  SlowPrepare(sound, group, __real__ZN12cAudio_Sound7PrepareEi);
}
#endif

void InitLLVM(SLLVMVars* vars) {
  GameTables_Fill(vars);
  ReadOptions();
  if (g_IO_Playback) {
    FILE* record = g_pIO_RecordFileName != nullptr ? std::fopen(g_pIO_RecordFileName, "rb") : nullptr;
    if (record == nullptr)
      Fail(std::string("cannot open the record file ") + (g_pIO_RecordFileName != nullptr ? g_pIO_RecordFileName : "(none)"));
    std::fclose(record);
  }
  // A live run being recorded keeps the game's own pace, for the player; its record then plays
  // back here at the fixed step.
  if (!(g_IO_Record && !g_IO_Playback)) {
    g_pFrameClock = [] { return g_clock; };
    g_pFrameWait = [](int64_t, bool) {};
  }
  g_secondPass = g_ShellRunner.secondPass;
  g_ShellRunner.secondPass = SecondPass;
  g_process = g_ShellRunner.process;
  g_ShellRunner.process = Process;
}
