// Physics: piles of 1,000 and 5,000 boxes of 1 x 1 m (density 1, friction 0.6, laid out on a
// 1.2 m grid between two walls on a floor) built through the runner (instances, fixtures bound by
// CreateBody, box-box and box-wall collision events), stepped at 1/60 s with 10 iterations. After
// 1,080 settling steps, steps 1081-1200 are timed through CPhysicsWorld::Update with the two
// collision events hidden from the objects' event lookup (the contact pass finds nothing to run),
// beside bare b2World::Step on the same pile built directly with the library; steps 1201-1320 are
// timed again with the events run, and the difference per event is the dispatch cost. Counters: runner and bare milliseconds per step, their ratio, events per
// step, nanoseconds per dispatched event, and the boxes that ended below the floor (0 when the
// pile holds).
#include <benchmark/benchmark.h>

#include <box2d/b2_body.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_polygon_shape.h>
#include <box2d/b2_world.h>

#include <chrono>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

#include "core/CompiledCode.h"
#include "core/MemoryManager.h"
#include "core/VariableBuiltIn.h"
#include "core/VariableNames.h"
#include "physics/PhysicsFixture.h"
#include "physics/PhysicsWorld.h"
#include "room/Room.h"
#include "run/Code.h"
#include "run/Event.h"
#include "run/Instance.h"
#include "run/KQLFunctions.h"
#include "run/MainLoop.h"
#include "run/Object.h"
#include "sprite/Sprite.h"

