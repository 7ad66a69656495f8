// Script objects: variable cells, prototype reads and writes, Add, property objects, pooled
// release and reuse, dispose on release, deferred release through a collector context, weak
// references and marking.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ValueTestUtil.h"
#include "core/Array.h"
#include "core/ArrayAccess.h"
#include "core/GarbageCollector.h"
#include "core/ObjectProperties.h"
#include "core/MemoryManager.h"
#include "core/ScriptCall.h"
#include "core/ScriptObject.h"
#include "core/VariableAccess.h"
#include "core/VariableNames.h"

namespace {

// Zeroes the payload and flags as well as setting the kind, so a later free or copy sees no holder
// or owned pointer.
RValue Undefined() {
  RValue v;
  v.v64 = 0;
  v.flags = 0;
  v.kind = VALUE_UNDEFINED;
  return v;
}

// Allocates a struct and runs the generic constructor on a value wrapping it, which leaves the
// object with class name "Object", the default property hooks and room to add variables.
QZObjectBase* NewStruct() {
  QZObjectBase* obj = QZObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
  RValue v;
  v.pObj = obj;
  v.flags = 0;
  v.kind = VALUE_OBJECT;
  JS_GenericObjectConstructor(v, nullptr, nullptr, 0, nullptr);
  return obj;
}

// Finds or allocates the id for a name; ids depend on the name tables, which SetUp empties for
// each test.
int VarId(const char* name) { return Code_Variable_FindAlloc_Slot_From_Name(nullptr, name); }

class ScriptObjectTest : public ::testing::Test {
 protected:
  // Emptying the name tables before each test gives every test the same numbering of its
  // variables.
  void SetUp() override { Code_Variable_Init(0, 0, 0); }
};

// A read returns null until a get makes the cell; the cell takes the kind the object was allocated
// with, VALUE_UNSET here, and later gets and reads return the same cell.
TEST_F(ScriptObjectTest, CellsAreMadeOnFirstUseWithTheNewVariableKind) {
  QZObjectBase* obj = QZObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
  int id = VarId("hp");
  EXPECT_EQ(obj->InternalReadQZVar(id), nullptr);
  RValue* cell = obj->InternalGetQZVar(id);
  EXPECT_EQ(RValue_Kind(cell), VALUE_UNSET);
  EXPECT_EQ(cell->v64, 0);
  EXPECT_EQ(obj->InternalGetQZVar(id), cell);
  EXPECT_EQ(obj->InternalReadQZVar(id), cell);
  // An unset cell counts as an absent variable.
  EXPECT_FALSE(obj->HasValue("hp"));
  // Giving the cell a real kind is enough to make the variable count as present.
  cell->kind = VALUE_REAL;
  EXPECT_TRUE(obj->HasValue("hp"));
  QZObjectBase::Free(obj, false);
}

// Each Add overload picks its kind: an int is stored as a real, a bool as a bool, a 64-bit integer
// in v64, text as a new string, and the given flags are kept.
TEST_F(ScriptObjectTest, AddStoresEachFormWithItsFlags) {
  QZObjectBase* obj = NewStruct();
  QZObjectBase* other = NewStruct();
  obj->Add("n", 2.5, 7);
  obj->Add("i", 3, 0);
  obj->Add("b", true, 0);
  obj->Add("l", 1LL << 40, 0);
  obj->Add("s", "text", 0);
  obj->Add("o", other, 6);
  obj->AddNull("z", 0);
  EXPECT_EQ(obj->FindValue("n")->val, 2.5);
  EXPECT_EQ(obj->FindValue("n")->flags, 7u);
  EXPECT_EQ(RValue_Kind(obj->FindValue("i")), VALUE_REAL);
  EXPECT_EQ(RValue_Kind(obj->FindValue("b")), VALUE_BOOL);
  EXPECT_EQ(obj->FindValue("l")->v64, 1LL << 40);
  EXPECT_STREQ(RValue_GetText(obj->FindValue("s")), "text");
  EXPECT_EQ(obj->FindValue("o")->pObj, other);
  EXPECT_EQ(RValue_Kind(obj->FindValue("z")), VALUE_NULL);
  EXPECT_TRUE(obj->HasValue("s"));
  EXPECT_FALSE(obj->HasValue("missing"));

  // A counted copy: the string's holder is shared.
  RValue s = Undefined();
  QZCreateString(&s, "shared");
  // After this counted copy the count is 2; freeing s below leaves the object holding the only
  // reference.
  obj->Add("copy", s, 1);
  EXPECT_EQ(obj->FindValue("copy")->pRefString, s.pRefString);
  EXPECT_EQ(s.pRefString->m_refCount.load(), 2);
  FREE_RValue(&s);

  // Replacing a value releases the old one.
  obj->Add("s", 1.0, 0);
  EXPECT_EQ(RValue_Kind(obj->FindValue("s")), VALUE_REAL);

  // Nothing changes on an object that is not extensible.
  obj->m_flags &= ~QZOBJECT_FLAG_EXTENSIBLE;
  // With the extensible flag cleared, neither a new name nor an existing one changes.
  obj->Add("late", 1.0, 0);
  obj->Add("n", 9.0, 0);
  EXPECT_FALSE(obj->HasValue("late"));
  EXPECT_EQ(obj->FindValue("n")->val, 2.5);
  QZObjectBase::Free(obj, false);
  QZObjectBase::Free(other, false);
}

TEST_F(ScriptObjectTest, PrototypeValuesAreReadInPlaceAndCopiedOnWrite) {
  QZObjectBase* proto = NewStruct();
  QZObjectBase* obj = NewStruct();
  proto->Add("speed", 5.0, 7);
  obj->m_pPrototype = proto;
  int id = VarId("speed");
  RValue* protoCell = proto->FindValue("speed");
  // A plain read finds the prototype's own cell, not a copy.
  EXPECT_EQ(obj->InternalGetQZVarRef(id), protoCell);

  // The write form makes the object its own cell holding the prototype's value and flags, so a
  // write leaves the prototype at 5 and later reads find the object's cell.
  RValue* own = obj->InternalGetQZVarRefL(id);
  ASSERT_NE(own, protoCell);
  EXPECT_EQ(own->val, 5.0);
  EXPECT_EQ(own->flags, 7u);
  own->val = 8.0;
  EXPECT_EQ(protoCell->val, 5.0);
  EXPECT_EQ(obj->InternalGetQZVarRef(id), own);
  QZObjectBase::Free(obj, false);
  QZObjectBase::Free(proto, false);
}

int g_getterCalls = 0;
QZObjectBase* g_getterSelf = nullptr;
int64_t g_getterIndex = 0;
// Records self and the index passed as the first argument, or -1 when none comes, and always
// answers 42 as a real.
RValue& CountingGetter(QZObjectBase* self, QZObjectBase*, RValue& result, int argc, RValue** args) {
  ++g_getterCalls;
  g_getterSelf = self;
  g_getterIndex = argc > 0 ? args[0]->v64 : -1;
  result.val = 42.0;
  result.kind = VALUE_REAL;
  return result;
}

TEST_F(ScriptObjectTest, PropertyObjectsAreReadThroughTheirGetter) {
  QZObjectBase* obj = NewStruct();
  g_getterCalls = 0;
  // The stored cell holds a property object rather than a value; reading the name calls the getter
  // with the owner as self and ARRAY_INDEX_NO_INDEX as the index.
  obj->SetProperty("answer", false, CountingGetter, nullptr, 0);
  RValue* cell = obj->FindValue("answer");
  ASSERT_EQ(RValue_Kind(cell), VALUE_OBJECT);
  EXPECT_EQ(cell->pObj->m_kind, OBJECT_KIND_PROPERTY);
  EXPECT_STREQ(cell->pObj->ClassName(), "Property");

  RValue* read = obj->InternalGetQZVarRef(VarId("answer"));
  EXPECT_EQ(RValue_Kind(read), VALUE_REAL);
  EXPECT_EQ(read->val, 42.0);
  EXPECT_EQ(g_getterCalls, 1);
  EXPECT_EQ(g_getterSelf, obj);
  EXPECT_EQ(g_getterIndex, static_cast<int64_t>(ARRAY_INDEX_NO_INDEX));

  // A static property (no owner) runs with the reader as self; no getter is an error.
  QZObjectBase* reader = NewStruct();
  RValue property = Undefined();
  // A property made with no owner uses whatever self the reader passes, and the index, 3 here,
  // reaches the getter unchanged.
  RValue_AssignProperty(&property, nullptr, CountingGetter, nullptr);
  RValue out = Undefined();
  GET_RValue_Property(&out, &property, reader, 3);
  EXPECT_EQ(g_getterSelf, reader);
  EXPECT_EQ(g_getterIndex, 3);
  {
    ErrorCapture errors;
    // With no owner and no reader the getter is not called and an error is raised; setting fails
    // because no setter was given.
    GET_RValue_Property(&out, &property, nullptr, 0);
    EXPECT_EQ(errors.Message(), "Dynamically bound property called with NULL self");
    RValue v = Undefined();
    v.val = 1.0;
    v.kind = VALUE_REAL;
    SET_RValue_Property(&property, &v, reader, 0);
    EXPECT_EQ(errors.Message(), "Unable to set property");
  }
  QZObjectBase::Free(obj, false);
  QZObjectBase::Free(reader, false);
}

// Variables are listed in the order of a variable map that saw the same inserts and removals,
// whether the object holds them itself (two or fewer) or has moved them into a map: random
// histories over 32 ids, four to each home bucket of an 8-bucket map (so shared homes and the
// wrap from the last bucket to the first occur), checked after every step against a reference map.
TEST_F(ScriptObjectTest, VariablesAreListedInTheOrderOfAMapWithTheSameHistory) {
  std::vector<int> ids;
  for (int id = 100000; ids.size() < 24; ++id) ids.push_back(id);
  for (int id = 0; id < 8; ++id) ids.push_back(id);
  // A linear congruential step; dropping the low 8 bits avoids their short cycles, and the fixed
  // seed makes every run take the same histories.
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  for (int history = 0; history < 400; ++history) {
    QZObjectBase* obj = NewStruct();
    CVarMap reference;
    // Each history has 1 to 9 steps.
    const int steps = 1 + static_cast<int>(next(9));
    for (int step = 0; step < steps; ++step) {
      const int id = ids[next(static_cast<uint32_t>(ids.size()))];
      RValue* cell = obj->OwnCell(id);
      // A present variable is removed one time in three and otherwise left alone; RemoveVar hands
      // back the cell, which the test then frees itself.
      if (cell != nullptr && next(3) == 0) {
        EXPECT_EQ(obj->RemoveVar(id), cell);
        reference.Remove(id);
        FreeRValue(cell, nullptr);
      } else if (cell == nullptr) {
        RValue* made = obj->InternalGetQZVar(id);
        reference.Insert(id, made);
        EXPECT_EQ(obj->OwnCell(id), made);
      }
      std::vector<int> listed, expected;
      obj->ForEachVar([&](int k, RValue* v) {
        listed.push_back(k);
        EXPECT_EQ(*reference.Find(k), v);
      });
      // The expected order is the reference map's bucket order, where a hash of 0 marks an empty
      // bucket.
      for (int32_t b = 0; b < reference.m_numBuckets; ++b)
        if (reference.m_pBuckets[b].hash != 0) expected.push_back(reference.m_pBuckets[b].k);
      ASSERT_EQ(listed, expected) << "history " << history << " step " << step;
      EXPECT_EQ(obj->VarCount(), reference.m_numUsed);
      // -1 marks the slots no variable holds, in either form: it names no variable.
      EXPECT_EQ(obj->OwnCell(-1), nullptr);
    }
    QZObjectBase::Free(obj, false);
  }
}

// Freeing clears the object's slot in g_slotObjects, sets its slot to -1, drops its variables and
// map, and puts it at the head of the free list for its kind.
TEST_F(ScriptObjectTest, ReleasedStructsGiveBackTheirSlotAndAreReused) {
  QZObjectBase* obj = NewStruct();
  obj->Add("s", "held", 0);
  int usedBefore = g_slotObjects.m_numUsed;
  ASSERT_GE(obj->m_slot, 0);
  EXPECT_EQ(g_slotObjects.m_pItems[obj->m_slot], obj);
  int slot = obj->m_slot;

  QZObjectBase::Free(obj, false);
  EXPECT_EQ(g_slotObjects.m_numUsed, usedBefore - 1);
  EXPECT_EQ(g_slotObjects.m_pItems[slot], nullptr);
  EXPECT_EQ(obj->m_slot, -1);
  EXPECT_EQ(obj->VarCount(), 0);
  EXPECT_EQ(obj->VarMap(), nullptr);
  EXPECT_EQ(QZObjectBase::ms_pFreeList[OBJECT_KIND_STRUCT], obj);

  // The next allocation of the same kind takes that object back, with the new slot count and
  // variable kind and with no prototype or class name left over.
  QZObjectBase* again = QZObjectBase::Alloc(4, VALUE_UNDEFINED, OBJECT_KIND_STRUCT, false);
  EXPECT_EQ(again, obj);
  EXPECT_EQ(again->m_numSlots, 4u);
  EXPECT_EQ(again->NewVarKind(), VALUE_UNDEFINED);
  EXPECT_EQ(again->m_pPrototype, nullptr);
  EXPECT_EQ(again->ClassName(), nullptr);
  EXPECT_GE(again->m_slot, 0);
  QZObjectBase::Free(again, false);

  // keepMap leaves an emptied 8-bucket map for the next use (three variables need a map).
  QZObjectBase* frame = NewStruct();
  for (const char* name : {"a", "b", "c"}) frame->Add(name, 1.0, 0);
  QZObjectBase::Free(frame, true);
  ASSERT_NE(frame->VarMap(), nullptr);
  EXPECT_EQ(frame->VarCount(), 0);
  EXPECT_EQ(frame->VarMap()->m_numBuckets, 8);
  EXPECT_EQ(QZObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false), frame);
  QZObjectBase::Free(frame, false);
}

