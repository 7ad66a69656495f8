// The out-of-line parts of script calls (VMScriptCall.h): keeping a call's callee and releasing
// arguments that hold something. Main thread only.
#include "vm/VMScriptCall.h"

void VM_ReleaseArguments(RValue* args, int n) {
  for (int i = 0; i < n; ++i)
    if (RValue_NeedsRelease(args[i].kind)) FREE_RValue__Pre(&args[i]);
}

unsigned char* VM_KeepAndCallScript(VMCallRecord& record, int argc, unsigned char* sp, const unsigned char* operand,
                                    VMExec* exec) {
  CCode* code;
  VMBuffer* buffer;
  if (record.keptVersion == (g_VMTablesVersion | VM_KEPT_GENERAL_ENTRY)) {
    // A kept callee with statics or without a locals object: no look-up, the general entry.
    code = record.code;
    buffer = record.buffer;
  } else {
    CScript* script = Script_Data(VM_Read<int32_t>(operand) - CALLABLE_SCRIPT_BASE);
    code = script != nullptr ? script->m_pCode : nullptr;
    buffer = code != nullptr ? code->m_pVMCode : nullptr;
  }
  if (!VM_EntersDirectly(code, buffer, argc, sp, exec)) return nullptr;
  // (Read after the check, which may redo tables and so change the version.)
  record.keptVersion =
      g_VMTablesVersion | ((code->m_codeFlags & (0x80000000u | 4)) != 0 ? VM_KEPT_GENERAL_ENTRY : 0);
  record.code = code;
  record.buffer = buffer;
  record.entryIndex = buffer->entryIndex;
  return VM_EnterScript(code, buffer, buffer->entryIndex, argc, sp, exec, nullptr);
}
