// Operand sizes of the byte code; see ByteCode.h.
#include "run/ByteCode.h"

int ParamSize(int type) {
  static const int kSizes[16] = {8, 4, 4, 8, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  return kSizes[type & 0xF];
}