int g_disposeCalls = 0;
CInstance* g_disposeSelf = nullptr;
// Records the self the dispose function was called with, so the test can check it was the struct
// being freed.
void DisposeHandler(RValue&, CInstance* self, CInstance*, int, RValue*) {
  ++g_disposeCalls;
  g_disposeSelf = self;
}

TEST_F(ScriptObjectTest, ReleasingAStructCallsItsDisposeOnce) {
  QZObjectBase* obj = NewStruct();
  obj->Add("dispose", static_cast<QZObjectBase*>(JS_SetupFunction(DisposeHandler, 0, false)), 7);
  g_disposeCalls = 0;
  // Freeing finds the callable "dispose" variable and calls it once with the struct as self.
  QZObjectBase::Free(obj, false);
  EXPECT_EQ(g_disposeCalls, 1);
  EXPECT_EQ(reinterpret_cast<QZObjectBase*>(g_disposeSelf), obj);

  // A "dispose" that is not callable is skipped.
  QZObjectBase* plain = NewStruct();
  plain->Add("dispose", 1.0, 7);
  QZObjectBase::Free(plain, false);
  EXPECT_EQ(g_disposeCalls, 1);
}

TEST_F(ScriptObjectTest, CollectorThreadReleaseDefersStringsAndArrays) {
  QZObjectBase* obj = NewStruct();
  RValue s = Undefined();
  QZCreateString(&s, "kept elsewhere");
  obj->Add("s", s, 0);
  obj->Add("n", 1.0, 0);
  RValue a = Undefined();
  CreateArray(&a, 2, 1.0, 2.0);
  obj->Add("a", a, 0);
  RefDynamicArrayOfRValue* array = a.pRefArray;
  EXPECT_EQ(array->m_refCount, 2);

  GCContext context;
  // The struct's slot is given up before ThreadFree, which is handed a context to collect what it
  // must not release itself.
  obj->PreFree();
  GC_ReleaseSlot(obj);
  // The string and array references go into the context's decrement list, the number's cell into
  // its cell list and the struct into its object stack; no count changes yet.
  QZObjectBase::ThreadFree(obj, false, &context);
  // Nothing main-thread-owned changed: the counts drop only when the main thread applies the list.
  EXPECT_EQ(context.m_numDecRefs, 2);
  EXPECT_EQ(context.m_pDecRefFlags[0], 1);
  EXPECT_EQ(s.pRefString->m_refCount.load(), 2);
  EXPECT_EQ(array->m_refCount, 2);
  EXPECT_EQ(context.m_cells.m_count, 1);  // the number's cell
  ASSERT_EQ(context.m_objects[OBJECT_KIND_STRUCT].m_count, 1);
  EXPECT_EQ(context.m_objects[OBJECT_KIND_STRUCT].Peek(0), obj);
  // Clearing the stacked object stops it from being reused, since the test deletes it below after
  // applying the decrements on this thread.
  context.m_objects[OBJECT_KIND_STRUCT].m_count = 0;
  for (int i = 0; i < context.m_numDecRefs; ++i) FREE_RValue(context.m_pDecRefs[i]);
  EXPECT_EQ(s.pRefString->m_refCount.load(), 1);
  EXPECT_EQ(array->m_refCount, 1);
  FREE_RValue(&s);
  FREE_RValue(&a);
  delete obj;
}

