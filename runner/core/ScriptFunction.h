// The type of the compiled code's script functions. The runner keeps them in other forms (the
// code table's event form, a function object's RValue form) and converts back to this type
// before every call, so each function is called through its own type.
#pragma once

class CInstance;
struct QZRValue;

typedef QZRValue& (*PFUNC_SCRIPT)(CInstance* self, CInstance* other, QZRValue& result, int argc, QZRValue** args);
