// The test game "audio": an object whose Create event plays sound 0, whose alarm 0 (set to 30
// steps) plays it again and whose alarm 1 ends the game; each play logs the runner clock. Its
// Other 75 event logs the audio status event. Codes: 0 Create, 1 alarm 0, 2 alarm 1, 3 Other 75.
#include <cinttypes>
#include <cstdio>

#include "audio/AudioNoise.h"
#include "core/QZRValue.h"
#include "core/Timing.h"
#include "run/Function_GameRoom.h"
#include "run/Instance.h"
#include "support/FakeGame.h"

namespace {

void Play() {
  int64_t now = Timing_Time();
  int id = Audio_PlaySound(0, 1.0, 0);
  std::printf("played %d at %" PRId64 "\n", id, now);
  std::fflush(stdout);
}

void Create(CInstance* self, CInstance*) {
  Play();
  self->SetTimer(0, 30);
  self->SetTimer(1, 60);
}
void Again(CInstance*, CInstance*) { Play(); }
void End(CInstance*, CInstance*) {
  QZRValue code(0.0);
  QZKQL_game_end(1, &code);
}
void Status(CInstance*, CInstance*) {
  std::printf("audio status event\n");
  std::fflush(stdout);
}

struct AudioGame : FakeGame {
  AudioGame() : FakeGame("audio") {
    Event("kql_Object_audio_0", Create, false);
    Event("kql_Object_audio_1", Again, false);
    Event("kql_Object_audio_2", End, false);
    Event("kql_Object_audio_3", Status, false);
  }
} g_audioGame;

}  // namespace
