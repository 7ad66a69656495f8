// Collisions in the game's maze: place_meeting against 2,000 static wall instances (the maze asks
// about 5,000 such queries a step), and a whole collision stage with 2,000 walls and 200 movers
// whose objects have a collision event with the walls. BM_PointQueriesVersusWalk: steps of point
// queries about one object of 1,000 or 10,000 instances, some of them moved every step, against the
// plain walk of the object's list in the same run ("ratio": the queries' thread CPU time over the
// walk's, at most 1 is level or ahead; "moves_us": the moves of a step, what views are told of them
// included).
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "core/CompiledCode.h"
#include "core/Function.h"
#include "core/MemoryManager.h"
#include "core/RValue.h"
#include "core/VariableBuiltIn.h"
#include "core/VariableNames.h"
#include "room/Room.h"
#include "run/Code.h"
#include "run/CollisionEvents.h"
#include "run/CollisionIndex.h"
#include "run/CollisionQuery.h"
#include "run/Event.h"
#include "run/Function_Game.h"
#include "run/Instance.h"
#include "run/InstanceCollision.h"
#include "run/KQLFunctions.h"
#include "run/MainLoop.h"
#include "run/Object.h"
#include "sprite/Sprite.h"
#include "support/ThreadCpu.h"

namespace {

constexpr int kWalls = 2000;
constexpr int kColumns = 50;   // walls on a 32-pixel grid: 50 x 40 cells
constexpr float kCell = 32.0f;
constexpr int kMovers = 200;

// A mover's collision with a wall: turn back.
void BounceBack(CInstance* self, CInstance*) {
  self->SetHspeed(-self->i_hspeed);
  self->SetVspeed(-self->i_vspeed);
}
QZCodeTriple g_bounce{"gml_Object_mover_Collision_wall", BounceBack, nullptr};

struct Maze {
  int wall = -1;
  int mover = -1;
  int hero = -1;
  std::vector<CInstance*> movers;
  CInstance* heroInstance = nullptr;
};

// A fresh room holding the maze: 2,000 solid 16 x 16 walls, a hero, and (when asked) 200 movers
// of 8 x 8 with a collision event against the walls, placed in the corridors.
Maze BuildMaze(bool withMovers) {
  static bool once = false;
  if (!once) {
    MemoryManager::Init();
    Code_Variable_Init(0, 0, 0);
    INITIALIZE_Variable_BuiltIn();
    once = true;
  }
  delete Run_Room;
  FINALIZE_Object_Main();
  Sprite_Init();
  CleanCollisions();
  g_fast_collision_add_all_objects = false;
  Run_Room = new CRoom();
  Run_Room->m_width = static_cast<int>(kColumns * kCell);
  Run_Room->m_height = static_cast<int>(kWalls / kColumns * kCell);
  New_Room = ROOM_NONE;

  auto sprite = [](float size) {
    int s = Sprite_AddEmpty();
    CSprite* data = Sprite_Data(s);
    data->m_bbox = tagQZRECT{0, 0, size - 1, size - 1};
    data->m_numb = 1;
    data->m_preciseCollision = false;
    return s;
  };
  Maze m;
  const int wallSprite = sprite(16), moverSprite = sprite(8);
  m.wall = Object_Add();
  Object_Data(m.wall)->m_spriteindex = wallSprite;
  Object_Data(m.wall)->m_objFlags |= OBJECT_FLAG_SOLID;
  m.mover = Object_Add();
  Object_Data(m.mover)->m_spriteindex = moverSprite;
  m.hero = Object_Add();
  Object_Data(m.hero)->m_spriteindex = moverSprite;
  CEvent* hit = new CEvent();
  hit->m_pCode = new CCode(0, false);
  hit->m_pCode->m_pCompiled = &g_bounce;
  Object_Data(m.mover)->AddEvent(ev_collision, m.wall, hit);
  PatchParents();
  Create_Object_Lists();

  for (int i = 0; i < kWalls; ++i)
    Run_Room->AddInstance(static_cast<float>(i % kColumns) * kCell, static_cast<float>(i / kColumns) * kCell, m.wall);
  m.heroInstance = Run_Room->AddInstance(20, 20, m.hero);
  if (withMovers) {
    std::mt19937 rng(11);
    for (int i = 0; i < kMovers; ++i) {
      // Corridor cells lie between the walls: x and y at 16..24 within a 32-pixel cell.
      const float x = static_cast<float>(rng() % kColumns) * kCell + 18;
      const float y = static_cast<float>(rng() % (kWalls / kColumns)) * kCell + 18;
      CInstance* inst = Run_Room->AddInstance(x, y, m.mover);
      inst->SetHspeed((rng() % 2) != 0 ? 3.0f : -3.0f);
      inst->SetVspeed((rng() % 2) != 0 ? 2.0f : -2.0f);
      m.movers.push_back(inst);
    }
  }
  UpdateTree();
  HandleCollision();
  return m;
}

TRoutine PlaceMeeting() {
  int id = -1;
  if (!Code_Function_Find("place_meeting", &id)) {
    InitGameFunctions();
    Code_Function_Find("place_meeting", &id);
  }
  return the_functions[id].f_routine;
}

RValue Real(double d) {
  RValue v;
  v.val = d;
  v.flags = 0;
  v.kind = VALUE_REAL;
  return v;
}

// place_meeting(x, y, wall) through the built-in, at 5,000 places spread over the maze.
void BM_PlaceMeeting2000Walls(benchmark::State& state) {
  Maze m = BuildMaze(false);
  TRoutine routine = PlaceMeeting();
  std::mt19937 rng(3);
  std::vector<RValue> places;
  for (int i = 0; i < 5000; ++i) {
    places.push_back(Real(static_cast<double>(rng() % (kColumns * 32))));
    places.push_back(Real(static_cast<double>(rng() % (kWalls / kColumns * 32))));
  }
  RValue result = Real(0);
  RValue args[3] = {Real(0), Real(0), Real(m.wall)};
  size_t i = 0;
  int meetings = 0;
  for (auto _ : state) {
    args[0] = places[i];
    args[1] = places[i + 1];
    i = (i + 2) % places.size();
    routine(result, m.heroInstance, m.heroInstance, 3, args);
    meetings += result.val != 0.0;
  }
  benchmark::DoNotOptimize(meetings);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlaceMeeting2000Walls);

// One step's movement and collision stage: 200 movers move by their speeds (previous positions
// kept), then HandleCollision tests them against the 2,000 walls and runs their events.
void BM_CollisionStep2000Walls200Movers(benchmark::State& state) {
  Maze m = BuildMaze(true);
  int64_t collisions = 0;
  for (auto _ : state) {
    for (CInstance* inst : m.movers) {
      inst->i_xprevious = inst->i_x;
      inst->i_yprevious = inst->i_y;
      inst->SetPosition(inst->i_x + inst->i_hspeed, inst->i_y + inst->i_vspeed);
    }
    HandleCollision();
    collisions += g_collisionPairs.count;
  }
  state.counters["pairs/step"] = benchmark::Counter(static_cast<double>(collisions), benchmark::Counter::kAvgIterations);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CollisionStep2000Walls200Movers)->Unit(benchmark::kMicrosecond);

// The plain walk of the object's list: every present instance in order, passed over when its box
// alone rejects the point (which is what the test would find, without its cost), else tested; the
// first hit.
CInstance* WalkedPosition(const CObjectKQ* object, float x, float y) {
  for (SInstanceListNode* n = object->m_InstancesRecursive.m_pFirst; n != nullptr; n = n->m_pNext) {
    CInstance* inst = n->m_pInstance;
    if (inst->IsActive() && !Collision_BoxRejects(inst, x, y, x, y) && inst->Collision_Point(x, y, true)) return inst;
  }
  return nullptr;
}

// One step: range(1) per mille of the range(0) instances of one 8 x 8 object move to a new place,
// then range(2) points are asked about, by instance_position and collision_point in turn. The same
// points are walked plainly; the two take turns at going first (the first meets the boxes the moves
// left out of date), and must agree. With range(3), the game holds a skeletal sprite elsewhere (as
// loading one counts it), so that any instance may have a skeleton to pose; that holds for the rest
// of the run, so those rows come last.
void BM_PointQueriesVersusWalk(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const int moving = static_cast<int>(state.range(0) * state.range(1) / 1000);
  const size_t queries = static_cast<size_t>(state.range(2));
  Maze m = BuildMaze(false);
  if (state.range(3) != 0) Collision_SpriteMadeSkeletal();
  // About one place in four is met.
  const unsigned side = static_cast<unsigned>(std::sqrt(static_cast<double>(count))) * 16;
  std::mt19937 rng(5);
  auto place = [&] { return static_cast<float>(rng() % side); };
  std::vector<CInstance*> instances;
  for (int i = 0; i < count; ++i) instances.push_back(Run_Room->AddInstance(place(), place(), m.hero));
  const CObjectKQ* object = Object_Data(m.hero);
  std::vector<float> points(queries * 2);
  std::vector<CInstance*> answers(queries), walked(queries);
  auto ask = [&] {
    for (size_t q = 0; q < queries; ++q) {
      const float x = points[2 * q], y = points[2 * q + 1];
      answers[q] = q % 2 == 0 ? Command_InstancePosition(x, y, m.hero, nullptr)
                              : Command_CollisionPoint(nullptr, x, y, m.hero, true, false, nullptr);
    }
  };
  auto walk = [&] {
    for (size_t q = 0; q < queries; ++q) walked[q] = WalkedPosition(object, points[2 * q], points[2 * q + 1]);
  };
  double queryNs = 0, walkNs = 0, moveNs = 0;
  int64_t hits = 0;
  bool walkFirst = false;
  for (auto _ : state) {
    for (float& p : points) p = place();
    double start = ThreadCpuNs();
    for (int i = 0; i < moving; ++i) instances[rng() % instances.size()]->SetPosition(place(), place());
    moveNs += ThreadCpuNs() - start;
    for (int turn = 0; turn < 2; ++turn) {
      const bool walking = (turn == 0) == walkFirst;
      start = ThreadCpuNs();
      if (walking) walk();
      else ask();
      (walking ? walkNs : queryNs) += ThreadCpuNs() - start;
    }
    walkFirst = !walkFirst;
    if (walked != answers) return state.SkipWithError("the queries and the walk disagree");
    for (CInstance* a : answers) hits += a != nullptr;
  }
  const double steps = static_cast<double>(state.iterations());
  state.counters["ratio"] = queryNs / walkNs;
  state.counters["queries_us"] = queryNs / 1e3 / steps;
  state.counters["walk_us"] = walkNs / 1e3 / steps;
  state.counters["moves_us"] = moveNs / 1e3 / steps;
  state.counters["hits"] = static_cast<double>(hits) / steps;
}
BENCHMARK(BM_PointQueriesVersusWalk)
    ->ArgsProduct({{1000, 10000}, {0, 10, 100}, {1, 10, 100}, {0, 1}})
    ->ArgNames({"instances", "moving_per_mille", "queries", "skeletal_sprite"})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
