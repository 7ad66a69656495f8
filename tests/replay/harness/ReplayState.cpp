// The replay harness's view of the game state; see ReplayState.h.
//
// One walk over the state serves both the hash and the text dump: it hands each item to a sink.
// Variables are visited in the order of their names. Every name gets a rank in the sorted list of
// the names seen so far (taken again when a new name turns up, which is rare after the first
// frames), so ordering an instance's variables compares small numbers, not texts.
#include "ReplayState.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "core/Array.h"
#include "core/Error.h"
#include "core/GarbageCollector.h"
#include "core/Random.h"
#include "core/RValue.h"
#include "core/ScriptObject.h"
#include "core/ScriptTable.h"
#include "core/VariableNames.h"
#include "room/Room.h"
#include "run/Instance.h"
#include "run/Object.h"

namespace replay {

namespace {

constexpr uint64_t kFnvOffset = 14695981039346656037ull;
constexpr uint64_t kFnvPrime = 1099511628211ull;
constexpr int kMaxDepth = 32;  // nesting of arrays and structs followed

uint64_t Fnv(uint64_t h, const void* data, size_t n) {
  const auto* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * kFnvPrime;
  return h;
}

// FNV-1a over the Bytes low bytes of v, lowest first (a little-endian machine's memory order),
// straight from the register: no loop to count and no bytes to load, so only the multiplies'
// chain, which no rewriting of FNV-1a shortens, sets the pace.
template <int Bytes>
inline uint64_t FnvWord(uint64_t h, uint64_t v) {
#pragma GCC unroll 8
  for (int i = 0; i < Bytes; ++i) h = (h ^ ((v >> (8 * i)) & 0xFF)) * kFnvPrime;
  return h;
}

// A real's bits with -0.0 as 0.0 and one NaN.
uint64_t RealBits(double v) {
  if (v == 0.0) return 0;
  if (std::isnan(v)) return 0x7FF8000000000000ull;
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

// The same for the single-precision built-in fields, which count by their own four bytes.
uint32_t FloatBits(float v) {
  if (v == 0.0f) return 0;
  if (std::isnan(v)) return 0x7FC00000u;
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

// ---- Variable names ------------------------------------------------------------------------

struct Name {
  std::string text;
  uint64_t hash = 0;  // FNV-1a of the text
  uint32_t rank = 0;  // place in the sorted names
  bool known = false;
};

class Names {
 public:
  // The name of a variable id of an instance or struct (global = false) or of the global object.
  const Name& Of(int id, bool global) {
    std::vector<std::unique_ptr<Name>>& table = global && id < VARIABLE_ID_INSTANCE_BASE ? globals_ : instances_;
    const size_t at = static_cast<size_t>(id >= VARIABLE_ID_INSTANCE_BASE ? id - VARIABLE_ID_INSTANCE_BASE : id);
    if (id < 0) return unknown_;
    if (at >= table.size()) table.resize(at + 64);
    if (table[at] == nullptr) {
      Name* n = (table[at] = std::make_unique<Name>()).get();
      n->known = true;
      n->text = Text(id, global);
      n->hash = Fnv(kFnvOffset, n->text.data(), n->text.size());
      Rerank();
    }
    return *table[at];
  }

 private:
  static std::string Text(int id, bool global) {
    if (id >= VARIABLE_ID_INSTANCE_BASE) return Variable_GetName_Scope(nullptr, 0, id);
    if (global && id < g_VarNamesGlobal.m_count && g_VarNamesGlobal.m_pItems[id] != nullptr)
      return g_VarNamesGlobal.m_pItems[id];
    return Code_Variable_Find_Name(nullptr, 0, id);
  }
  void Rerank() {
    std::vector<Name*> all;
    for (std::vector<std::unique_ptr<Name>>* t : {&instances_, &globals_})
      for (std::unique_ptr<Name>& n : *t)
        if (n != nullptr) all.push_back(n.get());
    std::stable_sort(all.begin(), all.end(), [](const Name* a, const Name* b) { return a->text < b->text; });
    for (size_t i = 0; i < all.size(); ++i) all[i]->rank = static_cast<uint32_t>(i);
  }

  // Indexed by id (less the instance base); a name keeps its place as the tables grow.
  std::vector<std::unique_ptr<Name>> instances_, globals_;
  Name unknown_{"?", 0, 0, true};
};

Names& TheNames() {
  static Names names;
  return names;
}

struct NamedCell {
  const Name* name;
  const RValue* cell;
};

// The name order of one list of variable ids, as an object lists them. Instances of one object
// list the same ids in the same order, so most objects find their order here and skip the name
// lookups and the sort. A new name never changes the order of the names already known, so an
// order stays right once worked out.
struct VarOrder {
  bool global = false;
  std::vector<int> ids;            // as listed
  std::vector<uint32_t> from;      // for each place in name order, the listed place
  std::vector<const Name*> names;  // in name order
};

void WorkOutOrder(VarOrder& order, const std::vector<std::pair<int, const RValue*>>& listed, bool global) {
  Names& names = TheNames();
  const size_t n = listed.size();
  order.global = global;
  order.ids.resize(n);
  order.names.resize(n);
  order.from.resize(n);
  for (size_t i = 0; i < n; ++i) {
    order.ids[i] = listed[i].first;
    order.names[i] = &names.Of(listed[i].first, global);
  }
  // A new name reranks every name: the ranks are compared only once all names are taken. An
  // object holds a handful of variables, which an insertion sort orders in a few compares.
  for (size_t i = 0; i < n; ++i) {
    const uint32_t rank = order.names[i]->rank;
    size_t j = i;
    for (; j > 0 && order.names[order.from[j - 1]]->rank > rank; --j) order.from[j] = order.from[j - 1];
    order.from[j] = static_cast<uint32_t>(i);
  }
  const std::vector<const Name*> inListOrder = order.names;
  for (size_t i = 0; i < n; ++i) order.names[i] = inListOrder[order.from[i]];
}

// The object's variables in name order, in the scratch list of that nesting depth.
const std::vector<NamedCell>& SortedVars(const QZObjectBase* obj, bool global, int depth) {
  static std::vector<NamedCell> scratch[kMaxDepth + 1];
  static std::vector<std::pair<int, const RValue*>> listedAt[kMaxDepth + 1];
  static VarOrder orders[256];  // by a hash of the listed ids
  std::vector<std::pair<int, const RValue*>>& listed = listedAt[depth];
  listed.clear();
  uint64_t key = global ? 1 : 0;
  obj->ForEachVar([&](int id, RValue* cell) {
    listed.push_back({id, cell});
    key = (key ^ static_cast<uint32_t>(id)) * kFnvPrime;
  });
  VarOrder& order = orders[(key ^ (key >> 29)) & 255];
  bool known = order.global == global && order.ids.size() == listed.size();
  for (size_t i = 0; known && i < listed.size(); ++i) known = order.ids[i] == listed[i].first;
  if (!known) WorkOutOrder(order, listed, global);
  std::vector<NamedCell>& out = scratch[depth];
  out.resize(listed.size());
  for (size_t i = 0; i < out.size(); ++i) out[i] = {order.names[i], listed[order.from[i]].second};
  return out;
}

const char* MethodName(const CScriptRef* ref) {
  if (ref->m_pScript != nullptr && ref->m_pScript->m_pName != nullptr) return ref->m_pScript->m_pName;
  const char* cls = ref->ClassName();
  return cls != nullptr ? cls : "function";
}

const char* ObjectName(int index) {
  const CObjectKQ* o = Object_Data(index);
  return o != nullptr && o->m_pName != nullptr ? o->m_pName : "?";
}

// ---- The walk ------------------------------------------------------------------------------

// Sink: Section(where) and Instance(id, object name) open a part; Whole (integers), Word (the
// generator's words), Alarm and Field (single-precision built-ins) take the built-in items in a
// fixed order, Var(name, value) the variables in name order.
template <typename Sink>
void WalkInstance(Sink& sink, const CInstance* inst) {
  sink.Instance(inst->i_id, ObjectName(inst->i_objindex));
  sink.Whole("object_index", inst->i_objindex);
  for (auto [what, v] : {std::pair{"x", inst->i_x}, {"y", inst->i_y}, {"xstart", inst->i_xstart},
                         {"ystart", inst->i_ystart}, {"xprevious", inst->i_xprevious},
                         {"yprevious", inst->i_yprevious}, {"hspeed", inst->i_hspeed}, {"vspeed", inst->i_vspeed},
                         {"speed", inst->i_speed}, {"direction", inst->i_direction}, {"friction", inst->i_friction},
                         {"gravity", inst->i_gravity}, {"gravity_direction", inst->i_gravitydir},
                         {"image_index", inst->i_imageindex}, {"image_speed", inst->i_imagespeed},
                         {"image_xscale", inst->i_imagescalex}, {"image_yscale", inst->i_imagescaley},
                         {"image_angle", inst->i_imageangle}, {"image_alpha", inst->i_imagealpha},
                         {"depth", inst->i_depth}})
    sink.Field(what, v);
  sink.Whole("image_blend", inst->i_imageblend);
  sink.Whole("sprite_index", inst->i_spriteindex);
  sink.Whole("mask_index", inst->i_maskindex);
  sink.Whole("visible", (inst->i_flags & INSTANCE_FLAG_VISIBLE) != 0 ? 1 : 0);
  sink.Whole("deactivated", inst->IsDeactivated() ? 1 : 0);
  for (int a = 0; a < INSTANCE_ALARM_COUNT; ++a) sink.Alarm(a, inst->i_timer[a]);
  for (const NamedCell& v : SortedVars(inst, false, 0)) sink.Var(*v.name, *v.cell);
}

template <typename Sink>
void Walk(Sink& sink) {
  sink.Section("game");
  sink.Whole("room", Current_Room);
  sink.Whole("random index", g_RndIndex);
  const uint32_t* words = Random_State();
  for (int i = 0; i < 16; ++i) sink.Word(i, words[i]);
  if (Run_Room != nullptr) {
    for (const SRoomInstanceList* list : {&Run_Room->m_Active, &Run_Room->m_Deactive})
      for (const CInstance* inst = list->m_pFirst; inst != nullptr; inst = inst->i_pNext) WalkInstance(sink, inst);
  }
  sink.Section("global");
  if (g_pGlobal != nullptr)
    for (const NamedCell& v : SortedVars(g_pGlobal, true, 0)) sink.Var(*v.name, *v.cell);
}

// ---- The hash ------------------------------------------------------------------------------

class HashSink {
 public:
  uint64_t h = kFnvOffset;
  int instances = 0;

  void Section(const char*) {}
  void Instance(int id, const char*) {
    ++instances;
    Int32(static_cast<uint32_t>(id));
  }
  void Whole(const char*, int64_t v) { Int32(static_cast<uint32_t>(v)); }
  void Word(int, uint32_t v) { Int32(v); }
  void Alarm(int, int32_t v) { Int32(static_cast<uint32_t>(v)); }
  void Field(const char*, float v) { Int32(FloatBits(v)); }
  void Var(const Name& name, const RValue& v) {
    Bits(name.hash);
    Value(v, 1);
  }

 private:
  void Int(int64_t v) { h = FnvWord<8>(h, static_cast<uint64_t>(v)); }
  void Int32(uint32_t v) { h = FnvWord<4>(h, v); }
  void Bits(uint64_t v) { h = FnvWord<8>(h, v); }
  void Byte(uint8_t v) { h = FnvWord<1>(h, v); }
  void Text(const char* s, size_t n) {
    Int(static_cast<int64_t>(n));
    h = Fnv(h, s, n);
  }

  // Reals, the most values by far, inline; the other kinds in Composite.
  void Value(const RValue& v, int depth) {
    const uint32_t kind = RValue_Kind(&v);
    Byte(static_cast<uint8_t>(kind));
    if (kind == VALUE_REAL || kind == VALUE_BOOL) Bits(RealBits(v.val));
    else Composite(v, kind, depth);
  }

  void Composite(const RValue& v, uint32_t kind, int depth) {
    switch (kind) {
      case VALUE_INT32:
        Int(v.v32);
        return;
      case VALUE_INT64:
        Int(v.v64);
        return;
      case VALUE_STRING: {
        const char* s = v.pRefString != nullptr ? v.pRefString->get() : nullptr;
        if (s == nullptr) Text("", 0);
        else Text(s, static_cast<size_t>(v.pRefString->m_size));
        return;
      }
      case VALUE_ARRAY: {
        const RefDynamicArrayOfRValue* a = v.pRefArray;
        if (a == nullptr || depth > kMaxDepth) return Int(-1);
        Int(a->m_length);
        for (int i = 0; i < a->m_length; ++i) Value(a->m_pArray[i], depth + 1);
        return;
      }
      case VALUE_OBJECT:
        return Object(v.pObj, depth);
      default:
        return;  // pointers, undefined, null and the rest: the kind alone
    }
  }

  void Object(const QZObjectBase* obj, int depth) {
    if (obj == nullptr) return Int(-1);
    Byte(obj->m_kind);
    if (obj->m_kind == OBJECT_KIND_INSTANCE) return Int(static_cast<const CInstance*>(obj)->i_id);
    if (obj->m_kind == OBJECT_KIND_SCRIPTREF) {
      const char* name = MethodName(static_cast<const CScriptRef*>(obj));
      return Text(name, std::strlen(name));
    }
    if (obj->m_kind != OBJECT_KIND_STRUCT) return;
    // A struct already being walked (a cycle), or one nested too deep, counts by its kind alone.
    if (depth > kMaxDepth || std::find(open_, open_ + openCount_, obj) != open_ + openCount_) return Int(-2);
    open_[openCount_++] = obj;
    const char* cls = obj->ClassName();
    Text(cls != nullptr ? cls : "", cls != nullptr ? std::strlen(cls) : 0);
    for (const NamedCell& v : SortedVars(obj, false, depth)) {
      Bits(v.name->hash);
      Value(*v.cell, depth + 1);
    }
    --openCount_;
  }

  const QZObjectBase* open_[kMaxDepth + 2] = {};
  int openCount_ = 0;
};

// ---- The dump ------------------------------------------------------------------------------

class DumpSink {
 public:
  std::string out;

  void Section(const char* where) { where_ = where; }
  void Instance(int id, const char* object) { where_ = "instance " + std::to_string(id) + " " + object; }
  void Whole(const char* what, int64_t v) { Line(what, std::to_string(v)); }
  void Word(int i, uint32_t v) { Line("random word " + std::to_string(i), std::to_string(v)); }
  void Alarm(int a, int32_t v) { Line("alarm " + std::to_string(a), std::to_string(v)); }
  void Field(const char* what, float v) { Line(what, Real(static_cast<double>(v))); }
  void Var(const Name& name, const RValue& v) {
    std::string text;
    Value(v, 1, &text);
    Line(name.text, text);
  }

 private:
  void Line(const std::string& what, const std::string& value) { out += where_ + " " + what + " = " + value + "\n"; }
  static std::string Real(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", v == 0.0 ? 0.0 : v);
    return buf;
  }

  void Value(const RValue& v, int depth, std::string* text) {
    switch (RValue_Kind(&v)) {
      case VALUE_REAL:
        *text += Real(v.val);
        return;
      case VALUE_BOOL:
        *text += v.val != 0.0 ? "true" : "false";
        return;
      case VALUE_INT32:
        *text += std::to_string(v.v32) + "i";
        return;
      case VALUE_INT64:
        *text += std::to_string(v.v64) + "L";
        return;
      case VALUE_STRING:
        *text += "\"" + std::string(v.pRefString != nullptr && v.pRefString->get() ? v.pRefString->get() : "") + "\"";
        return;
      case VALUE_ARRAY: {
        const RefDynamicArrayOfRValue* a = v.pRefArray;
        if (a == nullptr || depth > kMaxDepth) {
          *text += "[...]";
          return;
        }
        *text += "[";
        for (int i = 0; i < a->m_length; ++i) {
          if (i > 0) *text += ", ";
          Value(a->m_pArray[i], depth + 1, text);
        }
        *text += "]";
        return;
      }
      case VALUE_OBJECT:
        return Object(v.pObj, depth, text);
      case VALUE_UNDEFINED:
        *text += "undefined";
        return;
      default:
        *text += "<kind " + std::to_string(RValue_Kind(&v)) + ">";
        return;
    }
  }

  void Object(const QZObjectBase* obj, int depth, std::string* text) {
    if (obj == nullptr) {
      *text += "<no object>";
    } else if (obj->m_kind == OBJECT_KIND_INSTANCE) {
      *text += "instance " + std::to_string(static_cast<const CInstance*>(obj)->i_id);
    } else if (obj->m_kind == OBJECT_KIND_SCRIPTREF) {
      *text += std::string("method ") + MethodName(static_cast<const CScriptRef*>(obj));
    } else if (obj->m_kind != OBJECT_KIND_STRUCT) {
      *text += "<object kind " + std::to_string(obj->m_kind) + ">";
    } else if (depth > kMaxDepth || std::find(open_.begin(), open_.end(), obj) != open_.end()) {
      *text += "{...}";
    } else {
      open_.push_back(obj);
      *text += "{";
      bool first = true;
      for (const NamedCell& v : SortedVars(obj, false, depth)) {
        *text += (first ? "" : ", ") + v.name->text + ": ";
        first = false;
        Value(*v.cell, depth + 1, text);
      }
      *text += "}";
      open_.pop_back();
    }
  }

  std::string where_;
  std::vector<const QZObjectBase*> open_;
};

}  // namespace

StateHash HashState() {
  HashSink sink;
  Walk(sink);
  return {sink.h, sink.instances};
}

std::string DumpState() {
  DumpSink sink;
  Walk(sink);
  return sink.out;
}

}  // namespace replay
