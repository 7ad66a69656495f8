// Calling built-ins by name through the built-in table, as compiled code does (the table index
// found by name, then QZKQL_CallLegacyFunction), with the maths family and the internal "@@"
// built-ins registered afresh for each test.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "core/Array.h"
#include "core/ArrayAccess.h"
#include "core/CallBridge.h"
#include "core/Error.h"
#include "core/Function.h"
#include "core/Function_JavaScript.h"
#include "core/Function_Math.h"
#include "core/ObjectProperties.h"
#include "core/MemoryManager.h"
#include "core/QZKQLException.h"
#include "core/QZRValue.h"
#include "core/VariableNames.h"

inline QZRValue Real(double d) { return QZRValue(d); }
inline QZRValue Str(const char* text) {
  QZRValue v;
  QZCreateString(&v, text);
  return v;
}
inline QZRValue Kind(uint32_t kind) {
  QZRValue v;
  v.kind = kind;
  return v;
}
// A new array value of the given elements (counted copies).
inline QZRValue Arr(std::initializer_list<QZRValue> elements) {
  QZRValue v;
  RefDynamicArrayOfRValue* a = ARRAY_RefAlloc();
  v.pRefArray = a;
  v.kind = VALUE_ARRAY;
  int i = 0;
  for (const QZRValue& e : elements) SET_RValue_Array(&v, const_cast<QZRValue*>(&e), nullptr, i++);
  return v;
}
inline std::string Text(const RValue& v) {
  const char* t = RValue_GetText(&v);
  return t != nullptr ? t : "";
}

class BuiltinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MemoryManager::Init();
    Code_Variable_Init(0, 0, 0);
    FINALIZE_Code_Function();
    InitMathFunctions();
    InitJavaScriptFunctions();
    // Shared prototypes made by earlier tests may have been collected since: start without any.
    JS_ResetStandardPrototypes();
    g_fSuppressErrors = false;
    Code_Error_Occured = false;
    g_KQLMathEpsilon = 0.00001;
  }
  void TearDown() override {
    FINALIZE_Code_Function();
    g_fSuppressErrors = false;
    g_KQLMathEpsilon = 0.00001;
  }

  // Calls the built-in of that name with the arguments; self and other as given.
  QZRValue Call(const char* name, std::vector<QZRValue*> args, CInstance* self = nullptr) {
    int id = -1;
    EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
    QZRValue result;
    QZKQL_CallLegacyFunction(self, self, result, static_cast<int>(args.size()), id, args.data());
    return result;
  }
  QZRValue Call(const char* name, std::initializer_list<QZRValue> args) {
    std::vector<QZRValue> values(args);
    std::vector<QZRValue*> pointers;
    for (QZRValue& v : values) pointers.push_back(&v);
    return Call(name, pointers);
  }
  double Num(const char* name, std::initializer_list<QZRValue> args) {
    QZRValue r = Call(name, args);
    return REAL_RValue(&r);
  }
  // The message a call reports as a runtime error ("" when none).
  std::string Raised(const char* name, std::initializer_list<QZRValue> args) {
    try {
      Call(name, args);
    } catch (const QZKQLException&) {
      return Error_LastMessage();
    }
    return "";
  }
};
