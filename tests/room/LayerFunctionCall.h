// Calls of the layer built-in family through the built-in table, as compiled code makes them:
// arguments written like a script call (numbers and texts), the result kept until the next call.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "core/Error.h"
#include "core/Function.h"
#include "core/RValue.h"
#include "room/LayerManager.h"

namespace roomtest {

// An argument: a number, or a text when s is given.
struct Arg {
  Arg(double v) : d(v) {}             // NOLINT: arguments read like script calls
  Arg(int v) : d(v) {}                // NOLINT
  Arg(const char* text) : s(text) {}  // NOLINT
  double d = 0;
  const char* s = nullptr;
};

// The index of the family's first name, registering the family the first time.
inline int LayerFunctionsFirstIndex() {
  int id = -1;
  if (!Code_Function_Find("layer_get_id", &id)) {
    CLayerManager::InitLayerFunctions();
    Code_Function_Find("layer_get_id", &id);
  }
  return id;
}

class LayerCaller {
 public:
  ~LayerCaller() { FREE_RValue(&m_result); }
  // Calls the built-in by name as the given instance; the result stays in m_result.
  const RValue& Call(const char* name, std::initializer_list<Arg> args, CInstance* self = nullptr) {
    int id = -1;
    EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
    std::vector<RValue> values(args.size());
    size_t i = 0;
    for (const Arg& a : args) {
      values[i].kind = VALUE_REAL;
      values[i].flags = 0;
      if (a.s != nullptr) QZCreateString(&values[i], a.s);
      else values[i].val = a.d;
      ++i;
    }
    FREE_RValue(&m_result);
    m_result.kind = VALUE_UNDEFINED;
    Code_Error_Occured = false;
    the_functions[id].f_routine(m_result, self, self, static_cast<int>(values.size()), values.data());
    for (RValue& v : values) FREE_RValue(&v);
    return m_result;
  }
  double Real(const char* name, std::initializer_list<Arg> args) { return Call(name, args).val; }

  RValue m_result{};
};

}  // namespace roomtest
