// The asset and resource family's order, and its script and object built-ins; see
// Function_Resource.h.
#include "run/Function_Resource.h"

#include <vector>

#include "core/Array.h"
#include "core/BuiltinResult.h"
#include "core/Console.h"
#include "core/Error.h"
#include "core/Function.h"
#include "core/ObjectProperties.h"
#include "core/RValue.h"
#include "core/RuntimeMode.h"
#include "core/Function_Type.h"
#include "core/ScriptTable.h"
#include "motion/Function_Path.h"
#include "room/Function_LayerEffect.h"
#include "room/Function_RoomAsset.h"
#include "room/Room.h"
#include "run/Event.h"
#include "run/Header.h"
#include "run/Object.h"
#include "run/Script.h"
#include "run/VariableGlobalBuiltIn.h"
#include "assets/Resource.h"
#include "sequence/SequenceManager.h"
#include "assets/TagManager.h"
#include "assets/TimeLine.h"
#include "sprite/Function_SpriteAsset.h"

namespace {

// Splits one id space: an id below this indexes the_functions, and one at or above it belongs to a
// script, so 5 runs built-in 5 while 100003 goes to Script_Perform.
constexpr int kScriptIdBase = 100000;

// ---- Scripts ----

void F_ScriptExists(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  Result_Real(result, Script_Exists(QZGetInt32(args, 0)) ? 1 : 0);
}

void F_ScriptGetName(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  // A callable argument is resolved through its method index and named only when that is an
  // existing script id; otherwise result is left untouched.
  if (JS_IsCallable(&args[0])) {
    const int id = MethodGetIndex(&args[0]);
    if (id >= kScriptIdBase && Script_Exists(id)) QZCreateString(&result, Script_Id_Name(id));
    return;
  }
  const int id = QZGetInt32(args, 0);
  // Plain numbers below the base name a built-in and the rest name a script, each with its own
  // placeholder when nothing is found.
  if (id < kScriptIdBase)
    QZCreateString(&result, Function_IsValidIndex(id) ? the_functions[id].f_name : "<unknown>");
  else
    QZCreateString(&result, Script_Exists(id) ? Script_Id_Name(id) : "<undefined>");
}

// Calls a built-in or a script by id with n arguments; false when the id names neither.
bool CallById(int id, RValue& result, CInstance* self, CInstance* other, int n, RValue* args) {
  // Built-ins write straight into result with the caller's args; scripts run into a scratch value
  // instead.
  if (id >= 0 && id < kScriptIdBase && Function_IsValidIndex(id)) {
    the_functions[id].f_routine(result, self, other, n, args);
    return true;
  }
  if (!Script_Exists(id)) return false;
  // The global argument count is set for the script and restored after it, so a nested call leaves
  // the caller's count as it was.
  const int savedCount = g_ArgumentCount;
  g_ArgumentCount = n;
  RValue scratch{};
  scratch.kind = VALUE_UNDEFINED;
  Script_Perform(id, self, other, n, &scratch, args);
  g_ArgumentCount = savedCount;
  // The script's return replaces result only once the script has finished; scratch is freed after
  // being copied.
  FREE_RValue(&result);
  COPY_RValue(&result, &scratch);
  FREE_RValue(&scratch);
  return true;
}

void F_ScriptExecute(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
  // Without an id there is nothing to run.
  if (argc < 1) {
    QZError("Trying to execute non-existing script.");
    return;
  }
  // Arguments after the id pass on in place: script_execute(id, a, b) calls with n = 2 and args +
  // 1.
  if (!CallById(QZGetInt32(args, 0), result, self, other, argc - 1, args + 1))
    QZError("Trying to execute non-existing script.");
}

void F_ScriptExecuteExt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
  if (argc < 2) {
    QZError("script_execute_ext : argument 2 is not an array");
    return;
  }
  // A second argument that is not an array leaves n at 0, so any positive offset reports the range
  // error before the not-an-array error.
  const RefDynamicArrayOfRValue* array = RValue_Kind(&args[1]) == VALUE_ARRAY ? args[1].pRefArray : nullptr;
  const RValue* elements = array != nullptr ? array->m_pArray : nullptr;
  int n = elements != nullptr ? array->m_length : 0;
  if (argc >= 3) {
    const int offset = QZGetInt32(args, 2);
    // Offset may equal n, which passes nothing: with 5 elements, offset 5 gives n = 0, while 6 is
    // rejected.
    if (offset < 0 || offset > n) {
      QZError("array base offset %d is out of range 0..%d", offset, n);
      return;
    }
    n -= offset;
    if (elements != nullptr) elements += offset;
    // A negative count passes nothing.
    if (argc >= 4) {
      const int count = QZGetInt32(args, 3);
      // The count is clamped to what remains: 5 elements at offset 2 leave 3, so count 10 passes 3
      // and count 1 passes 1.
      n = count < 0 ? 0 : count < n ? count : n;
    }
  }
  if (elements == nullptr) {
    QZError("script_execute_ext : argument 2 is not an array");
    return;
  }
  const int id = QZGetInt32(args, 0);
  // The callee gets copies, not the array's own slots; each copy is freed after the call whether
  // or not the id named anything.
  std::vector<RValue> copies(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    copies[static_cast<size_t>(i)].kind = VALUE_UNDEFINED;
    COPY_RValue(&copies[static_cast<size_t>(i)], &elements[i]);
  }
  if (!CallById(id, result, self, other, n, copies.data())) QZError("Trying to execute non-existing script.");
  for (RValue& copy : copies) FREE_RValue(&copy);
}

