// The byte code's instruction format, as the code loader walks it (the interpreter above run reads
// the same format): an instruction is a 32-bit word (opcode in bits 24-28, first operand type in
// bits 16-19) followed, when bit 30 is set, by an extra operand whose size depends on that type.
#pragma once

// The extra operand's size in bytes for an operand type (its low four bits): 8, 4, 4, 8, 4, 4, 4
// for types 0 to 6, 0 for the rest.
int ParamSize(int type);