// While string counts are shared with the collector thread, the thread drops a dead struct's
// strings itself; the struct, with its map kept, comes back empty when the main thread reuses it.
TEST_F(ScriptObjectTest, StructReleasedOnTheCollectorThreadIsReusedEmpty) {
  QZObjectBase* obj = NewStruct();
  RValue shared = Undefined();
  QZCreateString(&shared, "held elsewhere too");
  obj->Add("n", 1.0, 0);
  obj->Add("only", "held here only", 0);
  obj->Add("shared", shared, 0);
  EXPECT_EQ(shared.pRefString->m_refCount.load(), 2);

  GCContext context;
  obj->PreFree();
  GC_ReleaseSlot(obj);
  RefString_BeginSharing();
  // With sharing on and keepMap set, the thread drops string counts directly, so the shared string
  // falls from 2 to 1 and nothing is queued for decrement.
  QZObjectBase::ThreadFree(obj, true, &context);
  RefString_EndSharing();
  EXPECT_EQ(shared.pRefString->m_refCount.load(), 1);
  EXPECT_EQ(context.m_numDecRefs, 0);
  EXPECT_EQ(context.m_cells.m_count, 3);
  ASSERT_EQ(context.m_objects[OBJECT_KIND_STRUCT].m_count, 1);

  // Reused through the recycled stack (the main free list set aside so that it is the one used).
  QZObjectBase* listed = QZObjectBase::ms_pFreeList[OBJECT_KIND_STRUCT];
  QZObjectBase::ms_pFreeList[OBJECT_KIND_STRUCT] = nullptr;
  QZObjectBase::ms_recycled[OBJECT_KIND_STRUCT].TakeAll(context.m_objects[OBJECT_KIND_STRUCT]);
  SpliceRValueFreeList(&context);
  QZObjectBase* again = QZObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
  QZObjectBase::ms_pFreeList[OBJECT_KIND_STRUCT] = listed;
  ASSERT_EQ(again, obj);
  ASSERT_NE(again->VarMap(), nullptr);
  EXPECT_EQ(again->VarCount(), 0);
  for (const char* name : {"n", "only", "shared"}) EXPECT_FALSE(again->HasValue(name)) << name;
  again->Add("n", 2.0, 0);
  EXPECT_EQ(again->FindValue("n")->val, 2.0);

  QZObjectBase::Free(again, false);
  FREE_RValue(&shared);
}