// ---- Objects ----

CObjectKQ* ObjectArg(RValue* args) { return Object_Data(QZGetInt32(args, 0)); }

void F_ObjectExists(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  Result_Real(result, ObjectArg(args) != nullptr ? 1 : 0);
}

void F_ObjectGetName(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  QZCreateString(&result, Object_Name(QZGetInt32(args, 0)));
}

// There is one getter per int32 field, chosen by member pointer at registration; an unknown object
// gives -1.
template <int32_t CObjectKQ::*Field>
void F_ObjectGetIndex(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const CObjectKQ* object = ObjectArg(args);
  Result_Real(result, object != nullptr ? object->*Field : -1);
}

// There is one getter per flag bit; an unknown object reads as 0, like a cleared flag.
template <uint32_t kFlag>
void F_ObjectGetFlag(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const CObjectKQ* object = ObjectArg(args);
  Result_Real(result, object != nullptr && (object->m_objFlags & kFlag) != 0 ? 1 : 0);
}

void F_ObjectGetPhysics(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const CObjectKQ* object = ObjectArg(args);
  Result_Real(result, object != nullptr && object->m_physicsObject ? 1 : 0);
}

// Walks the parent links upward from the object's parent, so an object is never its own ancestor;
// with A's parent B and B's parent C, asking about A and C matches at the second step.
void F_ObjectIsAncestor(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const CObjectKQ* object = ObjectArg(args);
  const int candidate = QZGetInt32(args, 1);
  bool found = false;
  // At most one step per object: a chain that loops ends there.
  for (int steps = 0; object != nullptr && !found && steps <= g_ObjectHash.m_capacity; ++steps) {
    const int parent = object->m_parentindex;
    // A negative parent index ends the chain without a match.
    if (parent < 0) break;
    found = parent == candidate;
    object = Object_Data(parent);
  }
  Result_Real(result, found ? 1 : 0);
}

// Setters ignore an unknown object silently, with no error.
template <int32_t CObjectKQ::*Field>
void F_ObjectSetIndex(RValue&, CInstance*, CInstance*, int, RValue* args) {
  if (CObjectKQ* object = ObjectArg(args)) object->*Field = QZGetInt32(args, 1);
}

template <uint32_t kFlag>
void F_ObjectSetFlag(RValue&, CInstance*, CInstance*, int, RValue* args) {
  CObjectKQ* object = ObjectArg(args);
  if (object == nullptr) return;
  // The second argument sets the bit when true and clears it otherwise.
  if (QZGetBool(args, 1))
    object->m_objFlags |= kFlag;
  else
    object->m_objFlags &= ~kFlag;
}

void F_ObjectSetParent(RValue&, CInstance*, CInstance*, int, RValue* args) {
  const int index = QZGetInt32(args, 0);
  const int parent = QZGetInt32(args, 1);
  CObjectKQ* object = Object_Data(index);
  // Naming itself as parent, or naming an unknown object, changes nothing, not even the parent
  // events.
  if (index == parent || object == nullptr) return;
  // Parent events are cleared here and copied back on every path below, so a refused change still
  // leaves them rebuilt from the unchanged parent.
  object->ClearParentEvents();
  if (parent < 0) {
    g_ObjectParentsChanged = true;
    object->m_parentindex = -1;
    object->m_pParent = nullptr;
    object->CopyParentEvents();
    return;
  }
  CObjectKQ* parentObject = Object_Data(parent);
  if (parentObject == nullptr) {
    QZError("Setting a non-existing parent.");
    object->CopyParentEvents();
    return;
  }
  // Refuses a parent that already descends from this object: making A's child B its parent would
  // close the loop A, B, A.
  if (parentObject->IsDecendentOf(index)) {
    QZError("Creating a cycle in the parent relation.");
    object->CopyParentEvents();
    return;
  }
  g_ObjectParentsChanged = true;
  object->m_parentindex = parent;
  object->m_pParent = parentObject;
  // Object lists are rebuilt under the new parent before its events are copied in.
  Create_Object_Lists();
  object->CopyParentEvents();
}

