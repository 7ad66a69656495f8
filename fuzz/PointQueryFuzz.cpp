// libFuzzer target: bytes as a room, its changes and the code of its Animation Update events, with
// point questions between them. Each input runs twice over a fresh room: once through the runner's
// point queries (instance_position, position_meeting, collision_point and collision_circle, with
// and without a result list), whose walks of long lists go by their views, and once through the
// walk those queries are defined by, written here (the target's list followed as it stands, every
// present instance tested in full). Both runs must give the same answers in the same order, raise
// the same events in the same order, and leave the same instances, places, boxes and flags after
// every question; the target stops at the first difference and prints both accounts. The room holds
// a family of four objects (one of them skeletal, whose Animation Update event runs the input's
// event code) and an object apart; between questions instances are made, moved, destroyed,
// deactivated, re-sprited, scaled, turned and changed to other objects. Event code, run while a test
// of some walk poses a skeleton, moves, destroys, re-sprites and makes instances and asks questions
// of its own, as deep as the events nest. Walks by a view check what they pass over
// (g_CollisionWalkCheck).
//
// Seeded with fuzz/regressions-point-queries:
//   build-fuzz/bin/fuzz_point_queries -max_total_time=300 -rss_limit_mb=2048 corpus-points fuzz/regressions-point-queries
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "EmptyGameStart.h"
#include "core/Error.h"
#include "core/GarbageCollector.h"
#include "core/RuntimeMode.h"
#include "core/WorldConstants.h"
#include "data/DS_List.h"
#include "room/Room.h"
#include "run/Code.h"
#include "run/CollisionIndex.h"
#include "run/CollisionQuery.h"
#include "run/Event.h"
#include "run/Function_Game.h"
#include "run/Instance.h"
#include "run/Object.h"
#include "run/Options.h"
#include "run/Step.h"
#include "sprite/Sprite.h"
#include "support/SkeletalSpriteSupport.h"

