// The external-library built-in family; see Function_External.h.
#include "platform/Function_External.h"

#include "core/BuiltinResult.h"
#include "core/Error.h"
#include "core/Function.h"
#include "core/QZRValue.h"
#include "platform/ExtensionDLL.h"

namespace {

// The result is set to -1 first, so every refusal below answers -1; only a successful DLL_Define
// replaces it with the id. Arguments 0 to 4 are fixed: two strings and a convention for
// DLL_Define, the result type, and the argument count.
void F_ExternalDefine(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  Result_Real(result, -1.0);
  if (argc <= 4) {
    QZError("Wrong number of arguments to external_define()");
    return;
  }
  int argnumb = QZGetInt32(args, 4);
  // There must be five fixed arguments plus one type per argument: for example, argnumb 2 needs
  // exactly 7 arguments. With argc above 4, this also keeps argnumb at 0 or more.
  if (argc != argnumb + 5) {
    QZError("Wrong number of arguments to external_define()");
    return;
  }
  // This keeps argnumb within the DLL_MAX_ARGS entries of types.
  if (argnumb >= DLL_MAX_ARGS + 1) {
    QZError("DLL functions can have at most 16 arguments");
    return;
  }
  int types[DLL_MAX_ARGS] = {};
  for (int i = 0; i < argnumb; ++i) types[i] = QZGetInt32(args, 5 + i) == 1 ? 1 : 0;
  // Above four arguments, every type code must be exactly 0. Five arguments with any type of 1 are
  // refused.
  if (argnumb > 4) {
    for (int i = 0; i < argnumb; ++i) {
      if (QZGetInt32(args, 5 + i) != 0) {
        QZError("DLL functions with more than 4 arguments cannot have string arguments");
        return;
      }
    }
  }
  bool resultIsString = QZGetInt32(args, 3) == 1;
  int id = DLL_Define(QZGetString(args, 0), QZGetString(args, 1), QZGetInt32(args, 2), argnumb, types, resultIsString);
  if (id == -1) {
    QZError("Error defining an external function.");
    return;
  }
  Result_Real(result, id);
}

// A negative id answers -1 without a call. Otherwise the arguments after the id are passed on, and
// DLL_Call writes the result.
void F_ExternalCall(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
  int id = QZGetInt32(args, 0);
  if (id < 0) {
    Result_Real(result, -1.0);
    return;
  }
  DLL_Call(self, other, id, argc - 1, args + 1, &result);
}

// The result is left as the bridge set it.
void F_ExternalFree(RValue&, CInstance*, CInstance*, int, RValue* args) { DLL_Free(QZGetString(args, 0)); }

}  // namespace

void InitExternalFunctions() {
  Function_Add("external_define", F_ExternalDefine, -1, true);
  Function_Add("external_call", F_ExternalCall, -1, true);
  Function_Add("external_free", F_ExternalFree, 1, true);
}
