// Calling the graphics family's built-ins by name through the call bridge, as compiled code does,
// with the family registered once for the test program; the message of a refused call; reading
// array and struct results.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "core/Array.h"
#include "core/CallBridge.h"
#include "core/Error.h"
#include "core/Function.h"
#include "core/MemoryManager.h"
#include "core/QZRValue.h"
#include "core/ScriptObject.h"
#include "core/VariableNames.h"
#include "sprite/Function_Graphics.h"

namespace gfx {

// The first index of the graphics family's rows in the table.
inline int FamilyStart() {
  static const int start = [] {
    MemoryManager::Init();
    Code_Variable_Init(0, 0, 0);
    const int first = the_numb;
    InitGraphicFunctions();
    return first;
  }();
  return start;
}

struct Outcome {
  QZRValue result;
  std::string error;  // the refusal's message, "" when none
};

inline Outcome CallWith(CInstance* self, const char* name, std::initializer_list<QZRValue> args) {
  FamilyStart();
  Outcome out;
  int id = -1;
  EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
  if (id < 0) return out;
  std::vector<QZRValue> values(args);
  std::vector<QZRValue*> pointers;
  for (QZRValue& v : values) pointers.push_back(&v);
  g_fSuppressErrors = false;
  try {
    QZKQL_CallLegacyFunction(self, self, out.result, static_cast<int>(pointers.size()), id, pointers.data());
  } catch (const QZKQLException&) {
    out.error = Error_LastMessage();
  }
  return out;
}

inline Outcome Call(const char* name, std::initializer_list<QZRValue> args = {}) {
  return CallWith(nullptr, name, args);
}

inline QZRValue R(double d) { return QZRValue(d); }

inline QZRValue Str(const char* text) {
  QZRValue v;
  QZCreateString(&v, text);
  return v;
}

inline std::string Text(const RValue& v) {
  const char* t = RValue_GetText(&v);
  return t != nullptr ? t : "";
}

// The reals of an array result.
inline std::vector<double> Reals(const RValue& v) {
  std::vector<double> out;
  if (v.kind != VALUE_ARRAY) return out;
  for (int i = 0; i < Array_GetLength(v.pRefArray); ++i) out.push_back(Array_GetEntry(v.pRefArray, i)->val);
  return out;
}

// A struct member, or null.
inline RValue* Member(const RValue& v, const char* name) {
  return v.kind == VALUE_OBJECT ? v.pObj->FindValue(name) : nullptr;
}

}  // namespace gfx