void F_ObjectAdd(RValue& result, CInstance*, CInstance*, int, RValue*) { Result_Real(result, Object_Add()); }

void F_ObjectDelete(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const int index = QZGetInt32(args, 0);
  if (Object_Data(index) == nullptr) {
    QZError("Trying to delete non-existing object.");
    Result_Real(result, 0);
    return;
  }
  Object_Delete(index);
  // Success is read back by looking the index up again after Object_Delete.
  Result_Real(result, Object_Data(index) == nullptr ? 1 : 0);
}

void F_ObjectEventClear(RValue&, CInstance*, CInstance*, int, RValue* args) {
  const CObjectKQ* object = ObjectArg(args);
  if (object == nullptr) return;
  // The two further arguments pick the event; a missing object or event is ignored, and lists are
  // rebuilt only after a clear.
  CEvent* event = object->GetEventDirect(QZGetInt32(args, 1), QZGetInt32(args, 2));
  if (event == nullptr) return;
  event->Clear();
  Create_Object_Lists();
}

void F_ObjectEventAdd(RValue&, CInstance*, CInstance*, int, RValue*) {
  // This only logs; the result stays as the caller passed it.
  dbg_csol->Output("object_event_add :: deprecated function\n");
}

void InitScriptRows() {
  Function_Add("script_exists", F_ScriptExists, 1, false);
  Function_Add("script_get_name", F_ScriptGetName, 1, false);
  // -1 is the count given to the two rows that check argc themselves.
  Function_Add("script_execute", F_ScriptExecute, -1, false);
  Function_Add("script_execute_ext", F_ScriptExecuteExt, -1, false);
}

void InitObjectRows() {
  Function_Add("object_exists", F_ObjectExists, 1, false);
  Function_Add("object_get_name", F_ObjectGetName, 1, false);
  Function_Add("object_get_sprite", F_ObjectGetIndex<&CObjectKQ::m_spriteindex>, 1, false);
  Function_Add("object_get_solid", F_ObjectGetFlag<OBJECT_FLAG_SOLID>, 1, false);
  Function_Add("object_get_visible", F_ObjectGetFlag<OBJECT_FLAG_VISIBLE>, 1, false);
  Function_Add("object_get_persistent", F_ObjectGetFlag<OBJECT_FLAG_PERSISTENT>, 1, false);
  Function_Add("object_get_mask", F_ObjectGetIndex<&CObjectKQ::m_maskindex>, 1, false);
  Function_Add("object_get_parent", F_ObjectGetIndex<&CObjectKQ::m_parentindex>, 1, false);
  Function_Add("object_get_physics", F_ObjectGetPhysics, 1, false);
  Function_Add("object_is_ancestor", F_ObjectIsAncestor, 2, false);
  Function_Add("object_set_sprite", F_ObjectSetIndex<&CObjectKQ::m_spriteindex>, 2, false);
  Function_Add("object_set_solid", F_ObjectSetFlag<OBJECT_FLAG_SOLID>, 2, false);
  Function_Add("object_set_visible", F_ObjectSetFlag<OBJECT_FLAG_VISIBLE>, 2, false);
  Function_Add("object_set_persistent", F_ObjectSetFlag<OBJECT_FLAG_PERSISTENT>, 2, false);
  Function_Add("object_set_mask", F_ObjectSetIndex<&CObjectKQ::m_maskindex>, 2, false);
  Function_Add("object_set_parent", F_ObjectSetParent, 2, false);
  Function_Add("object_add", F_ObjectAdd, 0, false);
  Function_Add("object_delete", F_ObjectDelete, 1, false);
  Function_Add("object_event_clear", F_ObjectEventClear, 3, false);
  Function_Add("object_event_add", F_ObjectEventAdd, 4, false);
}

}  // namespace

void InitResourceFunctions() {
  // Texture, sequence and effect rows are registered only for the newer generation; the sprite and
  // room initialisers are handed the flag too, and sprites also get whether the file version is
  // 800 or later.
  const bool newer = g_isVesk;
  InitSpriteAssetFunctions(g_FileVersion >= 800, newer);
  if (newer) InitTextureAssetFunctions();
  InitFontAssetFunctions();
  InitScriptRows();
  InitPathFunctions();
  InitTimeLineFunctions();
  InitObjectRows();
  InitRoomAssetFunctions(newer);
  InitAssetLookupFunctions();
  if (newer) {
    InitSequenceFunctions();
    InitEffectFunctions();
  }
  InitTagFunctions();
}
