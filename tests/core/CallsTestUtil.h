// Shared helpers of the built-in table, conversion, error and call-bridge tests: value makers and a
// fixture that gives each test a fresh built-in table, variable names and error state.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/Error.h"
#include "core/Function.h"
#include "core/MemoryManager.h"
#include "core/QZKQLException.h"
#include "core/RValue.h"
#include "core/VariableNames.h"

inline RValue MakeReal(double d) { RValue v; v.val = d; v.flags = 0; v.kind = VALUE_REAL; return v; }
inline RValue MakeBool(double d) { RValue v; v.val = d; v.flags = 0; v.kind = VALUE_BOOL; return v; }
inline RValue MakeInt32(int32_t n) { RValue v; v.v64 = 0; v.v32 = n; v.flags = 0; v.kind = VALUE_INT32; return v; }
inline RValue MakeInt64(int64_t n) { RValue v; v.v64 = n; v.flags = 0; v.kind = VALUE_INT64; return v; }
inline RValue MakeUndefined() { RValue v; v.v64 = 0; v.flags = 0; v.kind = VALUE_UNDEFINED; return v; }
inline RValue MakeKind(uint32_t kind) { RValue v; v.v64 = 0; v.flags = 0; v.kind = kind; return v; }
// A string value owning one reference; release with FREE_RValue.
inline RValue MakeString(const char* text) { RValue v = MakeUndefined(); QZCreateString(&v, text); return v; }

// The message of the runtime error a statement raises ("" when it raises none).
#define RAISED_MESSAGE(stmt) CallsRaisedMessage([&] { stmt; })
template <typename F>
std::string CallsRaisedMessage(F f) {
  try {
    f();
  } catch (const QZKQLException&) {
    return Error_LastMessage();
  }
  return "";
}

class CallsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MemoryManager::Init();
    Code_Variable_Init(0, 0, 0);
    FINALIZE_Code_Function();
    g_fSuppressErrors = false;
    Code_Error_Occured = false;
    g_pFunction = nullptr;
  }
  void TearDown() override {
    FINALIZE_Code_Function();
    g_fSuppressErrors = false;
    g_pFunction = nullptr;
  }
};
