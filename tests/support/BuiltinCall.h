// Calling registered built-ins by name from tests, with argument values made from numbers,
// strings and arrays of numbers, and a scope that turns runtime errors into a record to check.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/ArrayAccess.h"
#include "core/Array.h"
#include "core/BuiltinResult.h"
#include "core/Error.h"
#include "core/Function.h"

namespace builtin_call {

inline RValue Num(double d) {
  RValue v{};
  Result_Real(v, d);
  return v;
}

inline RValue Str(const char* text) {
  RValue v{};
  v.kind = VALUE_UNDEFINED;
  QZCreateString(&v, text);
  return v;
}

inline RValue Array(const std::vector<double>& values) {
  RValue v{};
  v.kind = VALUE_UNDEFINED;
  CreateArray(&v, 0);
  for (double d : values) {
    RValue e = Num(d);
    AddRValueToArray(&v, &e);
  }
  return v;
}

// The elements of an array result as numbers (empty when the value is no array).
inline std::vector<double> Elements(const RValue& v) {
  std::vector<double> out;
  if ((v.kind & MASK_KIND_RVALUE) != VALUE_ARRAY || v.pRefArray == nullptr) return out;
  for (int i = 0; i < v.pRefArray->m_length; ++i) out.push_back(v.pRefArray->m_pArray[i].val);
  return out;
}

// Calls the first built-in of that name; the result starts undefined, as the call bridge sets it.
// The arguments are released afterwards; the caller releases the result (FREE_RValue).
inline RValue Call(const char* name, std::vector<RValue> args = {}) {
  int id = -1;
  RValue result{};
  result.kind = VALUE_UNDEFINED;
  if (!Code_Function_Find(name, &id)) {
    ADD_FAILURE() << "no built-in " << name;
    return result;
  }
  g_pFunction = &the_functions[id];
  the_functions[id].f_routine(result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
  g_pFunction = nullptr;
  for (RValue& a : args) FREE_RValue(&a);
  return result;
}

// Calls a built-in and returns its result as a number.
inline double CallNum(const char* name, std::vector<RValue> args = {}) {
  RValue r = Call(name, std::move(args));
  const double d = r.val;
  FREE_RValue(&r);
  return d;
}

// Suppresses runtime errors while in scope; Reported tells whether one was raised with that text.
class Errors {
 public:
  Errors() : m_saved(g_fSuppressErrors) {
    g_fSuppressErrors = true;
    Code_Error_Occured = false;
  }
  ~Errors() {
    g_fSuppressErrors = m_saved;
    Code_Error_Occured = false;
  }
  Errors(const Errors&) = delete;
  Errors& operator=(const Errors&) = delete;

  bool Reported(const char* message) const {
    return Code_Error_Occured && std::strcmp(Error_LastMessage(), message) == 0;
  }
  bool Any() const { return Code_Error_Occured; }
  void Clear() { Code_Error_Occured = false; }

 private:
  bool m_saved;
};

}  // namespace builtin_call