TEST_F(ScriptObjectTest, WeakReferencesAreClearedWhenTheTargetIsReleased) {
  QZObjectBase* target = NewStruct();
  CWeakRef* first = new CWeakRef();
  CWeakRef* second = new CWeakRef();
  EXPECT_STREQ(first->ClassName(), "WeakRef");
  for (CWeakRef* w : {first, second}) {
    // Each weak reference both points at the target and is listed on it; both steps are needed for
    // the count of 2.
    w->SetReference(target);
    target->AddWeakReference(w);
  }
  EXPECT_EQ(target->WeakRefCount(), 2u);

  int ref = VarId("ref");
  RValue* read = first->InternalGetQZVarRef(ref);
  ASSERT_EQ(RValue_Kind(read), VALUE_OBJECT);
  EXPECT_EQ(read->pObj, target);

  // Freeing the target clears both weak references and empties its list, so reading "ref" then
  // gives undefined.
  QZObjectBase::Free(target, false);
  EXPECT_EQ(first->m_pTarget, nullptr);
  EXPECT_EQ(second->m_pTarget, nullptr);
  EXPECT_EQ(target->WeakRefCount(), 0u);
  EXPECT_EQ(RValue_Kind(first->InternalGetQZVarRef(ref)), VALUE_UNDEFINED);

  {
    ErrorCapture errors;
    RValue out = Undefined();
    RValue index = Undefined();
    index.v64 = 2;
    index.kind = VALUE_INT64;
    RValue* args[1] = {&index};
    // Reading the reference with an index is refused because the value is not an array.
    WeakRef_prop_GetRef(first, first, out, 1, args);
    EXPECT_EQ(errors.Message(), "trying to index a property which is not an array");
  }

  // A weak reference released before its target leaves the target's list.
  QZObjectBase* other = NewStruct();
  second->SetReference(other);
  other->AddWeakReference(second);
  // Freeing the weak reference takes it off the list of the object it points at.
  QZObjectBase::Free(second, false);
  EXPECT_EQ(other->WeakRefCount(), 0u);
  QZObjectBase::Free(first, false);
  QZObjectBase::Free(other, false);
}

