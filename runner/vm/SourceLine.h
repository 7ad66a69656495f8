// Source lines of byte code, for error texts and the debugger: a code entry's debug information
// pairs each instruction's code offset with a position in the entry's source text.
//
// This runner's code entries carry no byte code and no debug information, so these entries give
// the answers for "no information" (null, -1, "<unknown source line>"). The interpreter unit
// replaces them, keeping the names. Main thread only.
#pragma once

#include <cstdint>

struct VMBuffer;

// One debug pair: an instruction's code offset and its source position (a character index).
struct VMDebugInfo {
  int32_t codeOffset;
  int32_t sourcePos;
};

namespace VM {
// The pair whose code offset is the greatest not above offset, or null.
VMDebugInfo* DebugInfo(VMBuffer* debugInfo, int offset);
// The source line number of a pair (-1 when unknown); *file receives a copy of the line's file
// name when it has one (the caller frees it with QZFree).
int DebugLineNumber(VMDebugInfo* pair, const char* source, char** file);
// The text of the pair's source line (a static buffer overwritten by the next call), or
// "<unknown source line>".
const char* DebugLine(VMDebugInfo* pair, const char* source);
}  // namespace VM
