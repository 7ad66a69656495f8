// Paths and motion planning: a grid search across a 100 x 100 motion grid with 30% of its cells
// forbidden, and the movement stage with 1,000 instances following paths.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include "core/MemoryManager.h"
#include "core/VariableBuiltIn.h"
#include "core/VariableNames.h"
#include "motion/MotionGrid.h"
#include "motion/Path.h"
#include "room/Room.h"
#include "run/Code.h"
#include "run/InstanceStep.h"
#include "run/Instance.h"
#include "run/KQLFunctions.h"
#include "run/MainLoop.h"
#include "run/Object.h"
#include "sprite/Sprite.h"

namespace {

constexpr int kCells = 100;

void BM_GridPath(benchmark::State& state) {
  Path_Init();
  FINALIZE_Motion_Grid();
  const int grid = Motion_Grid_Create(0, 0, kCells, kCells, 16, 16);
  std::mt19937 random(7);
  std::uniform_int_distribution<int> percent(0, 99);
  for (int h = 0; h < kCells; ++h)
    for (int v = 0; v < kCells; ++v)
      if (percent(random) < 30) Motion_Grid_AddCell(grid, h, v);
  // Corner to corner, the two corners kept free; a connected pair is chosen so the search
  // measures a whole wave and its path, not an early failure.
  Motion_Grid_ClearCell(grid, 0, 0);
  Motion_Grid_ClearCell(grid, kCells - 1, kCells - 1);
  CPath* path = Path_Data(Path_Add());
  int goal = kCells - 1;
  while (goal > 0 && !Motion_Grid_Path(grid, path, 8, 8, goal * 16 + 8, goal * 16 + 8, true)) {
    Motion_Grid_ClearCell(grid, goal - 1, goal - 1);
    --goal;
  }
  for (auto _ : state) {
    bool found = Motion_Grid_Path(grid, path, 8, 8, goal * 16 + 8, goal * 16 + 8, true);
    benchmark::DoNotOptimize(found);
  }
  state.counters["path_points"] = path->GetCount();
  FINALIZE_Motion_Grid();
  Path_Quit();
}
BENCHMARK(BM_GridPath)->Unit(benchmark::kMicrosecond);

// 1,000 instances on a 16-point smooth closed path, restarting at its end, moved by the step's
// movement stage.
void BM_PathFollowing(benchmark::State& state) {
  MemoryManager::Init();
  Code_Variable_Init(0, 0, 0);
  INITIALIZE_Variable_BuiltIn();
  Object_Init();
  Sprite_Init();
  Path_Init();
  Run_Room = new CRoom();
  New_Room = ROOM_NONE;
  const int object = Object_Add();
  PatchParents();
  Create_Object_Lists();
  const int index = Path_Add();
  CPath* path = Path_Data(index);
  path->SetKind(1);
  for (int i = 0; i < 16; ++i) {
    const float a = static_cast<float>(i) * 3.1415927f / 8.0f;
    path->AddPoint(400 + 300 * std::cos(a), 300 + 200 * std::sin(a), 50.0f + 10.0f * static_cast<float>(i % 4));
  }
  for (int i = 0; i < 1000; ++i) {
    CInstance* inst = Run_Room->AddInstance(0, 0, object);
    inst->Assign_Path(index, 2.0f + static_cast<float>(i % 7), 1.0f, static_cast<float>(i % 90), true, 1);
  }
  for (auto _ : state) benchmark::DoNotOptimize(HandleInstanceMovement(true));
  state.counters["internal_points"] = path->InternalCount();
  delete Run_Room;
  Run_Room = nullptr;
  FINALIZE_Instance_Class();
  FINALIZE_Object_Main();
  Path_Quit();
}
BENCHMARK(BM_PathFollowing)->Unit(benchmark::kMicrosecond);

}  // namespace