TEST_F(ScriptObjectTest, WeakReferencesBelongToTheObjectNotItsAddress) {
  // The lists live outside the objects, by address: a struct reused at the address of a released
  // target starts with none, and can be the target of new ones.
  QZObjectBase* target = NewStruct();
  CWeakRef* weak = new CWeakRef();
  weak->SetReference(target);
  target->AddWeakReference(weak);
  QZObjectBase::Free(target, false);
  QZObjectBase* again = NewStruct();
  ASSERT_EQ(again, target);
  EXPECT_EQ(again->WeakRefCount(), 0u);
  EXPECT_EQ(weak->m_pTarget, nullptr);
  weak->SetReference(again);
  again->AddWeakReference(weak);
  EXPECT_EQ(again->WeakRefCount(), 1u);
  // The weak reference is detached and pointed at null by hand before it is freed.
  again->DetachWeakReference(weak);
  EXPECT_EQ(again->WeakRefCount(), 0u);
  weak->SetReference(nullptr);
  QZObjectBase::Free(weak, false);
  QZObjectBase::Free(again, false);
}

TEST_F(ScriptObjectTest, ClassNamesAndHooksReadBackAsSet) {
  QZObjectBase* obj = NewStruct();
  // A new struct starts with the name "Object" and the three default property hooks.
  EXPECT_STREQ(obj->ClassName(), "Object");
  EXPECT_EQ(obj->GetOwnPropertyHook(), JS_DefaultGetOwnProperty);
  EXPECT_EQ(obj->DeletePropertyHook(), JS_DeleteProperty);
  EXPECT_EQ(obj->DefineOwnPropertyHook(), JS_DefineOwnProperty_Internal);

  // Names are kept by address: equal texts at two addresses stay two names.
  static const char first[] = "Point";
  static const char second[] = "Point";
  obj->SetClassName(first);
  EXPECT_EQ(obj->ClassName(), first);
  obj->SetClassName(second);
  EXPECT_EQ(obj->ClassName(), second);
  obj->SetClassName(nullptr);
  EXPECT_EQ(obj->ClassName(), nullptr);
  std::vector<std::string> names;
  // Three thousand distinct names each read back as the exact pointer given, and re-setting an
  // earlier one returns that pointer again.
  for (int i = 0; i < 3000; ++i) names.push_back("Class" + std::to_string(i));
  for (const std::string& name : names) {
    obj->SetClassName(name.c_str());
    ASSERT_EQ(obj->ClassName(), name.c_str());
  }
  obj->SetClassName(names[7].c_str());
  EXPECT_EQ(obj->ClassName(), names[7].c_str());

  // Each hook changes alone.
  obj->SetGetOwnPropertyHook(JS_Argument_Get);
  EXPECT_EQ(obj->GetOwnPropertyHook(), JS_Argument_Get);
  EXPECT_EQ(obj->DeletePropertyHook(), JS_DeleteProperty);
  EXPECT_EQ(obj->DefineOwnPropertyHook(), JS_DefineOwnProperty_Internal);
  obj->SetDeletePropertyHook(nullptr);
  obj->SetDefineOwnPropertyHook(nullptr);
  EXPECT_EQ(obj->GetOwnPropertyHook(), JS_Argument_Get);
  EXPECT_EQ(obj->DeletePropertyHook(), nullptr);
  EXPECT_EQ(obj->DefineOwnPropertyHook(), nullptr);
  // The defaults restore the get and delete hooks that the test then checks.
  obj->SetDefaultPropertyHooks();
  EXPECT_EQ(obj->GetOwnPropertyHook(), JS_DefaultGetOwnProperty);
  EXPECT_EQ(obj->DeletePropertyHook(), JS_DeleteProperty);
  QZObjectBase::Free(obj, false);
}

