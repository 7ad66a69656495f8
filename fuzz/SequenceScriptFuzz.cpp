// libFuzzer target: bytes as a script over the script-visible sequence classes. A pool of values
// (numbers, texts, arrays and objects: sequences, sequence instances, tracks of every type,
// keyframes, payloads of every kind, keyframe stores, evaluation nodes, curves, channels, points
// and effects) is filled by making objects and by calling the sequence, curve and effect built-ins
// with pool values as arguments (sometimes one too few or too many); pool objects have their
// properties read and written with pool values at awkward indices, and the collector runs between
// operations. The pool is a collector root; the rest of what the script made must be released by
// the collection at the end of the input (LeakSanitizer checks). Nothing may crash or loop.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "EmptyGameStart.h"
#include "core/Array.h"
#include "core/ArrayAccess.h"
#include "core/BuiltinResult.h"
#include "core/Console.h"
#include "core/Error.h"
#include "core/Function.h"
#include "core/GCThread.h"
#include "core/GarbageCollector.h"
#include "core/MemoryManager.h"
#include "core/QZKQLException.h"
#include "core/ScriptObject.h"
#include "effects/EffectInstance.h"
#include "effects/EffectsManager.h"
#include "room/Function_LayerEffect.h"
#include "room/LayerManager.h"
#include "room/Room.h"
#include "run/DataFile.h"
#include "run/RunGlobals.h"
#include "sequence/AnimCurve.h"
#include "sequence/KeyframeStore.h"
#include "sequence/SequenceManager.h"
#include "sequence/SequenceTrack.h"
#include "sequence/TrackEval.h"
#include "sequence/TrackKeys.h"

namespace {

constexpr int kSlots = 16;

const char* const kBuiltins[] = {
    "sequence_length", "sequence_fps", "sequence_loopmode", "sequence_name", "sequence_get_length",
    "sequence_get_fps", "sequence_get_loopmode", "sequence_get_name", "sequence_get_tracks",
    "sequence_track_get_name", "sequence_track_get_type", "sequence_track_get_animcurves",
    "sequence_track_get_numkeyframes", "sequence_track_get_keyframe", "sequence_track_get_tracks",
    "animcurve_get", "animcurve_get_channel", "animcurve_get_channel_index", "animcurve_channel_evaluate",
    "sequence_create", "sequence_destroy", "sequence_get", "sequence_exists", "animcurve_create",
    "animcurve_destroy", "animcurve_exists", "animcurve_channel_new", "animcurve_point_new",
    "sequence_keyframe_new", "sequence_keyframedata_new", "sequence_track_new", "sequence_get_objects",
    "sequence_instance_override_object", "fx_create", "fx_get_name", "fx_get_parameter_names",
    "fx_get_parameter", "fx_get_parameters", "fx_get_single_layer", "fx_set_parameter",
    "fx_set_parameters", "fx_set_single_layer", "layer_set_fx", "layer_get_fx", "layer_clear_fx",
    "layer_enable_fx", "layer_fx_is_enabled",
};
constexpr int kBuiltinCount = sizeof kBuiltins / sizeof kBuiltins[0];
int g_builtinIds[kBuiltinCount];

const double kNumbers[] = {0,  1,   -1,  2,    3,    5,    7,          12,   13,   17,     60,   -5,
                           0.5, 1e9, -1e9, 1e300, 2147483648.0, 4294967296.0, -0.0, 1.0 / 0.0, -1.0 / 0.0, 0.0 / 0.0};
const char* const kTexts[] = {"", "1", "0", "IMAGE_ANGLE", "position", "strength", "tint", "x", "_fuzz_fx", "fx"};
const int kIndices[] = {ARRAY_INDEX_NO_INDEX, 0, 1, 2, 5, -1, 1 << 30, ARRAY_INDEX_NO_INDEX + 1};

const char kEffectDefinition[] = R"({"name":"_fuzz_fx","type":"filter","parameters":[
    {"name":"strength","type":"float","elements":1,"default":0.5},
    {"name":"tint","type":"float","elements":4,"defaults":[1,1,1,1]},
    {"name":"on","type":"bool","elements":1,"default":true}]})";

void Setup() {
  static bool done = false;
  if (done) return;
  done = true;
  StartEmptyGame();
  InitSequenceFunctions();
  InitEffectFunctions();
  FindBuiltins(kBuiltins, kBuiltinCount, g_builtinIds);
  g_EffectsManager.AddEffectInfo("_fuzz_fx", kEffectDefinition);
  g_fSuppressErrors = true;
}

using Reader = ByteReader;

// The pool: members "0".."15" of a struct kept alive through the global container.
class Pool {
 public:
  Pool() {
    RValue v;
    RValue_SetUndefined(&v);
    QZSetInstance(&v);
    m_holder = v.pObj;
    m_holder->m_flags |= QZOBJECT_FLAG_EXTENSIBLE;
    AddGlobalObject(m_holder);
    for (int i = 0; i < kSlots; ++i) std::snprintf(m_names[i], sizeof m_names[i], "%d", i);
  }
  ~Pool() { RemoveGlobalObject(m_holder); }

  // The slot's value, or undefined when never set.
  RValue Get(int slot) {
    RValue out;
    RValue_SetUndefined(&out);
    if (RValue* cell = m_holder->FindValue(m_names[slot % kSlots])) COPY_RValue(&out, cell);
    return out;
  }
  // Stores v (the pool keeps its own reference) and releases v.
  void Put(int slot, RValue& v) {
    m_holder->Add(m_names[slot % kSlots], v, 0);
    FREE_RValue(&v);
  }
  QZObjectBase* Object(int slot) {
    RValue* cell = m_holder->FindValue(m_names[slot % kSlots]);
    if (cell == nullptr || RValue_Kind(cell) != VALUE_OBJECT) return nullptr;
    return cell->pObj;
  }

