// The out-of-line parts of script calls (VMScriptCall.h): keeping a call's callee and releasing
// arguments that hold something. Main thread only.
#include "vm/VMScriptCall.h"

void VM_ReleaseArguments(RValue* args, int n) {
  for (int i = 0; i < n; ++i)
    if (RValue_NeedsRelease(args[i].kind)) FREE_RValue__Pre(&args[i]);
}

unsigned char* VM_KeepAndCallScript(VMCallRecord& record, int argc, unsigned char* sp, const unsigned char* operand,
                                    VMExec* exec) {
  CScript* script = Script_Data(VM_Read<int32_t>(operand) - CALLABLE_SCRIPT_BASE);
  CCode* code = script != nullptr ? script->m_pCode : nullptr;
  VMBuffer* buffer = code != nullptr ? code->m_pVMCode : nullptr;
  if (!VM_EntersDirectly(code, buffer, argc, sp, exec)) return nullptr;
  // (Read after the check, which may redo tables and so change the version.)
  record.keptVersion = g_VMTablesVersion;
  record.code = code;
  record.buffer = buffer;
  record.entryIndex = buffer->entryIndex;
  return VM_EnterScript(code, buffer, buffer->entryIndex, argc, sp, exec, nullptr);
}