namespace {

constexpr float kScale = 0.1f;  // 10 px to the metre
constexpr int kSettle = 1080, kTimed = 120;

using Clock = std::chrono::steady_clock;

// The pile's layout in metres: columns of boxes 1.2 m apart above a floor, between two walls.
struct Pile {
  int columns, rows;
  float Width() const { return 1.2f * static_cast<float>(columns) + 2; }
  b2Vec2 BoxAt(int c, int r) const { return b2Vec2(1.6f + 1.2f * static_cast<float>(c), -1.2f * static_cast<float>(r)); }
  static constexpr float kFloor = 1.0f;  // the floor's top
};

// Walls as (centre, half extents): the floor and the two sides.
struct Wall {
  b2Vec2 centre, half;
};
void Walls(const Pile& p, Wall out[3]) {
  const float height = 1.2f * static_cast<float>(p.rows) + 4;
  out[0] = {b2Vec2(p.Width() / 2, Pile::kFloor + 0.5f), b2Vec2(p.Width() / 2 + 1, 0.5f)};
  out[1] = {b2Vec2(0.5f, Pile::kFloor - height / 2), b2Vec2(0.5f, height / 2)};
  out[2] = {b2Vec2(p.Width() + 0.5f, Pile::kFloor - height / 2), b2Vec2(0.5f, height / 2)};
}

// Seconds per step over n steps.
template <typename Step>
double Time(int n, Step step) {
  const auto t0 = Clock::now();
  for (int i = 0; i < n; ++i) step();
  return std::chrono::duration<double>(Clock::now() - t0).count() / n;
}

double BarePile(const Pile& p) {
  b2World world(b2Vec2(0, 10));
  Wall walls[3];
  Walls(p, walls);
  for (const Wall& w : walls) {
    b2BodyDef bd;
    bd.position = w.centre;
    b2PolygonShape box;
    box.SetAsBox(w.half.x, w.half.y);
    world.CreateBody(&bd)->CreateFixture(&box, 0)->SetFriction(0.6f);
  }
  for (int c = 0; c < p.columns; ++c) {
    for (int r = 0; r < p.rows; ++r) {
      b2BodyDef bd;
      bd.type = b2_dynamicBody;
      bd.position = p.BoxAt(c, r);
      b2PolygonShape box;
      box.SetAsBox(0.5f, 0.5f);
      b2FixtureDef fd;
      fd.shape = &box;
      fd.density = 1;
      fd.friction = 0.6f;
      world.CreateBody(&bd)->CreateFixture(&fd);
    }
  }
  auto step = [&world] { world.Step(1 / 60.0f, 10, 10); };
  for (int i = 0; i < kSettle; ++i) step();
  return Time(kTimed, step);
}

std::deque<QZCodeTriple> g_triples;
long g_events = 0;

void CountEvent(CInstance*, CInstance*) { ++g_events; }

void GiveCollisionEvent(int object, int with) {
  g_triples.push_back(QZCodeTriple{"event", CountEvent, nullptr});
  CEvent* event = new CEvent();
  event->m_pCode = new CCode(0, false);
  event->m_pCode->m_pCompiled = &g_triples.back();
  Object_Data(object)->AddEvent(ev_collision, with, event);
}

// The same pile through the runner; returns seconds per step without and with the dispatch, and
// the events per step.
void RunnerPile(const Pile& p, double& without, double& with, double& eventsPerStep, int& fallen) {
  MemoryManager::Init();
  Code_Variable_Init(0, 0, 0);
  INITIALIZE_Variable_BuiltIn();
  Object_Init();
  Sprite_Init();
  Run_Room = new CRoom();
  Run_Room->m_speed = 60;
  New_Room = ROOM_NONE;
  const int box = Object_Add(), wall = Object_Add();
  GiveCollisionEvent(box, box);
  GiveCollisionEvent(box, wall);
  // Collision pairs (and with them the categories the contact filter decides by) are kept only in
  // a game with physics objects.
  Object_Data(box)->m_physicsObject = true;
  Object_Data(wall)->m_physicsObject = true;
  PatchParents();
  Create_Object_Lists();
  auto* world = new CPhysicsWorld(kScale, 60);
  Run_Room->SetPhysicsWorld(world);
  const float inv = 1 / kScale;
  Wall walls[3];
  Walls(p, walls);
  for (const Wall& w : walls) {
    CPhysicsFixture* f = CPhysicsFixtureFactory::CreateFixture();
    f->SetBoxShape(w.half.x, w.half.y);
    f->m_def.friction = 0.6f;
    world->CreateBody(f, Run_Room->AddInstance(w.centre.x * inv, w.centre.y * inv, wall), 0, 0, false);
  }
  std::vector<CInstance*> boxes;
  CPhysicsFixture* f = CPhysicsFixtureFactory::CreateFixture();
  f->SetBoxShape(0.5f, 0.5f);
  f->m_def.density = 1;
  f->m_def.friction = 0.6f;
  for (int c = 0; c < p.columns; ++c) {
    for (int r = 0; r < p.rows; ++r) {
      const b2Vec2 at = p.BoxAt(c, r);
      CInstance* inst = Run_Room->AddInstance(at.x * inv, at.y * inv, box);
      world->CreateBody(f, inst, 0, 0, false);
      boxes.push_back(inst);
    }
  }
  auto step = [world] { world->Update(60, false); };
  for (int i = 0; i < kSettle; ++i) step();
  // The collision events (with those the objects' lists copied to the partner), hidden from the
  // lookup and then put back.
  std::vector<std::pair<CEvent**, CEvent*>> hidden;
  for (int self : {box, wall})
    for (int with : {box, wall})
      if (CEvent** slot = Object_Data(self)->m_pEventsMap->Find(EventKey(ev_collision, with))) {
        hidden.emplace_back(slot, *slot);
        *slot = nullptr;
      }
  without = Time(kTimed, step);
  for (auto& [slot, event] : hidden) *slot = event;
  g_events = 0;
  with = Time(kTimed, step);
  eventsPerStep = static_cast<double>(g_events) / kTimed;
  // A pile that holds: no box below the floor's top.
  fallen = 0;
  for (CInstance* inst : boxes)
    if (inst->i_y * kScale > Pile::kFloor) ++fallen;
  delete Run_Room;
  Run_Room = nullptr;
  FINALIZE_Instance_Class();
  CPhysicsFixtureFactory::DestroyAll();
}

void BM_PhysicsPile(benchmark::State& state) {
  const int boxes = static_cast<int>(state.range(0));
  const Pile pile{boxes == 1000 ? 25 : 50, boxes == 1000 ? 40 : 100};
  double bare = 0, without = 0, with = 0, events = 0;
  int fallen = 0;
  for (auto _ : state) {
    bare = BarePile(pile);
    RunnerPile(pile, without, with, events, fallen);
  }
  state.counters["boxes_below_floor"] = fallen;
  state.counters["bare_ms_per_step"] = bare * 1e3;
  state.counters["runner_ms_per_step"] = without * 1e3;
  state.counters["runner_over_bare"] = without / bare;
  state.counters["events_per_step"] = events;
  state.counters["dispatch_ns_per_event"] = events > 0 ? (with - without) * 1e9 / events : 0;
}
BENCHMARK(BM_PhysicsPile)->Arg(1000)->Arg(5000)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
