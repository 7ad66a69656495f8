// Forward declarations of the value types and the built-in handler signature, for headers that
// pass values only by pointer or reference: they need not include core/RValue.h, so a change there recompiles fewer files.
#pragma once

struct RValue;
class QZObjectBase;
class RefDynamicArrayOfRValue;
template <typename T>
class _RefThing;
using RefString = _RefThing<const char*>;
class CInstance;

// Built-in handler: the result arrives undefined; args are the argc argument values.
typedef void (*TRoutine)(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// Native property getter and setter (compiled-code form). For a read, args[0] is an int64 value
// holding the element index (ARRAY_INDEX_NO_INDEX when none); for a write args[0] is the value
// and args[1] the index.
typedef RValue& (*PFUNC_PROPERTY)(QZObjectBase* self, QZObjectBase* other, RValue& result, int argc, RValue** args);
