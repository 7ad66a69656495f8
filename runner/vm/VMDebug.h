// What the debugger link needs of the interpreter: the breakpoint table (breakpoint words written
// over code words and lifted again), the single-step state the debug loop tests before each
// instruction, and the condition evaluation a conditional breakpoint asks for. Breakpoints only
// act in the debug loop (VM::ExecDebug), which runs while a debugger server exists. Main thread
// only.
#pragma once

#include <cstdint>

struct VMExec;

struct VMBreakpoint {
  uint32_t savedWord;     // the instruction word the breakpoint covers
  uint32_t* pWord;        // the code word; kFree marks a free entry
  uint32_t conditionLength;
  uint8_t* pCondition;    // owned copy of the condition bytes, or null
};

constexpr int VM_BREAKPOINTS = 256;
constexpr uint32_t VM_BREAKPOINT_WORD = 0xFFFF0000u;
constexpr uint32_t VM_SINGLE_STEP_WORD = 0xFF0F0000u;

// Stepping state set by the debugger's commands: the step began in this source text, on this
// line, at this call depth; g_DoSingleStep breaks before the next instruction.
extern const char* g_SingleStepCurrentScript;
extern int g_SingleStepCurrentLine;
extern int g_SingleStepRetCount;
extern bool g_DoSingleStep;

// The string constants of the watch or breakpoint condition being evaluated (null otherwise):
// the push of a debugger patch string pushes the one its operand names.
extern char** g_ppDebugPatchStrings;
extern uint32_t g_DebugPatchStringCount;

// Evaluates a breakpoint condition (its bytes as the debugger sent them) to a number; a runtime
// error sets Code_Error_Occured. The debugger link fills it; until then a condition always holds.
extern double (*Debug_ExecuteBreakCondition)(const uint8_t* condition, uint32_t length);

// The debugger's message loop, where the game waits while a breakpoint or a step has stopped it
// (run when a debugger server exists). The debugger link fills it; until then it returns at once.
extern void (*DebuggerMessageLoop)();

namespace VM {
// Every entry free. VM::Init runs this once at start-up.
void ResetBreakpoints();
// Fills the first free entry for pWord with a copy of the condition; nothing when pWord has an
// entry already or the first 255 entries are used. The code word is not written.
void SetBreakpoint(unsigned int* pWord, unsigned int conditionLength, unsigned char* pCondition);
// Frees pWord's entry and its condition; the code word is not written.
void ClearBreakpoint(unsigned int* pWord);
VMBreakpoint* GetBreakpoint(unsigned int* pWord);
// Writes the breakpoint word over every used entry's code word (nothing while the game restarts).
void WriteBreakpointsToMemory();
// Writes every used entry's saved word back.
void ClearBreakpointsFromMemory();
}  // namespace VM

// The call depth the stepping test compares: retCount + 1 summed over the frames.
int VM_CallDepth();
// The stepping test of the debug loop, before the instruction at exec->curOffs: true when the
// single-step word is to run in its place.
bool VM_StepHere(VMExec* exec);
// The breakpoint trap (break immediate 0): the condition, the debugger's message loop, and the
// covered instruction run once from the plain handler table.
unsigned char* VM_BreakpointTrap(unsigned char* sp, VMExec* exec, bool fromTable);
