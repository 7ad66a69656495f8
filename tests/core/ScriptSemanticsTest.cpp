// Script-object semantics: property definition, deletion and assignment rules, accessors,
// arguments objects, the internal "@@" built-ins, type tests, methods, constructors with statics
// and weak references.
#include <cstring>

#include "core/BuiltinTestUtil.h"
#include "core/CompiledCode.h"
#include "core/Function_JavaScript.h"
#include "core/Function_Type.h"
#include "core/GarbageCollector.h"
#include "core/ObjectProperties.h"
#include "core/QZKQLException.h"
#include "core/ScriptCall.h"
#include "core/UTF8.h"
#include "core/ValueConversion.h"
#include "run/Script.h"

namespace {

using ScriptSemantics = BuiltinTest;

// The message of the runtime error a statement raises ("" when none).
#define RAISED_MESSAGE_OF(stmt) RaisedBy([&] { stmt; })
// Runs the statement and catches only QZKQLException, returning the library's last error message
// at that point; anything else thrown passes through, and a clean run yields the empty string.
template <typename F>
std::string RaisedBy(F f) {
  try {
    f();
  } catch (const QZKQLException&) {
    return Error_LastMessage();
  }
  return "";
}

// An undefined value: what callers hand a call as its output value. Calls that write an output
// (constructors, JS_DeleteProperty, CreateArgumentsObject) release what it held first, so an
// uninitialised output would release stack garbage.
RValue UndefinedCell() {
  RValue v;
  v.v64 = 0;
  v.flags = 0;
  v.kind = VALUE_UNDEFINED;
  return v;
}

// Builds a fresh object by running the standard built-in object constructor with no self, no other
// and no arguments into an undefined cell, then hands back the object pointer it wrote there.
QZObjectBase* NewStruct() {
  RValue v = UndefinedCell();
  JS_StandardBuiltInObjectConstructor(v, nullptr, nullptr, 0, nullptr);
  return v.pObj;
}

// Wraps a raw object pointer as an object value with zero flags; the tests copy it with
// COPY_RValue into a QZRValue before passing it to a call.
RValue ObjectValue(QZObjectBase* o) {
  RValue v;
  v.pObj = o;
  v.flags = 0;
  v.kind = VALUE_OBJECT;
  return v;
}

// The flags become the property attributes once the cell is defined on an object: the tests use 0
// for a fixed property and 7 for a fully loose one.
RValue RealCell(double d, uint32_t flags) {
  RValue v;
  v.val = d;
  v.flags = flags;
  v.kind = VALUE_REAL;
  return v;
}

// Serves as a native getter that yields 7 and, elsewhere, as an ordinary function whose declared
// length the test chooses.
void GetSeven(RValue& result, CInstance*, CInstance*, int, RValue*) { result = RealCell(7, 0); }
// Holds the single argument SetRecord last received, or -1 when it was called with any other
// argument count.
double g_setterGot = 0;
void SetRecord(RValue&, CInstance*, CInstance*, int argc, RValue* args) { g_setterGot = argc == 1 ? args[0].val : -1; }

// Both properties are defined while the object is still extensible; only then is the flag cleared,
// so every later define runs under the non-extensible rules.
TEST_F(ScriptSemantics, DefinitionRulesOnANonExtensibleObject) {
  QZObjectBase* o = NewStruct();
  RValue fixed = RealCell(1, 0);  // neither configurable nor writable
  EXPECT_EQ(1, JS_DefineOwnProperty_Internal(o, "k", &fixed, false));
  RValue undefinedCell = RealCell(0, 7);
  undefinedCell.kind = VALUE_UNDEFINED;
  EXPECT_EQ(1, JS_DefineOwnProperty_Internal(o, "u", &undefinedCell, false));
  o->m_flags &= ~QZOBJECT_FLAG_EXTENSIBLE;

  RValue fresh = RealCell(2, 7);
  EXPECT_EQ(0, JS_DefineOwnProperty_Internal(o, "new", &fresh, false));
  EXPECT_EQ(2, JS_DefineOwnProperty_Internal(o, "new", &fresh, true));
  // The existing "u" holds an undefined value, so it is treated like a new name and refused just
  // as "new" was.
  EXPECT_EQ(0, JS_DefineOwnProperty_Internal(o, "u", &fresh, false));  // undefined counts as absent
  RValue same = RealCell(1, 0);
  // Redefining the fixed property with the same value and flags is accepted, but a different value
  // (5) or different flags (7) is refused, and the stored value stays 1.
  EXPECT_EQ(1, JS_DefineOwnProperty_Internal(o, "k", &same, false));
  RValue other = RealCell(5, 0);
  EXPECT_EQ(0, JS_DefineOwnProperty_Internal(o, "k", &other, false));
  EXPECT_EQ(0, JS_DefineOwnProperty_Internal(o, "k", &fresh, false));  // configurable is refused
  // Not writable, so a put is refused as well.
  EXPECT_FALSE(JS_CanPut(o, "k"));
  EXPECT_EQ(1.0, o->FindValue("k")->val);
}

TEST_F(ScriptSemantics, DeleteRules) {
  QZObjectBase* o = NewStruct();
  RValue keep = RealCell(1, 0);
  RValue loose = RealCell(2, 7);
  JS_DefineOwnProperty_Internal(o, "keep", &keep, false);
  JS_DefineOwnProperty_Internal(o, "loose", &loose, false);
  RValue out = UndefinedCell();
  // Deleting a flags-7 property reports success as 1 in the output cell.
  JS_DeleteProperty(o, &out, "loose", false);
  EXPECT_EQ(1.0, out.val);
  // A deleted name may stay in the map, but only as an unset value.
  EXPECT_FALSE(o->HasValue("loose") && RValue_Kind(o->FindValue("loose")) != VALUE_UNSET);
  // A non-configurable property is kept; outside strict mode the refusal is a false bool rather
  // than an error.
  JS_DeleteProperty(o, &out, "keep", false);
  EXPECT_EQ(static_cast<uint32_t>(VALUE_BOOL), out.kind);
  EXPECT_EQ(0.0, out.val);
  EXPECT_EQ("Trying to delete a non-configurable variable in a strict mode script.",
            RAISED_MESSAGE_OF(JS_DeleteProperty(o, &out, "keep", true)));

  QZRValue a(1.0), b(2.0), c(3.0);
  RValue args[] = {a, b, c};
  RValue arguments = UndefinedCell();
  // Three indexed elements: deleting "2" succeeds and leaves it reading as undefined, while
  // deleting the absent "7" reports 0.
  CreateArgumentsObject(&arguments, nullptr, 3, args, true);
  QZObjectBase* ao = arguments.pObj;
  JS_DeleteProperty(ao, &out, "2", false);
  EXPECT_EQ(1.0, out.val);
  RValue element = UndefinedCell();
  JS_GetProperty(ao, &element, "2");
  EXPECT_EQ(static_cast<uint32_t>(VALUE_UNDEFINED), element.kind);
  JS_DeleteProperty(ao, &out, "7", false);
  EXPECT_EQ(0.0, out.val);
}

// The function declares three parameters but receives one, so the arguments object holds elements
// 0 to 2, with 1 and 2 padded as undefined, plus a callee entry.
TEST_F(ScriptSemantics, ArgumentsObjectsPadToTheFunctionLength) {
  CScriptRef* fn = JS_SetupFunction(GetSeven, 3, false);
  QZRValue one(9.0);
  RValue args[] = {one};
  RValue arguments = UndefinedCell();
  CreateArgumentsObject(&arguments, fn, 1, args, false);
  QZObjectBase* ao = arguments.pObj;
  EXPECT_STREQ("Arguments", ao->ClassName());
  RValue v = UndefinedCell();
  F_JS_Object_Get(ao, &v, "0");
  EXPECT_EQ(9.0, v.val);
  F_JS_Object_Get(ao, &v, "2");
  EXPECT_EQ(static_cast<uint32_t>(VALUE_UNDEFINED), v.kind);  // a padded element
  F_JS_Object_Get(ao, &v, "5");
  EXPECT_EQ(static_cast<uint32_t>(VALUE_UNSET), v.kind);  // past the store: the map has nothing
  F_JS_Object_Get(ao, &v, "callee");
  EXPECT_EQ(static_cast<QZObjectBase*>(fn), v.pObj);
  QZRValue put(4.0);
  // A put on an indexed name replaces the stored element, and a later get sees 4.
  JS_Object_Put(ao, &put, "1", false);
  F_JS_Object_Get(ao, &v, "1");
  EXPECT_EQ(4.0, v.val);
}

// The accessor is built by @@NewProperty@@ from a setter and a getter in that order; a get runs
// GetSeven and a put passes the value on to SetRecord.
TEST_F(ScriptSemantics, AccessorsRunTheirGetterAndSetter) {
  QZObjectBase* o = NewStruct();
  QZRValue setter = QZRValue();
  setter.pObj = JS_SetupFunction(SetRecord, 1, false);
  setter.kind = VALUE_OBJECT;
  QZRValue getter;
  getter.pObj = JS_SetupFunction(GetSeven, 0, false);
  getter.kind = VALUE_OBJECT;
  QZRValue both = Call("@@NewProperty@@", {setter, getter});
  // The attribute flags are set on the accessor cell itself before it is defined.
  both.flags = 7;
  JS_DefineOwnProperty_Internal(o, "p", &both, false);
  RValue v = UndefinedCell();
  F_JS_Object_Get(o, &v, "p");
  EXPECT_EQ(7.0, v.val);
  QZRValue five(5.0);
  JS_Object_Put(o, &five, "p", true);
  EXPECT_EQ(5.0, g_setterGot);

  // An accessor with neither function reads as undefined and refuses puts: silently when not
  // strict, and with the message "NoMessage" when strict.
  QZRValue getOnly = Call("@@NewProperty@@", {Kind(VALUE_UNDEFINED), Kind(VALUE_UNDEFINED)});
  getOnly.flags = 7;
  JS_DefineOwnProperty_Internal(o, "q", &getOnly, false);
  F_JS_Object_Get(o, &v, "q");
  EXPECT_EQ(static_cast<uint32_t>(VALUE_UNDEFINED), v.kind);
  EXPECT_FALSE(JS_CanPut(o, "q"));
  JS_Object_Put(o, &five, "q", false);  // refused quietly
  EXPECT_EQ("NoMessage", RAISED_MESSAGE_OF(JS_Object_Put(o, &five, "q", true)));
}

// The method is made with the last argument true; each case pairs a value with its expected
// @@typeof@@ text, including "object" for null and "[[unknown]]" for an array.
TEST_F(ScriptSemantics, TypeofAndInstanceofOperators) {
  QZRValue method;
  method.pObj = JS_SetupFunction(GetSeven, 0, true);
  method.kind = VALUE_OBJECT;
  struct Case {
    QZRValue value;
    const char* expected;
  };
  Case cases[] = {{Kind(VALUE_UNSET), "undefined"}, {Kind(VALUE_NULL), "object"}, {method, "function"},
                  {Arr({}), "[[unknown]]"},          {Real(1), "number"},          {Kind(VALUE_BOOL), "boolean"}};
  for (Case& c : cases) EXPECT_EQ(c.expected, Text(Call("@@typeof@@", {c.value}))) << c.expected;

  // instanceof looks for the function's prototype object (internal cell 0) on the chain.
  QZObjectBase* proto = NewStruct();
  // instanceof reads the function's prototype from internal cell 0, so writing the prototype
  // object there is what makes a later chain match possible.
  RValue* cell0 = method.pObj->InternalGetQZVar(0);
  *cell0 = ObjectValue(proto);
  QZObjectBase* obj = NewStruct();
  QZRValue objValue;
  COPY_RValue(&objValue, &static_cast<const RValue&>(ObjectValue(obj)));
  // The object's chain does not yet include proto, so the result is 0; linking m_pPrototype makes
  // it 1.
  EXPECT_EQ(0.0, Num("@@instanceof@@", {method, objValue}));
  obj->m_pPrototype = proto;
  EXPECT_EQ(1.0, Num("@@instanceof@@", {method, objValue}));
  EXPECT_EQ("Trying to look for instances of something which isn't an object",
            Raised("@@instanceof@@", {Real(1), objValue}));
  // An object-kind value that carries no object is not an error here and just yields 0.
  EXPECT_EQ(0.0, Num("@@instanceof@@", {Kind(VALUE_OBJECT), objValue}));
}

// is_matrix needs 16 numeric elements: 15 elements, or 16 with a string at index 15, both fail,
// while a VALUE_VEC44 value passes on its kind alone.
TEST_F(ScriptSemantics, TypeTests) {
  QZRValue i32;
  i32.kind = VALUE_INT32;
  QZRValue method;
  method.pObj = JS_SetupFunction(GetSeven, 0, false);
  method.kind = VALUE_OBJECT;
  QZRValue one(1.0);
  QZRValue sixteen = Arr({});
  for (int i = 0; i < 16; ++i) SET_RValue_Array(&sixteen, &one, nullptr, i);
  QZRValue fifteen = Arr({});
  for (int i = 0; i < 15; ++i) SET_RValue_Array(&fifteen, &one, nullptr, i);
  QZRValue mixed = Arr({});
  for (int i = 0; i < 15; ++i) SET_RValue_Array(&mixed, &one, nullptr, i);
  QZRValue s = Str("x");
  SET_RValue_Array(&mixed, &s, nullptr, 15);

  struct Case {
    const char* name;
    QZRValue value;
    double expected;
  };
  // is_real rejects int32 but is_numeric accepts both int32 and bool; is_undefined accepts
  // VALUE_UNDEFINED but not VALUE_UNSET; a function counts both as a struct and as a method.
  Case cases[] = {{"is_real", i32, 0},          {"is_numeric", i32, 1},     {"is_numeric", Kind(VALUE_BOOL), 1},
                  {"is_undefined", Kind(VALUE_UNSET), 0}, {"is_undefined", Kind(VALUE_UNDEFINED), 1},
                  {"is_matrix", sixteen, 1},    {"is_matrix", fifteen, 0},  {"is_matrix", mixed, 0},
                  {"is_matrix", Kind(VALUE_VEC44), 1},    {"is_struct", method, 1},
                  {"is_method", method, 1},     {"is_method", Real(3), 0},  {"is_nan", Str("abc"), 0},
                  {"is_infinity", Real(1.0 / 0.0), 1}};
  for (Case& c : cases) EXPECT_EQ(c.expected, Num(c.name, {c.value})) << c.name;
  EXPECT_FALSE(Code_Error_Occured);  // is_nan reads quietly

  EXPECT_EQ("method", Text(Call("typeof", {method})));
  EXPECT_EQ("typeof : argument is unset", Raised("typeof", {Kind(VALUE_UNSET)}));
  QZRValue anonymous;
  COPY_RValue(&anonymous, &static_cast<const RValue&>(ObjectValue(NewStruct())));
  // A class name of this generated form makes instanceof report the generic "struct".
  anonymous.pObj->SetClassName("___struct___12");
  EXPECT_EQ("struct", Text(Call("instanceof", {anonymous})));
  // Non-objects give undefined rather than a name or an error.
  EXPECT_EQ(static_cast<uint32_t>(VALUE_UNDEFINED), Call("instanceof", {Real(2)}).kind);
}

TEST_F(ScriptSemantics, LiteralsAndToString) {
  // @@NewKQLArray@@ keeps its arguments in order, so element 1 is the string "b".
  QZRValue array = Call("@@NewKQLArray@@", {Real(1), Str("b"), Real(3)});
  ASSERT_EQ(static_cast<uint32_t>(VALUE_ARRAY), array.kind);
  EXPECT_EQ(3, array.pRefArray->m_length);
  EXPECT_EQ("b", Text(array.pRefArray->m_pArray[1]));

  // @@NewObject@@ reads its arguments as name and value pairs and gives each property flags 7.
  QZRValue obj = Call("@@NewObject@@", {Str("a"), Real(1), Str("b"), Str("x")});
  ASSERT_EQ(static_cast<uint32_t>(VALUE_OBJECT), obj.kind);
  EXPECT_EQ(7u, obj.pObj->FindValue("a")->flags);

  // A plain struct prints through the shared struct prototype's toString; a struct that holds
  // itself prints the recursion warning for that entry.
  QZRValue plain;
  QZSetInstance(&plain);
  JS_GenericObjectConstructor(plain, nullptr, nullptr, 0, nullptr);
  // The struct now holds itself as "me", so printing it meets a cycle at that entry.
  plain.pObj->Add("me", plain, 7);
  // The returned text is a new allocation and is released with QZFree.
  char* text = QZKQL_string(plain);
  EXPECT_STREQ("{ me : \"Warning: recursive struct found\" }", text);
  QZFree(text);
}

// ---- Constructors, statics and methods -----------------------------------------------------

int g_staticInits = 0;
// Records the prototype PointCtor saw on its self, so the test can compare it with the static
// object.
QZObjectBase* g_staticSeen = nullptr;

// A compiled constructor: initialises its statics once (marker id 99999), then sets x.
QZRValue& PointCtor(CInstance* self, CInstance*, QZRValue& r, int argc, QZRValue** args) {
  // The static object is fetched for the script id, and its marker slot is read without being
  // created; a missing or unset marker means this is the first construction.
  QZObjectBase* stat = QZKQL_GetStaticObject(CALLABLE_SCRIPT_BASE);
  RValue* marker = stat->InternalReadQZVar(g_staticSlotIndex);
  if (marker == nullptr || RValue_Kind(marker) == VALUE_UNSET) {
    ++g_staticInits;
    stat->Add("made", 0.0, 7);
    *stat->InternalGetQZVar(g_staticSlotIndex) = RealCell(1, 0);
  }
  // Runs on every construction, so "made" counts how many objects were built.
  stat->FindValue("made")->val += 1;
  g_staticSeen = reinterpret_cast<QZObjectBase*>(self)->m_pPrototype;
  RValue x = argc > 0 ? *static_cast<RValue*>(args[0]) : RealCell(0, 0);
  // Not "x": another test in this program registers "x" as a built-in variable.
  reinterpret_cast<QZObjectBase*>(self)->Add("px", x, 7);
  // The result cell is handed back untouched; the work is done only on self.
  return r;
}

// A do-nothing compiled script that fills the three non-constructor slots of the table.
QZRValue& PlainScript(CInstance*, CInstance*, QZRValue& r, int, QZRValue**) { return r; }

// Installs a four-script table whose slot 0 is the Point constructor and whose slots 1 to 3 are
// plain scripts, and swaps in a fresh global object; TearDown restores the previous table, count
// and global.
class ScriptTable : public ScriptSemantics {
 protected:
  void SetUp() override {
    ScriptSemantics::SetUp();
    triples_[0] = {"kql_Script_Point", reinterpret_cast<PFUNC_EVENT>(reinterpret_cast<void (*)()>(PointCtor)), nullptr};
    for (int i = 1; i < 4; ++i)
      triples_[i] = {"kql_Script_plain", reinterpret_cast<PFUNC_EVENT>(reinterpret_cast<void (*)()>(PlainScript)), nullptr};
    for (int i = 0; i < 4; ++i) {
      scripts_[i].m_pName = i == 0 ? "Point" : "plain";
      scripts_[i].m_pCompiled = &triples_[i];
      scripts_[i].m_codeIndex = i;
      items_[i] = &scripts_[i];
      names_[i] = scripts_[i].m_pName;
    }
    scripts_[0].m_codeIndex = static_cast<int32_t>(0x80000000u);  // a constructor
    savedItems_ = Script_Main_items;
    savedNames_ = Script_Main_names;
    savedNumber_ = Script_Main_number;
    Script_Main_items = items_;
    Script_Main_names = names_;
    Script_Main_number = 4;
    savedGlobal_ = g_pGlobal;
    g_pGlobal = NewStruct();
  }
  void TearDown() override {
    // The compiled pointers refer to this fixture's own triples_ array.
    for (CScript& s : scripts_) s.m_pCompiled = nullptr;
    Script_Main_items = savedItems_;
    Script_Main_names = savedNames_;
    Script_Main_number = savedNumber_;
    g_pGlobal = savedGlobal_;
    CallBridge_ResetScriptTable();
    CallBridge_ResetStatics();
    ScriptSemantics::TearDown();
  }
  QZCodeTriple triples_[4];
  CScript scripts_[4];
  CScript* items_[4];
  const char* names_[4];
  CScript** savedItems_ = nullptr;
  const char** savedNames_ = nullptr;
  int savedNumber_ = 0;
  QZObjectBase* savedGlobal_ = nullptr;
};

// Two constructions go through the same constructor: statics are initialised once, both objects
// take the static object as their prototype, and each keeps its own px from the second call
// argument.
TEST_F(ScriptTable, ConstructedStructsShareStaticsMadeOnce) {
  g_staticInits = 0;
  QZRValue a = Call("@@NewKQLObject@@", {Real(100000), Real(3)});
  QZRValue b = Call("@@NewKQLObject@@", {Real(100000), Real(4)});
  ASSERT_EQ(static_cast<uint32_t>(VALUE_OBJECT), a.kind);
  EXPECT_EQ(1, g_staticInits);
  QZObjectBase* stat = QZKQL_GetStaticObject(CALLABLE_SCRIPT_BASE);
  EXPECT_EQ(stat, a.pObj->m_pPrototype);
  EXPECT_EQ(stat, b.pObj->m_pPrototype);
  EXPECT_EQ(stat, g_staticSeen);
  EXPECT_EQ(2.0, stat->FindValue("made")->val);
  EXPECT_EQ(3.0, a.pObj->FindValue("px")->val);
  EXPECT_EQ(4.0, b.pObj->FindValue("px")->val);
  EXPECT_EQ("Point", Text(Call("instanceof", {a})));
  // The constructor was published on the global object under the script's name.
  ASSERT_NE(nullptr, g_pGlobal->FindValue("Point"));
  // The published constructor entry carries flags 0.
  EXPECT_EQ(0u, g_pGlobal->FindValue("Point")->flags);
}

// The first copy fills the destination (self's prototype) from the source statics; once the
// destination's marker slot is set, a later call copies nothing, even after the source has
// changed.
TEST_F(ScriptTable, CopyStaticCopiesOnceIntoTheDestination) {
  QZObjectBase* source = QZKQL_GetStaticObject(CALLABLE_SCRIPT_BASE + 1);
  source->Add("s", 5.0, 7);
  QZObjectBase* self = NewStruct();
  QZObjectBase* dest = NewStruct();
  self->m_pPrototype = dest;
  QZRValue id1(100001.0);
  Call("@@CopyStatic@@", {&id1}, reinterpret_cast<CInstance*>(self));
  ASSERT_NE(nullptr, dest->FindValue("s"));
  EXPECT_EQ(5.0, dest->FindValue("s")->val);
  source->FindValue("s")->val = 6;
  *dest->InternalGetQZVar(g_staticSlotIndex) = RealCell(1, 0);
  QZRValue id2(1.0);
  Call("@@CopyStatic@@", {&id2}, reinterpret_cast<CInstance*>(self));
  EXPECT_EQ(5.0, dest->FindValue("s")->val);  // already initialised: nothing copied
  EXPECT_EQ(dest, self->m_pPrototype);
}

// method pairs a self with a function index; with an undefined self it is unbound, and it takes
// the shared method prototype.
TEST_F(ScriptTable, MethodsOfScriptsAndBuiltIns) {
  QZRValue m = Call("method", {Kind(VALUE_UNDEFINED), Real(100003)});
  ASSERT_EQ(static_cast<uint32_t>(VALUE_OBJECT), m.kind);
  EXPECT_EQ(100003.0, Num("method_get_index", {m}));
  EXPECT_EQ(static_cast<uint32_t>(VALUE_UNDEFINED), Call("method_get_self", {m}).kind);
  EXPECT_EQ(static_cast<QZObjectBase*>(g_pQZKQLMethodPrototype), m.pObj->m_pPrototype);

  QZObjectBase* target = NewStruct();
  QZRValue targetValue;
  COPY_RValue(&targetValue, &static_cast<const RValue&>(ObjectValue(target)));
  QZRValue bound = Call("method", {targetValue, Real(100000)});
  EXPECT_EQ(target, Call("method_get_self", {bound}).pObj);
  // Binding to the constructor script marks the method object with the constructor flag.
  EXPECT_NE(0u, bound.pObj->m_flags & QZOBJECT_FLAG_CONSTRUCTOR);

  int absIndex = -1;
  ASSERT_TRUE(Code_Function_Find("abs", &absIndex));
  // A built-in's index, as found by Code_Function_Find, is accepted and read back unchanged.
  QZRValue native = Call("method", {Kind(VALUE_UNDEFINED), Real(absIndex)});
  EXPECT_EQ(absIndex, Num("method_get_index", {native}));
  // A numeric self must name an existing instance; id 5 does not, so the call raises.
  EXPECT_EQ("Unable to find instance for id 5", Raised("method", {Real(5), Real(100000)}));
}

// While o still exists the reference reports alive as a true bool, and an array holding only weak
// references gives 1.
TEST_F(ScriptSemantics, WeakReferences) {
  QZObjectBase* o = NewStruct();
  QZRValue ov;
  COPY_RValue(&ov, &static_cast<const RValue&>(ObjectValue(o)));
  QZRValue w = Call("weak_ref_create", {ov});
  ASSERT_EQ(static_cast<uint32_t>(VALUE_OBJECT), w.kind);
  EXPECT_EQ("weakref", Text(Call("instanceof", {w})));
  QZRValue alive = Call("weak_ref_alive", {w});
  EXPECT_EQ(static_cast<uint32_t>(VALUE_BOOL), alive.kind);
  EXPECT_EQ(1.0, alive.val);
  EXPECT_EQ(1.0, Num("weak_ref_any_alive", {Arr({w})}));
  // An array holding anything besides weak references gives undefined instead of a number.
  EXPECT_EQ(static_cast<uint32_t>(VALUE_UNDEFINED), Call("weak_ref_any_alive", {Arr({w, Real(1)})}).kind);
  EXPECT_EQ("invalid argument passed to weak_ref_create", Raised("weak_ref_create", {Real(1)}));
  EXPECT_EQ("first argument to weak_ref_any_alive is not an array", Raised("weak_ref_any_alive", {Real(1)}));
}

}  // namespace