TEST_F(ScriptObjectTest, MarkingMarksOnceAndQueuesWhatTheObjectReaches) {
  QZObjectBase* obj = NewStruct();
  QZObjectBase* child = NewStruct();
  QZObjectBase* proto = NewStruct();
  obj->Add("child", child, 0);
  obj->m_pPrototype = proto;
  // Raising the counter makes the object unmarked for this round, so the first Mark4GC marks it
  // and returns true and the second returns false.
  ++QZObjectBase::ms_currentCounter;
  g_numGCRefs = 0;
  // One bit per slot: slot 37, say, is bit 5 of word 1.
  std::vector<unsigned> bitmap(g_slotObjects.m_capacity / 32 + 1, 0u);
  EXPECT_TRUE(obj->Mark4GC(bitmap.data(), g_slotObjects.m_capacity));
  EXPECT_FALSE(obj->Mark4GC(bitmap.data(), g_slotObjects.m_capacity));
  EXPECT_NE(bitmap[obj->m_slot / 32] & (1u << (obj->m_slot % 32)), 0u);
  // Marking queues the prototype first, then the child held in a variable, and flags each as
  // queued.
  ASSERT_EQ(g_numGCRefs, 2);
  EXPECT_EQ(g_pGCRefs[0].m_pObj, proto);
  EXPECT_EQ(g_pGCRefs[1].m_pObj, child);
  EXPECT_NE(child->m_flags & QZOBJECT_FLAG_GCQUEUED, 0u);
  // Clearing the queued flags and the count keeps this round from affecting later tests.
  for (int i = 0; i < g_numGCRefs; ++i) g_pGCRefs[i].m_pObj->m_flags &= ~QZOBJECT_FLAG_GCQUEUED;
  g_numGCRefs = 0;
  QZObjectBase::Free(obj, false);
  QZObjectBase::Free(child, false);
  QZObjectBase::Free(proto, false);
}

