// The interpreter's opcode list, written once and expanded wherever the opcodes are listed: the
// handler declarations, the dispatch table g_instructions and the handler names. Slot 31 holds
// PopNull again, which hands every break word (top byte 0xFF) to DoBreak.
#pragma once

// X(opcode, handler)
#define VM_OPCODES(X)                                                                              \
  X(0, DoPush) X(1, DoPushLocal) X(2, DoPushGlobal) X(3, DoPushBuiltin) X(4, DoPushImmediate)     \
  X(5, DoPop) X(6, DoDup) X(7, DoConv) X(8, DoMul) X(9, DoDiv) X(10, DoRem) X(11, DoMod)          \
  X(12, DoAdd) X(13, DoSub) X(14, DoAnd) X(15, DoOr) X(16, DoXor) X(17, DoNeg) X(18, DoNot)      \
  X(19, DoShl) X(20, DoShr) X(21, DoSet) X(22, DoBranch) X(23, DoBranchTrue) X(24, DoBranchFalse) \
  X(25, DoCall) X(26, DoPushEnv) X(27, DoPopEnv) X(28, DoRet) X(29, DoExit) X(30, DoPopNull)      \
  X(31, DoPopNull)
