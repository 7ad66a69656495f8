// Expressions the IDE compiles and sends to be run against the game: watches and breakpoint
// conditions. One is byte code with the references the IDE could not resolve listed beside it
// (variable and function names with the code words that take their ids, string constants and the
// words that push them); the reader copies the code and patches it for this runner.
//
// An expression is outside input: every patch must lie inside its code, and a malformed expression
// is refused (it then evaluates to "Unable to evaluate"). Evaluation runs with runtime errors
// counted, not shown. Main thread, or the link's own thread while a dialog blocks the main one.
#pragma once

#include <cstdint>

struct RValue;
struct VMBuffer;

// A compiled expression: its code block (owned copy of the code) and its string constants.
struct DebugExpression {
  DebugExpression() = default;
  ~DebugExpression();
  DebugExpression(const DebugExpression&) = delete;
  DebugExpression& operator=(const DebugExpression&) = delete;

  VMBuffer* code = nullptr;
  char** strings = nullptr;  // owned copies
  uint32_t stringCount = 0;
  bool valid = false;  // the whole expression was read and every patch lies inside the code
};

// Reads an expression from bytes[*pos, size), advancing *pos. Watches store a function's id in the
// word at the listed offset, breakpoint conditions in the word after it (functionWordAfter). False
// when the bytes end first (the expression is then not valid).
bool Debug_ReadExpression(const uint8_t* bytes, uint32_t size, uint32_t* pos, bool functionWordAfter,
                          DebugExpression* out);

// Runs an expression's block with the current byte-code frame's self, other and locals (a dummy
// instance and fresh locals without one); result becomes "Unable to evaluate" when the evaluation
// raised a runtime error. The name is not used.
void ExecuteDebugScript(const char* name, VMBuffer* code, RValue* result);

// Evaluates an expression (its patch strings visible to the code while it runs); a malformed one
// gives "Unable to evaluate".
void Debug_EvaluateExpression(DebugExpression& expression, RValue* result);

// A breakpoint's condition as Debug_SetBreakpoints stored it (its text, then the expression), read
// as a real; a failed evaluation leaves Code_Error_Occured set.
double Debug_EvaluateBreakCondition(const uint8_t* condition, uint32_t length);