 private:
  QZObjectBase* m_holder;
  char m_names[kSlots][4];
};

void PutObject(Pool& pool, int slot, QZObjectBase* obj) {
  RValue v;
  RValue_SetUndefined(&v);
  if (obj != nullptr) Result_Object(v, obj);
  pool.Put(slot, v);
}

// A new object of one of the classes the built-ins do not make on their own.
QZObjectBase* MakeObject(uint8_t kind) {
  switch (kind % 6) {
    case 0:
      return g_SequenceManager.GetNewInstance();
    case 1:
      return new CKeyFrameStore(1 + kind / 6 % 7);
    case 2:
      return new TrackEvalNode();
    case 3:
      return CreateSequenceTrack(kind / 6 % 18);
    case 4: {
      RValue host;
      RValue_SetUndefined(&host);
      QZSetInstance(&host);
      EffectInstance* fx = g_EffectsManager.CreateNewEffectInstance("_fuzz_fx", false);
      if (fx == nullptr) {  // no shader without a GL context: a struct hosts the parameters
        fx = new EffectInstance(host.pObj, g_EffectsManager.GetEffectInfo("_fuzz_fx"));
        fx->SetDefaultValues();
      }
      FREE_RValue(&host);
      return fx;
    }
    default:
      return NewTrackKey(kind / 6 % 18);
  }
}

// The accessor cells of an object and its prototype (every script property of its class).
void Properties(QZObjectBase* obj, std::vector<RValue*>& out) {
  out.clear();
  for (QZObjectBase* o = obj; o != nullptr && out.size() < 64; o = o->m_pPrototype) {
    o->ForEachVar([&](int, RValue* cell) {
      if (cell != nullptr && RValue_Kind(cell) == VALUE_ACCESSOR) out.push_back(cell);
    });
    if (o->m_pPrototype == o) break;
  }
}

void Literal(Reader& in, Pool& pool, int slot) {
  const uint8_t b = in.Byte();
  RValue v;
  RValue_SetUndefined(&v);
  switch (b % 4) {
    case 0:
      Result_Real(v, kNumbers[b / 4 % (sizeof kNumbers / sizeof kNumbers[0])]);
      break;
    case 1:
      QZCreateString(&v, kTexts[b / 4 % (sizeof kTexts / sizeof kTexts[0])]);
      break;
    case 2: {
      // An array of up to seven pool values.
      CreateArray(&v, 0);
      const int n = b / 4 % 8;
      for (int i = 0; i < n; ++i) {
        RValue e = pool.Get(in.Byte());
        AddRValueToArray(&v, &e);
        FREE_RValue(&e);
      }
      break;
    }
    default:
      break;  // undefined
  }
  pool.Put(slot, v);
}

void CallBuiltin(Reader& in, Pool& pool, int slot) {
  const int which = in.Byte() % kBuiltinCount;
  RFunction& f = the_functions[g_builtinIds[which]];
  int argc = f.f_argnumb < 0 ? in.Byte() % 6 : f.f_argnumb;
  const uint8_t skew = in.Byte();
  if (skew >= 240) argc += skew & 1 ? 1 : -1;  // a wrong count now and then
  if (argc < 0) argc = 0;
  std::vector<RValue> args(static_cast<size_t>(argc));
  for (RValue& a : args) a = pool.Get(in.Byte());
  RValue result;
  RValue_SetUndefined(&result);
  g_pFunction = &f;
  f.f_routine(result, nullptr, nullptr, argc, args.data());
  g_pFunction = nullptr;
  for (RValue& a : args) FREE_RValue(&a);
  pool.Put(slot, result);
}

void Property(Reader& in, Pool& pool, bool write) {
  QZObjectBase* obj = pool.Object(in.Byte());
  const uint8_t which = in.Byte();
  const int index = kIndices[in.Byte() % (sizeof kIndices / sizeof kIndices[0])];
  const uint8_t valueOrSlot = in.Byte();
  if (obj == nullptr) return;
  static std::vector<RValue*> cells;
  Properties(obj, cells);
  if (cells.empty()) return;
  RValue* cell = cells[which % cells.size()];
  if (write) {
    RValue v = pool.Get(valueOrSlot);
    SET_RValue_Property(cell, &v, obj, index);
    FREE_RValue(&v);
  } else {
    RValue out;
    RValue_SetUndefined(&out);
    GET_RValue_Property(&out, cell, obj, index);
    pool.Put(valueOrSlot, out);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Setup();
  if (size > 4096) return 0;
  Run_Room = new CRoom();
  CLayerManager::AddLayer(Run_Room, 0, "fx");
  {
    Pool pool;
    Reader in(data, size);
    try {
      int operations = 0;
      while (in.More() && ++operations <= 256) {
        const uint8_t op = in.Byte();
        const int slot = in.Byte();
        switch (op % 8) {
          case 0:
            Literal(in, pool, slot);
            break;
          case 1:
            PutObject(pool, slot, MakeObject(in.Byte()));
            break;
          case 2:
          case 3:
            CallBuiltin(in, pool, slot);
            break;
          case 4:
          case 5:
            Property(in, pool, true);
            break;
          case 6:
            Property(in, pool, false);
            break;
          default:
            DoGenerationalGC(op / 8 % 6 - 1);  // -1 (the scheduled one) to 4
            break;
        }
      }
    } catch (const QZKQLException&) {
    }
  }
  delete Run_Room;
  Run_Room = nullptr;
  FINALIZE_Sequence_Main();
  g_EffectsManager.Clean();
  DoGenerationalGC(4);
  if (g_pGCThread != nullptr) WaitForGCThread();
  return 0;
}
