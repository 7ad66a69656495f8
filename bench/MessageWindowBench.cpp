// The runner-drawn message window: one message frame's drawing (the box, the wrapped message, the
// buttons, and for text input the field with its caret) over a frame, on the CPU alone (the
// batch's GL draw calls skipped), for a message with two buttons and for the text-input window.
#include <benchmark/benchmark.h>

#include "draw/GraphicsPerf.h"
#include "platform/MessageWindow.h"
#include "render/RomDisk.h"
#include "sprite/Font.h"
#include "support/BenchDevice.h"

namespace {

bool Open() {
  static bool opened = false;
  if (opened) return true;
  if (!Bench_OpenDrawDevice()) return false;
  RomDisk::Init(g_RomDisk);
  Font_Init();
  GraphicsPerf::Init();
  opened = true;
  return true;
}

void BM_MessageWindowFrame(benchmark::State& state) {
  if (!Open()) {
    state.SkipWithError("no OpenGL context");
    return;
  }
  windowMessage = _windowMessage{};
  windowMessage.message = "The level could not be saved. Try again, or carry on without saving your progress?";
  windowMessage.button[0].text = "Retry";
  windowMessage.button[1].text = "Carry on";
  windowMessage.getStringText = "PLAYER ONE";
  enterMessageWindowMode(static_cast<int>(state.range(1)));
  Bench_MeasureCPUDraws(state, [](int) { updateRenderMessageWindow(); });
  exitMessageWindowMode();
}
// Arguments: frames per iteration (1), mode (0 message, 1 text input).
BENCHMARK(BM_MessageWindowFrame)->Args({1, 0})->Args({1, 1})->Unit(benchmark::kMicrosecond);

}  // namespace
