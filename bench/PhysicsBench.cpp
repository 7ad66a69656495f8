// Physics: piles of 1,000 and 5,000 boxes of 1 x 1 m (density 1, friction 0.6, laid out on a
// 1.2 m grid between two walls on a floor), stepped at 1/60 s with 10 iterations, built twice from
// the same starting positions: through the runner (instances, fixtures bound by CreateBody,
// box-box and box-wall collision events) and directly with the library. After 1,080 settling
// steps, steps 1081-1200 are timed in windows of 5 steps that alternate between
// CPhysicsWorld::Update (with the two collision events hidden from the objects' event lookup, so
// the contact pass finds nothing to run) and bare b2World::Step, the side going first alternating
// too; each pair of windows gives a ratio and the median ratio is the figure, so load that comes
// and goes hits both sides alike. Steps 1201-1320 are timed the same way with the events run; the
// rise of the median ratio, over the events per step, is the dispatch cost. Times are the
// thread's CPU time.
// Counters: the median ratio, both worlds' milliseconds per step, their touching contacts and
// awake bodies at the timed steps, the largest distance between a box and its twin at the end
// (the two piles must match for the ratio to mean anything: 0), events per step, nanoseconds per
// dispatched event, and the boxes that ended below the floor (0 when the pile holds).
#include <benchmark/benchmark.h>

#include <box2d/b2_body.h>
#include <box2d/b2_contact.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_polygon_shape.h>
#include <box2d/b2_world.h>

#include <algorithm>
#include <ctime>
#include <deque>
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
constexpr int kSettle = 1080, kTimed = 120, kWindow = 5;

// The pile's layout in metres: columns of boxes 1.2 m apart above a floor, between two walls.
// Positions go through pixels as the runner's do, so both worlds start from the same floats.
struct Pile {
  int columns, rows;
  float Width() const { return 1.2f * static_cast<float>(columns) + 2; }
  b2Vec2 BoxPixels(int c, int r) const {
    return b2Vec2((1.6f + 1.2f * static_cast<float>(c)) / kScale, -1.2f * static_cast<float>(r) / kScale);
  }
  static constexpr float kFloor = 1.0f;  // the floor's top
};

// Walls as (centre in pixels, half extents in metres): the floor and the two sides.
struct Wall {
  b2Vec2 centre, half;
};
void Walls(const Pile& p, Wall out[3]) {
  const float height = 1.2f * static_cast<float>(p.rows) + 4;
  out[0] = {b2Vec2(p.Width() / 2, Pile::kFloor + 0.5f), b2Vec2(p.Width() / 2 + 1, 0.5f)};
  out[1] = {b2Vec2(0.5f, Pile::kFloor - height / 2), b2Vec2(0.5f, height / 2)};
  out[2] = {b2Vec2(p.Width() + 0.5f, Pile::kFloor - height / 2), b2Vec2(0.5f, height / 2)};
  for (int i = 0; i < 3; ++i) out[i].centre *= 1 / kScale;
}

// A position in pixels as the runner turns it into metres.
b2Vec2 Metres(b2Vec2 pixels) { return b2Vec2(pixels.x * kScale, pixels.y * kScale); }

double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Touching contacts and awake bodies of a library world.
struct WorldState {
  double touching = 0, awake = 0;
  void Add(b2World* world) {
    for (b2Contact* c = world->GetContactList(); c != nullptr; c = c->GetNext()) touching += c->IsTouching() ? 1 : 0;
    for (b2Body* b = world->GetBodyList(); b != nullptr; b = b->GetNext()) awake += b->IsAwake() ? 1 : 0;
  }
};

