// The stack check of pre-decoding and what the frame's end does with it.
//
// Stack items carry no type: each instruction says what it pops and pushes. Byte code is outside
// input, so before a block first runs, VM_CheckStack follows every path through it and works out
// the items on the stack before each instruction (a chain of VMStackItem, run/VMBuffer.h),
// refusing a block where an instruction would take an item as something it is not (a number as a
// value or a string, a with-block's cells as anything), where two paths meet with different
// stacks, or where a variable or with instruction would read its scope from an item that is not a
// constant (the scope decides how many items it takes). Popping more than a call's stack holds is
// left to the run-time check ("Stack underflow"), which ends the code. Code no path from the
// block's start reaches is followed from an empty stack (another function in the block), unless
// it is a catch target: a try made at run time names its targets, and the check then follows
// them with the stack the catch resumes with (VM_CatchTargetFits).
//
// Knowing the items, the frame's end releases the strings and values still on the stack: when a
// script exception leaves VM::Exec, and when the code ends. Main thread only.
#pragma once

#include <cstdint>

#include "run/VMBuffer.h"

struct VMExec;
struct RValue;

// The kinds of items: 4-byte numbers (bools, int32s, floats; known constants kept apart because a
// scope or with target of -9 or -10 takes more items), 8-byte numbers, strings, whole values and
// the cells of an open with-block (their size depends on how many instances it runs).
enum VMItemKind : int32_t {
  kItemNumber4,
  kItemConstant,  // a 4-byte constant other than -9 and -10
  kItemMinus9,
  kItemMinus10,
  kItemNumber8,
  kItemString,
  kItemValue,
  kItemWith,
};

// Installed as g_VMStackChecker.
bool VM_CheckStack(VMBuffer& block);

// The stack tables' entry for an empty stack (VMStackTables::in).
constexpr int32_t VM_EMPTY_STACK = -1;

// VM_CanEnter's answer worked out from the tables (decoding the block first when it is not yet):
// on yes, the block keeps it (VMBuffer::entryOffs), which later calls read.
bool VM_ProveEntry(VMBuffer& block, int offs);

// Decodes the block (see VMBuffer::convertBuffer) and tells whether code may start at offs with an
// empty stack, as a code entry or a script call does: an instruction start or the block's end
// that the check followed with an empty stack (any start, for a block without stack tables).
// Every script call asks, so a start proved before, with the tables unchanged since, is answered
// from the block; on yes, entryIndex is the index of the instruction at offs.
[[gnu::always_inline]] inline bool VM_CanEnter(VMBuffer& b, int offs) {
  if (b.entryOffs == offs && b.entryVersion == g_VMTablesVersion) [[likely]]
    return true;
  return VM_ProveEntry(b, offs);
}

// Whether the catch or finally target (-1 for none) of the running script call of exec resumes
// with the stack its code expects: the items kept at the try point (stackOffset, from the stack
// base) with the thrown value on top. A target the check has not followed with that stack is
// followed now (the block's tables are redone, keeping the targets found before); false when the
// code cannot take that stack there. Installed in core's interpreter seam.
bool VM_CatchTargetFits(VMExec* exec, int32_t stackOffset, int32_t target);

// How a frame's code ended, for VM_ReleaseFrameStack.
enum class VMFrameEnd {
  kException,  // an exception leaves the instruction at curOffs
  kError,      // a run-time error ended the code (errors suppressed)
  kFinished,   // the code ran to its end, or returned or exited at the top
};

// Releases what the frame's stack still holds, from the innermost script call out (closing the
// calls, which releases their arguments and locals), and moves the code's result into result
// (when not null) where the code finished with one. sp: the stack pointer at the end; spIn: the
// one the last instruction started with (after an error, the same sp means the failing
// instruction left its operands on the stack, and they are released too).
void VM_ReleaseFrameStack(VMExec& exec, unsigned char* sp, VMFrameEnd end, RValue* result,
                          unsigned char* spIn = nullptr);

// Releases the strings and values the innermost script call of exec holds on its stack below keep
// (all when keep is null), for an exception that unwinds past them: the items beneath the
// running instruction's operands, or beneath the call that was just left. Installed in core's
// interpreter seam.
void VM_ReleaseUnwoundItems(VMExec* exec, unsigned char* keep);

// The start of the with-block cells that lie next below `above` in this frame (null when none);
// VMWith.cpp keeps the open blocks.
unsigned char* VM_WithBlockBelow(VMExec* exec, const unsigned char* above);
// Frees the instance array of the with-block whose cells start at cells, when it has one.
void VM_FreeWithArray(unsigned char* cells);
