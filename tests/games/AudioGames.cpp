// The test game "audio": an object whose Create event plays sound 0, whose alarm 0 (set to 30
// steps) plays it again and whose alarm 1 ends the game; each play logs the runner clock. Its
// Other 75 event logs the audio status event. Codes: 0 Create, 1 alarm 0, 2 alarm 1, 3 Other 75.
#include <cinttypes>
#include <cstdio>

#include "core/QZKQL.h"
#include "support/FakeGame.h"

namespace {

struct AudioGame : FakeGame {
  AudioGame() : FakeGame("audio") {
    Event("kql_Object_audio_0", Create, false);
    Event("kql_Object_audio_1", Again, false);
    Event("kql_Object_audio_2", End, false);
    Event("kql_Object_audio_3", Status, false);
    getTimer = Builtin("get_timer");
    playSound = Builtin("audio_play_sound");
    alarmSet = Builtin("alarm_set");
    gameEnd = Builtin("game_end");
  }
  static void Play(CInstance* self, CInstance* other);
  static void Create(CInstance* self, CInstance* other);
  static void Again(CInstance* self, CInstance* other) { Play(self, other); }
  static void End(CInstance* self, CInstance* other);
  static void Status(CInstance*, CInstance*) {
    std::printf("audio status event\n");
    std::fflush(stdout);
  }
  QZFuncRecord* getTimer = nullptr;
  QZFuncRecord* playSound = nullptr;
  QZFuncRecord* alarmSet = nullptr;
  QZFuncRecord* gameEnd = nullptr;
} g_audioGame;

void AudioGame::Play(CInstance* self, CInstance* other) {
  const QZRValue now = CallBuiltin(self, other, g_audioGame.getTimer);
  QZRValue sound(0.0), priority(1.0), loop(0.0);
  const QZRValue id = CallBuiltin(self, other, g_audioGame.playSound, {&sound, &priority, &loop});
  // With audio off the built-in gives no id: logged as -1.
  const int logged = id.kind == VALUE_REAL ? static_cast<int>(id.val) : -1;
  std::printf("played %d at %" PRId64 "\n", logged, static_cast<int64_t>(now.val));
  std::fflush(stdout);
}

void AudioGame::Create(CInstance* self, CInstance* other) {
  Play(self, other);
  QZRValue alarm(0.0), steps(30.0);
  CallBuiltin(self, other, g_audioGame.alarmSet, {&alarm, &steps});
  QZRValue alarm1(1.0), steps1(60.0);
  CallBuiltin(self, other, g_audioGame.alarmSet, {&alarm1, &steps1});
}

void AudioGame::End(CInstance* self, CInstance* other) {
  QZRValue code(0.0);
  CallBuiltin(self, other, g_audioGame.gameEnd, {&code});
}

}  // namespace