struct BarePile {
  b2World world{b2Vec2(0, 10)};
  explicit BarePile(const Pile& p) {
    Wall walls[3];
    Walls(p, walls);
    for (const Wall& w : walls) {
      b2BodyDef bd;
      bd.position = Metres(w.centre);
      b2PolygonShape box;
      box.SetAsBox(w.half.x, w.half.y);
      world.CreateBody(&bd)->CreateFixture(&box, 0)->SetFriction(0.6f);
    }
    for (int c = 0; c < p.columns; ++c) {
      for (int r = 0; r < p.rows; ++r) {
        b2BodyDef bd;
        bd.type = b2_dynamicBody;
        bd.position = Metres(p.BoxPixels(c, r));
        b2PolygonShape box;
        box.SetAsBox(0.5f, 0.5f);
        b2FixtureDef fd;
        fd.shape = &box;
        fd.density = 1;
        fd.friction = 0.6f;
        world.CreateBody(&bd)->CreateFixture(&fd);
      }
    }
  }
  void Step() { world.Step(1 / 60.0f, 10, 10); }
};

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

// The same pile through the runner, in the current room.
class RunnerPile {
 public:
  explicit RunnerPile(const Pile& p) {
    MemoryManager::Init();
    Code_Variable_Init(0, 0, 0);
    INITIALIZE_Variable_BuiltIn();
    Object_Init();
    Sprite_Init();
    Run_Room = new CRoom();
    Run_Room->m_speed = 60;
    New_Room = ROOM_NONE;
    m_box = Object_Add();
    m_wall = Object_Add();
    GiveCollisionEvent(m_box, m_box);
    GiveCollisionEvent(m_box, m_wall);
    // Collision pairs (and with them the categories the contact filter decides by) are kept only
    // in a game with physics objects.
    Object_Data(m_box)->m_physicsObject = true;
    Object_Data(m_wall)->m_physicsObject = true;
    PatchParents();
    Create_Object_Lists();
    m_world = new CPhysicsWorld(kScale, 60);
    Run_Room->SetPhysicsWorld(m_world);
    Wall walls[3];
    Walls(p, walls);
    for (const Wall& w : walls) {
      CPhysicsFixture* f = CPhysicsFixtureFactory::CreateFixture();
      f->SetBoxShape(w.half.x, w.half.y);
      f->m_def.friction = 0.6f;
      m_world->CreateBody(f, Run_Room->AddInstance(w.centre.x, w.centre.y, m_wall), 0, 0, false);
    }
    CPhysicsFixture* f = CPhysicsFixtureFactory::CreateFixture();
    f->SetBoxShape(0.5f, 0.5f);
    f->m_def.density = 1;
    f->m_def.friction = 0.6f;
    for (int c = 0; c < p.columns; ++c) {
      for (int r = 0; r < p.rows; ++r) {
        const b2Vec2 at = p.BoxPixels(c, r);
        CInstance* inst = Run_Room->AddInstance(at.x, at.y, m_box);
        m_world->CreateBody(f, inst, 0, 0, false);
        m_boxes.push_back(inst);
      }
    }
  }
  ~RunnerPile() {
    delete Run_Room;
    Run_Room = nullptr;
    FINALIZE_Instance_Class();
    CPhysicsFixtureFactory::DestroyAll();
  }
  RunnerPile(const RunnerPile&) = delete;
  RunnerPile& operator=(const RunnerPile&) = delete;

  void Step() { m_world->Update(60, false); }
  b2World* World() { return m_world->World(); }

  // Takes the collision events (with those the objects' lists copied to the partner) out of the
  // lookup, or puts them back.
  void HideEvents() {
    for (int owner : {m_box, m_wall})
      for (int partner : {m_box, m_wall})
        if (CEvent** slot = Object_Data(owner)->m_pEventsMap->Find(EventKey(ev_collision, partner))) {
          m_hidden.emplace_back(slot, *slot);
          *slot = nullptr;
        }
  }
  void ShowEvents() {
    for (auto& [slot, event] : m_hidden) *slot = event;
    m_hidden.clear();
  }

