// Operands of the operator instructions; see VMOperand.h.
#include "vm/VMOperand.h"

#include <cstring>

#include "vm/VM.h"

// The type codes are 0 double, 1 float, 2 int32, 3 int64, 4 bool, 5 variable (a 16-byte value) and
// 6 string. A float widens to a double. A bool item is a bare 4-byte int read as kW_Bool. Only a
// variable's value is unboxed by its kind.
bool VM_ReadNum(const unsigned char* p, int type, VMNum& n) {
  switch (type) {
    case 0: n.w = kW_Double; n.d = VM_Read<double>(p); return true;
    case 1: n.w = kW_Float; n.d = VM_Read<float>(p); return true;
    case 2: n.w = kW_Int; n.i = VM_Read<int32_t>(p); return true;
    case 3: n.w = kW_Long; n.l = VM_Read<int64_t>(p); return true;
    case 4: n.w = kW_Bool; n.i = VM_Read<int32_t>(p); return true;
    case 6: n.w = kW_String; n.s = VM_Read<RefString*>(p); return true;
    case 5: {
      RValue v;
      // The item is copied into an aligned value before its kind is read. The string taken from it
      // is borrowed: no reference is added.
      std::memcpy(&v, p, 16);
      switch (RValue_Kind(&v)) {
        case VALUE_REAL: case VALUE_BOOL: n.w = kW_Double; n.d = v.val; return true;
        case VALUE_INT32: n.w = kW_Int; n.i = v.v32; return true;
        case VALUE_INT64: n.w = kW_Long; n.l = v.v64; return true;
        case VALUE_STRING: n.w = kW_String; n.s = v.pRefString; return true;
        case VALUE_ARRAY: n.bad = 0; return false;
        case VALUE_PTR: n.bad = 1; return false;
        case VALUE_UNDEFINED: n.bad = 2; return false;
        default: n.bad = 3; return false;
      }
    }
    default: n.w = kW_None; return true;
  }
}

// Every numeric item type boxes as a real, so precision follows the double. An int64 of 2^53+1
// boxes as 2^53. Case 5 copies all 16 bytes, moving the item's reference along with its value.
void VM_BoxType(RValue& out, int type, const unsigned char* p) {
  switch (type) {
    case 0: out.val = VM_Read<double>(p); out.kind = VALUE_REAL; break;
    case 1: out.val = VM_Read<float>(p); out.kind = VALUE_REAL; break;
    case 2: out.val = VM_Read<int32_t>(p); out.kind = VALUE_REAL; break;
    case 3: out.val = static_cast<double>(VM_Read<int64_t>(p)); out.kind = VALUE_REAL; break;
    case 4: out.val = VM_Read<int32_t>(p); out.kind = VALUE_BOOL; break;
    case 5: std::memcpy(&out, p, 16); break;
    case 6: out.pRefString = VM_Read<RefString*>(p); out.kind = VALUE_STRING; break;
    case 9: out.v64 = 0; out.kind = VALUE_UNDEFINED; break;
    default: break;
  }
}

void VM_ReleaseItem(unsigned char* p, int type) {
  if (type == 6) {
    if (RefString* s = VM_Read<RefString*>(p)) s->dec();
    VM_Write<RefString*>(p, nullptr);
  } else if (type == 5) {
    // Stack items lie at 4-byte steps: the value is released in an aligned copy, written back.
    RValue v;
    std::memcpy(&v, p, sizeof v);
    FREE_RValue(&v);
    std::memcpy(p, &v, sizeof v);
  }
}

unsigned char* VM_PlaceNum(unsigned char* end, const VMNum& n, bool boxed) {
  // An undefined value has no bare form, so it is always boxed. v64 is zeroed first so that a
  // 4-byte int32 leaves the upper bytes of the value clear.
  if (boxed || n.w == kW_Undefined) {
    unsigned char* at = end - 16;
    RValue v;
    v.v64 = 0;
    v.flags = 0;
    switch (n.w) {
      case kW_Double: v.val = n.d; v.kind = VALUE_REAL; break;
      case kW_Int: v.v32 = n.i; v.kind = VALUE_INT32; break;
      case kW_Long: v.v64 = n.l; v.kind = VALUE_INT64; break;
      case kW_String: v.pRefString = n.s; v.kind = VALUE_STRING; break;
      case kW_Bool: v.val = n.i != 0 ? 1.0 : 0.0; v.kind = VALUE_BOOL; break;
      default: v.kind = VALUE_UNDEFINED; break;
    }
    std::memcpy(at, &v, 16);
    return at;
  }
  // Bare sizes follow the stack layout: an int or bool takes 4 bytes, a long or string pointer 8.
  // Every other working type is written as an 8-byte double. For example, a kW_Int at end is
  // written to end-4, and end-4 is returned.
  switch (n.w) {
    case kW_Int: case kW_Bool: VM_Write<int32_t>(end - 4, n.i); return end - 4;
    case kW_Long: VM_Write<int64_t>(end - 8, n.l); return end - 8;
    case kW_String: VM_Write<RefString*>(end - 8, n.s); return end - 8;
    default: VM_Write<double>(end - 8, n.d); return end - 8;
  }
}

unsigned char* VM_PlaceUndefined(unsigned char* end) {
  RValue_SetUndefined(VM_Cell(end - 16));
  return end - 16;
}

unsigned char* VM_PlaceFalse(unsigned char* end) {
  VM_Write<int32_t>(end - 4, 0);
  return end - 4;
}
