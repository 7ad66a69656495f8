// Source-line lookup for a runner without byte code; see SourceLine.h.
#include "vm/SourceLine.h"

namespace VM {

VMDebugInfo* DebugInfo(VMBuffer*, int) { return nullptr; }

int DebugLineNumber(VMDebugInfo*, const char*, char**) { return -1; }

const char* DebugLine(VMDebugInfo*, const char*) { return "<unknown source line>"; }

}  // namespace VM