  // Boxes below the floor's top: none when the pile holds.
  int Fallen() const {
    int fallen = 0;
    for (const CInstance* inst : m_boxes)
      if (inst->i_y * kScale > Pile::kFloor) ++fallen;
    return fallen;
  }

 private:
  int m_box = -1, m_wall = -1;
  CPhysicsWorld* m_world = nullptr;
  std::vector<CInstance*> m_boxes;
  std::vector<std::pair<CEvent**, CEvent*>> m_hidden;
};

// The largest distance between a body of one world and the body created in its place in the other:
// 0 while both piles move alike.
float Difference(b2World* a, b2World* b) {
  float most = 0;
  for (b2Body *x = a->GetBodyList(), *y = b->GetBodyList(); x != nullptr && y != nullptr;
       x = x->GetNext(), y = y->GetNext())
    most = std::max(most, (x->GetPosition() - y->GetPosition()).Length());
  return most;
}

// Seconds per step of one window.
template <typename Pile_>
double Window(Pile_& pile) {
  const double t0 = ThreadSeconds();
  for (int i = 0; i < kWindow; ++i) pile.Step();
  return (ThreadSeconds() - t0) / kWindow;
}

struct Timing {
  double ratio = 0;                 // median of the windows' runner / bare
  double runner = 0, bare = 0;      // seconds per step over all windows
  WorldState runnerState, bareState;  // averaged over the windows' starts
};

// kTimed steps of both piles in alternating windows.
Timing Alternate(RunnerPile& runner, BarePile& bare) {
  constexpr int kWindows = kTimed / kWindow;
  std::vector<double> ratios;
  Timing t;
  for (int w = 0; w < kWindows; ++w) {
    t.runnerState.Add(runner.World());
    t.bareState.Add(&bare.world);
    double r = 0, b = 0;
    if (w % 2 == 0) {
      r = Window(runner);
      b = Window(bare);
    } else {
      b = Window(bare);
      r = Window(runner);
    }
    ratios.push_back(r / b);
    t.runner += r / kWindows;
    t.bare += b / kWindows;
  }
  for (WorldState* s : {&t.runnerState, &t.bareState}) {
    s->touching /= kWindows;
    s->awake /= kWindows;
  }
  std::nth_element(ratios.begin(), ratios.begin() + kWindows / 2, ratios.end());
  t.ratio = ratios[kWindows / 2];
  return t;
}

void BM_PhysicsPile(benchmark::State& state) {
  const int boxes = static_cast<int>(state.range(0));
  const Pile pile{boxes == 1000 ? 25 : 50, boxes == 1000 ? 40 : 100};
  for (auto _ : state) {
    BarePile bare(pile);
    RunnerPile runner(pile);
    for (int i = 0; i < kSettle; ++i) {
      bare.Step();
      runner.Step();
    }
    runner.HideEvents();
    const Timing without = Alternate(runner, bare);
    runner.ShowEvents();
    g_events = 0;
    const Timing with = Alternate(runner, bare);
    const double events = static_cast<double>(g_events) / kTimed;
    state.counters["runner_over_bare"] = without.ratio;
    state.counters["bare_ms_per_step"] = without.bare * 1e3;
    state.counters["runner_ms_per_step"] = without.runner * 1e3;
    state.counters["bare_touching"] = without.bareState.touching;
    state.counters["runner_touching"] = without.runnerState.touching;
    state.counters["bare_awake"] = without.bareState.awake;
    state.counters["runner_awake"] = without.runnerState.awake;
    state.counters["events_per_step"] = events;
    state.counters["dispatch_ns_per_event"] =
        events > 0 ? (with.ratio - without.ratio) * without.bare * 1e9 / events : 0;
    state.counters["boxes_below_floor"] = runner.Fallen();
    state.counters["pile_difference_m"] = Difference(runner.World(), &bare.world);
  }
}
BENCHMARK(BM_PhysicsPile)->Arg(1000)->Arg(5000)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