TEST_F(ScriptObjectTest, StoringAYoungObjectIntoAnOlderOneMakesItARoot) {
  QZObjectBase* old = NewStruct();
  QZObjectBase* young = NewStruct();
  old->m_gen = 3;
  young->m_gen = 0;
  // Storing a generation-0 object into a generation-3 one records the young object as a root of
  // generation 0 and the old one as a root of generations 1 and 2 only.
  old->Add("young", young, 0);
  EXPECT_TRUE(g_GCGens[0].IsRoot(young));
  EXPECT_TRUE(g_GCGens[1].IsRoot(old));
  EXPECT_TRUE(g_GCGens[2].IsRoot(old));
  EXPECT_FALSE(g_GCGens[3].IsRoot(old));
  RemoveGCRoot(young);
  RemoveGCRoot(old);
  EXPECT_FALSE(g_GCGens[0].IsRoot(young));
  EXPECT_FALSE(g_GCGens[1].IsRoot(old));
  QZObjectBase::Free(old, false);
  QZObjectBase::Free(young, false);
}

TEST_F(ScriptObjectTest, SharedPrototypeToStringListsTheChain) {
  SharedPrototype shared;
  QZObjectBase* obj = NewStruct();
  // The first construction makes the prototype object into shared.object, sets it as the object's
  // prototype, and names the object "Thing".
  JS_SharedPrototypeObjectConstructor(obj, &shared, "Thing", "[[Thing]]", nullptr, 0);
  QZObjectBase* proto = shared.object;
  ASSERT_NE(proto, nullptr);
  EXPECT_EQ(obj->m_pPrototype, proto);
  EXPECT_STREQ(obj->ClassName(), "Thing");
  obj->Add("a", 1.0, 7);
  RValue result = Undefined();
  F_Shared_prototype_toString(result, reinterpret_cast<CInstance*>(obj), nullptr, 0, nullptr);
  std::string text = RValue_GetText(&result);
  // The text lists the object's own variables and then the prototype's toString, between braces.
  EXPECT_EQ(text.rfind("{ a : 1, toString : ", 0), 0u) << text;
  EXPECT_EQ(text.substr(text.size() - 2), " }");
  FREE_RValue(&result);
}

