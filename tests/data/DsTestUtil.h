// Shared helpers of the ds container tests: built-ins called by name through the built-in table,
// as compiled code calls them, value makers, and a fixture that registers the data-structure
// family and frees every container after each test.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "core/Error.h"
#include "core/Function.h"
#include "core/MemoryManager.h"
#include "core/QZKQLException.h"
#include "core/RValue.h"
#include "core/VariableNames.h"
#include "data/DS_Common.h"
#include "data/DS_Helpers.h"
#include "data/DS_Tables.h"

inline RValue Real(double d) {
  RValue v;
  v.val = d;
  v.flags = 0;
  v.kind = VALUE_REAL;
  return v;
}
inline RValue Int32(int32_t n) {
  RValue v;
  v.v64 = 0;
  v.v32 = n;
  v.flags = 0;
  v.kind = VALUE_INT32;
  return v;
}
inline RValue Int64(int64_t n) {
  RValue v;
  v.v64 = n;
  v.flags = 0;
  v.kind = VALUE_INT64;
  return v;
}
inline RValue Undefined() {
  RValue v;
  v.v64 = 0;
  v.flags = 0;
  v.kind = VALUE_UNDEFINED;
  return v;
}

// A value that releases what it holds when it goes out of scope.
struct Val {
  RValue v;
  Val() : v(Undefined()) {}
  Val(double d) : v(Real(d)) {}  // NOLINT: numbers read naturally in argument lists
  Val(int n) : v(Real(n)) {}     // NOLINT
  Val(const char* text) : v(Undefined()) { QZCreateString(&v, text); }  // NOLINT
  explicit Val(const RValue& r) : v(Undefined()) { COPY_RValue(&v, &r); }
  Val(const Val& o) : v(Undefined()) { COPY_RValue(&v, &o.v); }
  Val& operator=(const Val& o) {
    COPY_RValue(&v, &o.v);
    return *this;
  }
  ~Val() { FREE_RValue(&v); }
  uint32_t Kind() const { return v.kind; }
  double Num() const { return v.val; }
  std::string Text() const {
    const char* t = RValue_GetText(&v);
    return t == nullptr ? "" : t;
  }
};

struct CallResult {
  Val result;
  std::string error;  // the runtime error the call raised, "" when none
};

// Calls the built-in registered under name with the arguments; a raised runtime error is caught
// and its message returned.
inline CallResult CallBuiltIn(const char* name, std::initializer_list<Val> args) {
  CallResult r;
  int id = -1;
  if (!Code_Function_Find(name, &id) || !Function_IsValidIndex(id)) {
    ADD_FAILURE() << "no built-in " << name;
    return r;
  }
  std::vector<RValue> argv;
  for (const Val& a : args) argv.push_back(a.v);
  g_pFunction = &the_functions[id];
  try {
    the_functions[id].f_routine(r.result.v, nullptr, nullptr, static_cast<int>(argv.size()), argv.data());
  } catch (const QZKQLException&) {
    r.error = Error_LastMessage();
  }
  g_pFunction = nullptr;
  return r;
}

// The result of a call that must not raise an error.
inline Val Call(const char* name, std::initializer_list<Val> args) {
  CallResult r = CallBuiltIn(name, args);
  EXPECT_EQ(r.error, "") << name;
  return r.result;
}

class DsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MemoryManager::Init();
    Code_Variable_Init(0, 0, 0);
    if (!Code_Function_Find("ds_map_create", &m_id)) InitDataStructuresFunctions();
    g_fSuppressErrors = false;
  }
  void TearDown() override {
    FreeAllDataStructures();
    DS_SetPrecision(1e-08);
    g_fSuppressErrors = false;
  }
  int m_id = -1;
};