namespace {

constexpr int kObjects = 5;         // base, piece (of base), shard (of piece), bones (of base), apart
constexpr int kEventsPerQuestion = 48;  // Animation Update events that run code, per top-level question

int g_objects[kObjects];
int g_sprites[4];  // 16 x 16, 8 x 8 off its origin, skeletal, none
int g_destroy = -1;

// One run over the input: how questions are answered, what was seen, the event code's bytes.
struct Run {
  bool plain = false;
  std::string account;
  ByteReader events{nullptr, 0};
  int eventBudget = 0;
  std::vector<CInstance*> live;
};
Run* g_run = nullptr;

float Place(uint8_t b) {
  if (b >= 250) return b == 255 ? -100000.0f : 100000.0f;
  return static_cast<float>(b % 50) * 8.0f - 80.0f;
}

CInstance* Pick(uint8_t b) { return g_run->live.empty() ? nullptr : g_run->live[b % g_run->live.size()]; }

CInstance* Make(int object, float x, float y) {
  CInstance* inst = Run_Room->AddInstance(x, y, g_objects[object % kObjects]);
  g_run->live.push_back(inst);
  return inst;
}

// The walk a point question is defined by: the target's present instances in list order (the
// room's for all, the one of an id, the object's with descendants), following the list as it stands
// at each step; the first that passes, or every one.
void PlainWalk(CInstance* self, int target, bool notme, bool every, const std::function<bool(CInstance*)>& test,
               std::vector<CInstance*>* hits) {
  auto visit = [&](CInstance* i) {
    if (!i->IsActive() || (notme && i == self) || !test(i)) return false;
    hits->push_back(i);
    return !every;
  };
  if (target == -3) {
    for (CInstance* i = Run_Room->m_Active.m_pFirst; i != nullptr; i = i->i_pNext)
      if (visit(i)) return;
  } else if (target >= 100000) {
    if (notme && self != nullptr && self->i_id == target) return;
    if (CInstance* i = CInstance::ms_ID2Instance.Find(target)) visit(i);
  } else if (CObjectKQ* o = Object_Data(target)) {
    for (SInstanceListNode* n = o->m_InstancesRecursive.m_pFirst; n != nullptr; n = n->m_pNext)
      if (visit(n->m_pInstance)) return;
  }
}

void Note(const char* what, const std::vector<CInstance*>& hits) {
  g_run->account += what;
  for (const CInstance* i : hits) g_run->account += " " + std::to_string(i->i_id);
  g_run->account += "\n";
}

void NoteState() {
  std::string& a = g_run->account;
  for (CInstance* i = Run_Room->m_Active.m_pFirst; i != nullptr; i = i->i_pNext) {
    const tagQZRECT& b = i->i_bbox;
    a += std::to_string(i->i_id) + " " + std::to_string(i->i_objindex) + " at " + std::to_string(i->i_x) + "," +
         std::to_string(i->i_y) + " box " + std::to_string(b.left) + "," + std::to_string(b.top) + "," +
         std::to_string(b.right) + "," + std::to_string(b.bottom) + " flags " +
         std::to_string(i->i_flags & (INSTANCE_FLAG_MARKED | INSTANCE_FLAG_DEACTIVATED | INSTANCE_FLAG_BBOX_DIRTY)) + "\n";
  }
  for (int object : g_objects) {
    a += "list";
    for (SInstanceListNode* n = Object_Data(object)->m_InstancesRecursive.m_pFirst; n != nullptr; n = n->m_pNext)
      a += " " + std::to_string(n->m_pInstance->i_id);
    a += "\n";
  }
}

// One question read from the bytes: its kind, target and place.
void Question(ByteReader& in, int depth) {
  const uint8_t kind = in.Byte() % 6, which = in.Byte(), flags = in.Byte();
  const float x = Place(in.Byte()), y = Place(in.Byte());
  int target = g_objects[which % kObjects];
  if (which % 8 == 5) target = -3;
  if (which % 8 == 6 && !g_run->live.empty()) target = Pick(which / 8)->i_id;
  if (which % 8 == 7) target = 9999;
  const bool precise = (flags & 1) != 0, notme = (flags & 2) != 0;
  CInstance* self = (flags & 4) != 0 ? Pick(flags / 8) : nullptr;
  static constexpr float kRadii[] = {0, 0.4f, 3, 12, 40, -7};
  const float r = kRadii[(flags / 8) % 6];
  std::vector<CInstance*> hits;
  CDS_List list;
  const bool every = kind >= 4;
  std::string what = "q" + std::to_string(depth) + " kind " + std::to_string(kind) + " target " +
                     std::to_string(target) + " at " + std::to_string(x) + "," + std::to_string(y) + ":";
  g_run->account += what + "\n";
  auto point = [&](CInstance* i) { return i->Collision_Point(x, y, precise); };
  auto position = [&](CInstance* i) { return i->Collision_Point(x, y, true); };
  auto circle = [&](CInstance* i) { return i->Collision_Ellipse(x - r, y - r, x + r, y + r, precise); };
  if (g_run->plain) {
    switch (kind) {
      case 0: case 1: case 4: PlainWalk(nullptr, target, false, every, position, &hits); break;
      case 2: case 5: PlainWalk(self, target, notme, every, point, &hits); break;
      default: PlainWalk(self, target, notme, false, circle, &hits); break;
    }
    if (kind == 1 && !hits.empty()) hits.resize(1);
  } else {
    CInstance* hit = nullptr;
    switch (kind) {
      case 0: hit = Command_InstancePosition(x, y, target, nullptr); break;
      case 1:
        // position_meeting answers only whether: the plain walk's first hit stands for it.
        if (Command_PositionMeeting(x, y, target)) hits.push_back(nullptr);
        break;
      case 2: hit = Command_CollisionPoint(self, x, y, target, precise, notme, nullptr); break;
      case 3: hit = Command_CollisionEllipse(self, x - r, y - r, x + r, y + r, target, precise, notme, nullptr); break;
      case 4: Command_InstancePosition(x, y, target, &list); break;
      default: Command_CollisionPoint(self, x, y, target, precise, notme, &list); break;
    }
    if (hit != nullptr) hits.push_back(hit);
    for (int i = 0; i < list.Size(); ++i) hits.push_back(static_cast<CInstance*>(list.GetValue(i)->ptr));
  }
  if (kind == 1) {
    g_run->account += hits.empty() ? "answer no\n" : "answer yes\n";
    return;
  }
  Note("answer", hits);
}

void Destroy(CInstance* inst) {
  RValue args[1];
  RValue result;
  result.kind = VALUE_REAL;
  result.val = 0;
  the_functions[g_destroy].f_routine(result, inst, inst, 0, args);
}

// The Animation Update event: runs the next piece of event code, while the question's budget lasts.
void AnimationUpdate(CInstance* self, CInstance*) {
  g_run->account += "event " + std::to_string(self->i_id) + "\n";
  ByteReader& in = g_run->events;
  if (!in.More() || g_run->eventBudget <= 0) return;
  --g_run->eventBudget;
  switch (in.Byte() % 8) {
    case 0: if (CInstance* i = Pick(in.Byte())) i->SetPosition(Place(in.Byte()), Place(in.Byte())); break;
    case 1: if (CInstance* i = Pick(in.Byte())) Destroy(i); break;
    case 2: Make(in.Byte(), Place(in.Byte()), Place(in.Byte())); break;
    case 3: case 4: Question(in, 1); break;
    case 5: {
      // Any instance, the one being posed included: its skeleton goes while the pose reads it.
      CInstance* i = Pick(in.Byte());
      const int sprite = g_sprites[in.Byte() % 4];
      if (i != nullptr) i->SetSpriteIndex(sprite);
      break;
    }
    case 6: self->SetPosition(Place(in.Byte()), Place(in.Byte())); break;
    default: break;
  }
}
QZCodeTriple g_animationUpdate{"gml_Object_bones_Other_58", AnimationUpdate, nullptr};

// The objects and sprites last the process; they go at its end, before the leak check.
void Teardown() {
  FINALIZE_Object_Main();
  FINALIZE_Sprite_Main();
}

void Setup() {
  static bool done = false;
  if (done) return;
  done = true;
  StartEmptyGame();
  std::atexit(Teardown);
  g_fGarbageCollection = false;
  g_fSuppressErrors = true;
  g_isVesk = false;
  if (!Code_Function_Find("instance_destroy", &g_destroy)) InitGameFunctions();
  const char* names[] = {"instance_destroy"};
  FindBuiltins(names, 1, &g_destroy);
  auto square = [](float size, int origin) {
    const int s = Sprite_AddEmpty();
    CSprite* data = Sprite_Data(s);
    data->m_bbox = tagQZRECT{0, 0, size - 1, size - 1};
    data->m_xOrigin = data->m_yOrigin = origin;
    data->m_numb = 1;
    return s;
  };
  g_sprites[0] = square(16, 0);
  g_sprites[1] = square(8, 3);
  static datafile::Bytes payload = Payload(2, SkeletonJson(), SkeletonAtlas({"p.png"}), {});
  g_sprites[2] = AddSkeletalSprite(payload, true);
  g_sprites[3] = -1;
  const int parents[kObjects] = {-1, 0, 1, 0, -1};
  const int sprites[kObjects] = {0, 0, 1, 2, 0};
  for (int i = 0; i < kObjects; ++i) {
    g_objects[i] = Object_Add();
    CObjectKQ* o = Object_Data(g_objects[i]);
    o->m_parentindex = parents[i] < 0 ? -1 : g_objects[parents[i]];
    o->m_spriteindex = g_sprites[sprites[i]];
  }
  CEvent* event = new CEvent();
  event->m_pCode = new CCode(0, false);
  event->m_pCode->m_pCompiled = &g_animationUpdate;
  // Code entry 0 is the fake game's script; the event takes event arguments.
  event->m_pCode->m_scriptConvention = 0;
  Object_Data(g_objects[3])->AddEvent(ev_other, ev_animation_update, event);
  PatchParents();
  Create_Object_Lists();
  g_CollisionWalkCheck = true;
}

std::string RunOnce(const uint8_t* data, size_t size, bool plain) {
  Run run;
  run.plain = plain;
  g_run = &run;
  Run_Room = new CRoom();
  Run_Room->m_speed = 30;
  room_maxid = 100000;
  g_Collision_Compatibilty_Mode = false;
  // The last bytes, as many as the first says (at most half), are the event code.
  const size_t eventBytes = size == 0 ? 0 : std::min<size_t>(data[0], (size - 1) / 2);
  ByteReader in(data + (size == 0 ? 0 : 1), size == 0 ? 0 : size - 1 - eventBytes);
  run.events = ByteReader(data + size - eventBytes, eventBytes);
  for (int operations = 0; in.More() && operations < 400; ++operations) {
    const uint8_t op = in.Byte() % 24;
    CInstance* pick = Pick(in.Byte());
    switch (op) {
      case 0: Make(in.Byte(), Place(in.Byte()), Place(in.Byte())); break;
      case 1: {
        // A batch of 24 spread out from a seed: long lists come cheaply.
        const uint8_t object = in.Byte();
        uint32_t seed = in.Byte() * 2654435761u + 1;
        for (int i = 0; i < 24; ++i) {
          seed = seed * 1664525u + 1013904223u;
          Make(object, Place(static_cast<uint8_t>(seed >> 24) % 250), Place(static_cast<uint8_t>(seed >> 16) % 250));
        }
        break;
      }
      case 2: if (pick) pick->SetPosition(Place(in.Byte()), Place(in.Byte())); break;
      case 3: if (pick) Destroy(pick); break;
      case 4: if (pick) pick->Deactivate(); break;
      case 5: if (pick) pick->Activate(); break;
      case 6: ProcessActivateDeactiveLists(); break;
      case 7: if (pick) pick->SetSpriteIndex(g_sprites[in.Byte() % 4]); break;
      case 8: {
        static constexpr float kScales[] = {1, -1, 2, 0.5f, 20};
        if (pick) pick->SetImageScaleX(kScales[in.Byte() % 5]);
        break;
      }
      case 9: if (pick) pick->SetImageAngle(static_cast<float>(in.Byte() % 8) * 45.0f); break;
      case 10: if (pick) pick->ChangeObjectIndex(g_objects[in.Byte() % kObjects]); break;
      case 11: ChangeInstanceTypes(); break;
      case 12:
        Run_Room->RemoveMarked();
        run.live.clear();
        for (CInstance* i = Run_Room->m_Active.m_pFirst; i != nullptr; i = i->i_pNext) run.live.push_back(i);
        for (CInstance* i = Run_Room->m_Deactive.m_pFirst; i != nullptr; i = i->i_pNext) run.live.push_back(i);
        break;
      case 13: {
        const float frame = static_cast<float>(in.Byte() % 30);
        for (CInstance* i : run.live) i->i_imageindex = frame;
        break;
      }
      case 14: g_Collision_Compatibilty_Mode = !g_Collision_Compatibilty_Mode; break;
      default:
        run.eventBudget = kEventsPerQuestion;
        Question(in, 0);
        NoteState();
        break;
    }
  }
  Run_Room->ClearInstances();
  Run_Room->ClearDeactiveInstances();
  delete Run_Room;
  Run_Room = nullptr;
  CleanCollisions();
  g_fast_collision_add_all_objects = false;
  g_Collision_Compatibilty_Mode = false;
  g_run = nullptr;
  return run.account;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Setup();
  if (size > 4096) return 0;
  const std::string queried = RunOnce(data, size, false);
  const std::string walked = RunOnce(data, size, true);
  if (queried != walked) {
    size_t line = 0, at = 0;
    while (at < queried.size() && at < walked.size() && queried[at] == walked[at]) line += queried[at++] == '\n';
    std::fprintf(stderr, "point questions and the walk differ at line %zu\n--- queries:\n%s\n--- walk:\n%s\n", line + 1,
                 queried.c_str(), walked.c_str());
    std::abort();
  }
  return 0;
}