// The object a shared prototype's "level" setter was last called for.
QZObjectBase* g_levelSetFor = nullptr;
RValue& SetLevel(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue**) {
  g_levelSetFor = self;
  return r;
}
RValue& GetLevel(QZObjectBase*, QZObjectBase*, RValue& r, int, RValue**) { return r; }

// A shared prototype keys its properties by variable id: once the name tables are emptied, the
// next object of the class gets a prototype made anew, where assignment by name reaches the
// setter, however the new tables number the names; objects made before keep theirs.
TEST_F(ScriptObjectTest, SharedPrototypeIsMadeAnewAfterTheNameTablesAreEmptied) {
  PropListEntry props[] = {{"level", GetLevel, SetLevel}};
  SharedPrototype shared;
  // Looks up "level" by name on the object, assigns undefined through it, and reports whether the
  // setter ran for that object.
  auto assign = [](QZObjectBase* obj) {
    g_levelSetFor = nullptr;
    RValue v = Undefined();
    Variable_SetValue_Direct(obj, Code_Variable_Find_Slot_From_Name(obj, "level"), ARRAY_INDEX_NO_INDEX, &v);
    return g_levelSetFor == obj;
  };
  QZObjectBase* before = NewStruct();
  JS_SharedPrototypeObjectConstructor(before, &shared, "Thing", "[[Thing]]", props, 1);
  QZObjectBase* first = shared.object;
  QZObjectBase* again = NewStruct();
  JS_SharedPrototypeObjectConstructor(again, &shared, "Thing", "[[Thing]]", props, 1);
  // A second object of the class shares the first prototype.
  EXPECT_EQ(again->m_pPrototype, first);
  EXPECT_TRUE(assign(again));

  // Emptying the name tables and taking two names first gives "level" a different id from before.
  Code_Variable_Init(0, 0, 0);
  VarId("taken");
  VarId("first");  // "level" is numbered differently now
  QZObjectBase* after = NewStruct();
  JS_SharedPrototypeObjectConstructor(after, &shared, "Thing", "[[Thing]]", props, 1);
  // The next construction makes a fresh prototype, while the object made first keeps the old one.
  EXPECT_NE(shared.object, first);
  EXPECT_EQ(after->m_pPrototype, shared.object);
  EXPECT_EQ(before->m_pPrototype, first);
  EXPECT_TRUE(assign(after));
  for (QZObjectBase* obj : {before, again, after}) QZObjectBase::Free(obj, false);
}

}  // namespace
