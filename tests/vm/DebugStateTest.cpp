// The debugger link's writers: value encodings, data-structure views and changes, the runtime state
// of a paused game, the game structure's sections, watches and breakpoint conditions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "VMFixture.h"
#include "core/Error.h"
#include "core/GarbageCollector.h"
#include "core/ScriptObject.h"
#include "data/Buffer.h"
#include "data/DS_Grid.h"
#include "data/DS_Helpers.h"
#include "data/DS_List.h"
#include "data/DS_Queue.h"
#include "data/DS_Stack.h"
#include "data/DS_Tables.h"
#include "vm/DebugExpression.h"
#include "vm/DebugState.h"
#include "vm/VMDebug.h"

using namespace bytecode;

namespace {

// Reads a reply body back in the link's little-endian primitives.
class Wire {
 public:
  explicit Wire(const Buffer_Standard& b) : bytes_(b.m_pData, b.m_pData + b.m_Seek) {}
  template <typename T>
  T Get() {
    T v{};
    if (at_ + sizeof v > bytes_.size()) {
      ADD_FAILURE() << "read past the end at " << at_;
      at_ = bytes_.size();
      return v;
    }
    std::memcpy(&v, bytes_.data() + at_, sizeof v);
    at_ += sizeof v;
    return v;
  }
  uint32_t U32() { return Get<uint32_t>(); }
  std::string String() {
    const uint32_t n = U32();
    if (n == 0 || at_ + n > bytes_.size()) {
      ADD_FAILURE() << "bad string at " << at_;
      return {};
    }
    std::string s(reinterpret_cast<const char*>(bytes_.data() + at_), n - 1);
    EXPECT_EQ(0, bytes_[at_ + n - 1]);
    at_ += n;
    return s;
  }
  size_t Left() const { return bytes_.size() - at_; }
  size_t At() const { return at_; }

 private:
  std::vector<uint8_t> bytes_;
  size_t at_ = 0;
};

class DebugStateTest : public VMTest {
 protected:
  void SetUp() override {
    VMTest::SetUp();
    out_ = new Buffer_Standard(256, eBuffer_Format_Grow, 1);
  }
  void TearDown() override {
    delete out_;
    FreeAllDataStructures();
    VMTest::TearDown();
  }
  void Rewind() { out_->Seek(0, 0); }

  template <typename T>
  static int Reserve(T**& table, int& numb, int& capacity, int& firstFree, T* container) {
    const int h = DS_ReserveSlot(table, numb, capacity, firstFree);
    table[h] = container;
    return h;
  }
  int NewList(int size) {
    auto* list = new CDS_List();
    for (int i = 0; i < size; ++i) {
      RValue v = Real(i);
      list->Add(&v);
    }
    return Reserve(thelists, listnumb, listcapacity, listfirstfree, list);
  }
  int NewGrid(int w, int h) {
    using namespace Function_Data_Structures;
    return Reserve(thegrids, gridnumb, gridcapacity, gridfirstfree, new CDS_Grid(w, h));
  }

  Buffer_Standard* out_ = nullptr;
};

TEST_F(DebugStateTest, ValuesEncodeAsTheirKindAndPayload) {
  RValue undefined;
  RValue_SetUndefined(&undefined);
  RValue i32{};
  i32.v32 = 7;
  i32.kind = VALUE_INT32;
  RValue text{};
  text.kind = VALUE_UNDEFINED;
  QZCreateString(&text, "abc");

  VM::WriteRValueToBuffer(&undefined, out_);
  EXPECT_EQ(4, out_->m_Seek);  // the kind alone
  Rewind();
  RValue real = Real(1.5);
  VM::WriteRValueToBuffer(&real, out_);
  VM::WriteRValueToBuffer(&i32, out_);
  VM::WriteRValueToBuffer(&text, out_);
  Wire w(*out_);
  EXPECT_EQ(0u, w.U32());
  EXPECT_EQ(1.5, w.Get<double>());
  EXPECT_EQ(7u, w.U32());
  EXPECT_EQ(7, w.Get<int32_t>());
  EXPECT_EQ(1u, w.U32());
  EXPECT_EQ("abc", w.String());
  EXPECT_EQ(0u, w.Left());
  FREE_RValue(&text);

  // A struct: its address and object kind, which the IDE sends back to ask for its variables.
  QZObjectBase* object = QZObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
  RValue ref{};
  ref.kind = VALUE_OBJECT;
  ref.pObj = object;
  Rewind();
  VM::WriteRValueToBuffer(&ref, out_);
  Wire s(*out_);
  EXPECT_EQ(6u, s.U32());
  EXPECT_EQ(reinterpret_cast<uintptr_t>(object), s.Get<uint64_t>());
  EXPECT_EQ(0, s.Get<int32_t>());
  EXPECT_TRUE(VM::IsLiveObject(object));
  int local = 0;
  EXPECT_FALSE(VM::IsLiveObject(&local));
}

TEST_F(DebugStateTest, ViewsArePagedAndChangesStayInside) {
  const int list120 = NewList(120);
  const int list30 = NewList(30);
  struct View {
    int list, start;
    uint32_t size, count;
    double first;
  } views[] = {{list120, 100, 120, 20, 100.0}, {list120, -1, 120, 0, 0}, {list30, -1, 30, 30, 0.0},
               {list30, 30, 30, 0, 0}, {list30, 1000, 30, 0, 0}};
  for (const View& v : views) {
    Rewind();
    VM::GetDSList(out_, v.list, v.start);
    Wire w(*out_);
    EXPECT_EQ(v.size, w.U32()) << v.start;
    EXPECT_EQ(v.count, w.U32()) << v.start;
    if (v.count > 0) {
      EXPECT_EQ(0u, w.U32());
      EXPECT_EQ(v.first, w.Get<double>());
    }
  }
  Rewind();
  VM::GetDSList(out_, 99, 0);  // no such list
  EXPECT_EQ(0xFFFFFFFFu, Wire(*out_).U32());

  // Grids: a whole small grid, none of a larger one, one column, none past the width.
  const int g20 = NewGrid(20, 20);
  const int g21 = NewGrid(21, 20);
  struct GridView {
    int grid, start;
    uint32_t columns;
  } grids[] = {{g20, -1, 20}, {g21, -1, 0}, {g21, 3, 1}, {g21, 21, 0}};
  for (const GridView& g : grids) {
    Rewind();
    VM::GetDSGrid(out_, g.grid, g.start);
    Wire w(*out_);
    w.U32();
    w.U32();
    EXPECT_EQ(g.columns, w.U32()) << g.start;
    EXPECT_EQ(g.columns * 20 * 12, w.Left()) << g.start;  // every cell a real
  }

  // Changing element 5 of a stack of 10 changes what a view from 5 shows first.
  using namespace Function_Data_Structures;
  auto* stack = new CDS_Stack();
  auto* queue = new CDS_Queue();
  for (int i = 0; i < 10; ++i) {
    RValue v = Real(i);
    stack->Push(&v);
    queue->Enqueue(&v);
  }
  const int s = Reserve(thestacks, stacknumb, stackcapacity, stackfirstfree, stack);
  const int q = Reserve(thequeues, queuenumb, queuecapacity, queuefirstfree, queue);
  RValue poke = Real(77);
  EXPECT_TRUE(VM::PokeDSStack(s, 5, poke));
  Rewind();
  VM::GetDSStack(out_, s, 5);
  Wire w(*out_);
  EXPECT_EQ(10u, w.U32());
  EXPECT_EQ(5u, w.U32());
  w.U32();
  EXPECT_EQ(77.0, w.Get<double>());

  EXPECT_FALSE(VM::PokeDSQueue(q, 10, poke));
  EXPECT_TRUE(VM::PokeDSQueue(q, 9, poke));
  EXPECT_FALSE(VM::PokeDSQueue(q, -1, poke));
  EXPECT_FALSE(VM::PokeDSGrid(g20, 20, 0, poke));
  EXPECT_FALSE(VM::PokeDSGrid(g20, 0, -1, poke));
  EXPECT_TRUE(VM::PokeDSGrid(g20, 19, 19, poke));
  RValue text{};
  text.kind = VALUE_UNDEFINED;
  QZCreateString(&text, "poked");
  EXPECT_TRUE(VM::PokeDSList(list30, 2, text));
  FREE_RValue(&text);
  EXPECT_STREQ("poked", thelists[list30]->GetValue(2)->pRefString->get());
  EXPECT_FALSE(VM::PokeDSList(list30, 30, poke));
}

TEST_F(DebugStateTest, APausedGameWithoutByteCodeStartsItsStateWithEightFFBytes) {
  ASSERT_EQ(nullptr, g_pCurrentExec);
  VM::GetRuntimeState(out_, 0);
  Wire w(*out_);
  EXPECT_EQ(~uint64_t{0}, w.Get<uint64_t>());
  EXPECT_EQ(0u, w.U32());        // globals not asked for
  EXPECT_EQ("", w.String());     // console text
  for (int i = 0; i < 6; ++i) w.U32();  // structure counts
  EXPECT_EQ(0u, w.U32());        // instance ids not asked for
  EXPECT_EQ(0u, w.U32());        // render state not asked for
  EXPECT_EQ(0u, w.U32());        // textures and surfaces not asked for
  EXPECT_EQ(0u, w.U32());
  EXPECT_EQ("", w.String());     // no error shown
  EXPECT_EQ(0u, w.Left());
}

// The id of "vm_state", a built-in that writes the runtime state with the call stack into out.
int StateId(Buffer_Standard* out) {
  static Buffer_Standard* capture;
  capture = out;
  int id = -1;
  if (!Code_Function_Find("vm_state", &id)) {
    Function_Add("vm_state", [](RValue& r, CInstance*, CInstance*, int, RValue*) {
      VM::GetRuntimeState(capture, kDebugStateCallStack);
      RValue_SetUndefined(&r);
    }, 0, false);
    Code_Function_Find("vm_state", &id);
  }
  return id;
}

TEST_F(DebugStateTest, InsideByteCodeTheStateHasThePositionSelfAndCallStack) {
  // The frame's state is taken from inside a built-in the code calls.
  const int id = StateId(out_);
  CInstance* self = CInstance::Alloc(3, 4, 1234, 0, false);
  Assembler a;
  a.Call(id, 0).PopNull().Exit();
  CCode* code = Code(a);
  Exec(code, self);
  Wire w(*out_);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(code->m_pVMCode->pCode), w.Get<uint64_t>());
  EXPECT_EQ(8u, w.U32());          // the offset after the call
  EXPECT_EQ(1234u, w.U32());       // self
  EXPECT_EQ(1234u, w.U32());       // other
  EXPECT_EQ(0u, w.U32());          // locals not asked for
  EXPECT_EQ(0u, w.U32());          // self's built-ins not asked for
  EXPECT_EQ(0u, w.U32());          // the built-in's arguments
  EXPECT_EQ(0u, w.U32());          // no caller: the innermost code is not an entry
  delete self;
}

TEST_F(DebugStateTest, InsideAScriptCallTheCallStackNamesTheCallerWithItsArguments) {
  // The frame's code (given 7) calls a script with 2, which takes the state: the arguments of the
  // running call come first, then one entry for the caller with where it resumes and its own
  // arguments, found from the call's header.
  const int id = StateId(out_);
  CInstance* self = CInstance::Alloc(3, 4, 1234, 0, false);
  CInstance* other = CInstance::Alloc(3, 4, 5678, 0, false);
  const int callee = Script(Assembler().Call(id, 0).PopNull().PushValue(5).Ret(), 1);
  Assembler beforeReturn;
  beforeReturn.PushValue(2).Call(callee, 1);
  const auto resume = static_cast<uint32_t>(4 * beforeReturn.Words().size());
  CCode* code = Code(Assembler(beforeReturn).PopNull().Exit());
  RValue arg = Real(7);
  OwnedRValue r;
  VM::Exec(code, self, other, &r, nullptr, 1, &arg, 0, nullptr);
  Wire w(*out_);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(Script_Data(callee - 100000)->m_pCode->m_pVMCode->pCode), w.Get<uint64_t>());
  EXPECT_EQ(8u, w.U32());     // the callee's offset after its call of vm_state
  EXPECT_EQ(1234u, w.U32());  // self
  EXPECT_EQ(5678u, w.U32());  // other
  EXPECT_EQ(0u, w.U32());     // locals not asked for
  EXPECT_EQ(0u, w.U32());     // self's built-ins not asked for
  EXPECT_EQ(1u, w.U32());     // the running call's arguments: 2
  EXPECT_EQ(static_cast<uint32_t>(VALUE_REAL), w.U32());
  EXPECT_EQ(2.0, w.Get<double>());
  EXPECT_EQ(1u, w.U32());     // one caller
  EXPECT_EQ(reinterpret_cast<uintptr_t>(code->m_pVMCode->pCode), w.Get<uint64_t>());
  EXPECT_EQ(resume, w.U32());
  EXPECT_EQ(1234u, w.U32());
  EXPECT_EQ(5678u, w.U32());
  EXPECT_EQ(1u, w.U32());     // the caller's arguments: 7
  EXPECT_EQ(static_cast<uint32_t>(VALUE_REAL), w.U32());
  EXPECT_EQ(7.0, w.Get<double>());
  EXPECT_EQ(0u, w.U32());     // the caller has no locals object
  delete self;
  delete other;
}

TEST_F(DebugStateTest, WatchesEvaluateAndErrorsGiveUnableToEvaluate) {
  // A watch "1 + 2" as the IDE compiles it: code, no variables, functions or strings.
  auto expression = [](const Assembler& a, std::vector<uint32_t> tail) {
    std::vector<uint32_t> words = a.Words();
    std::vector<uint32_t> bytes{static_cast<uint32_t>(words.size() * 4)};
    bytes.insert(bytes.end(), words.begin(), words.end());
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
  };
  struct Case {
    std::vector<uint32_t> words;
    bool error;
    double value;
  };
  Assembler sum;
  sum.PushInt(1).PushInt(2).Raw(Word(kAdd, kInt, kInt, 0)).Ret(kInt);
  std::vector<Case> cases{{expression(sum, {0, 0, 0, 0}), false, 3.0}};
  for (const Case& c : cases) {
    DebugExpression e;
    uint32_t pos = 0;
    ASSERT_TRUE(Debug_ReadExpression(reinterpret_cast<const uint8_t*>(c.words.data()),
                                     static_cast<uint32_t>(c.words.size() * 4), &pos, false, &e));
    EXPECT_TRUE(e.valid);
    RValue result;
    Debug_EvaluateExpression(e, &result);
    EXPECT_EQ(c.value, REAL_RValue(&result));
    FREE_RValue(&result);
  }

  // A string constant of the watch, pushed through the patch-string word, minus a number: a
  // runtime error, which is counted, not shown.
  Assembler bad;
  bad.Raw(Word(kPush, kString, 0, 0) | kOperand).Raw(0).PushInt(1).Raw(Word(kSub, kInt, kString, 0)).Ret();
  std::vector<uint32_t> tail{0, 0, 1, 4, 0x636261u /* "abc" */, 1, 4};
  std::vector<uint32_t> bytes = expression(bad, tail);
  DebugExpression e;
  uint32_t pos = 0;
  ASSERT_TRUE(Debug_ReadExpression(reinterpret_cast<const uint8_t*>(bytes.data()),
                                   static_cast<uint32_t>(bytes.size() * 4), &pos, false, &e));
  EXPECT_EQ(0xC0070000u, *reinterpret_cast<uint32_t*>(e.code->pCode));
  RValue result;
  Debug_EvaluateExpression(e, &result);
  ASSERT_EQ(VALUE_STRING, RValue_Kind(&result));
  EXPECT_STREQ("Unable to evaluate", result.pRefString->get());
  FREE_RValue(&result);
  EXPECT_FALSE(g_fSuppressErrors);  // the error settings are back

  // Patches that point outside the code make the expression invalid, never written.
  std::vector<uint32_t> outside = expression(sum, {1, 4, 0x636261u, 1, 0, 400, 0, 0, 0});
  DebugExpression o;
  pos = 0;
  ASSERT_TRUE(Debug_ReadExpression(reinterpret_cast<const uint8_t*>(outside.data()),
                                   static_cast<uint32_t>(outside.size() * 4), &pos, false, &o));
  EXPECT_FALSE(o.valid);
}

}  // namespace

namespace {

TEST_F(DebugStateTest, BreakConditionsAreRealsAndFailuresAreFlagged) {
  // A condition as the breakpoint list stores it: its text, then the expression; a function use
  // outside the code makes it invalid.
  auto condition = [](int value, bool valid) {
    std::vector<uint32_t> words = Assembler().PushImm(value).Ret(kInt).Words();
    std::vector<uint32_t> bytes{4, 0x00783E61u /* "a>x" */, static_cast<uint32_t>(words.size() * 4)};
    bytes.insert(bytes.end(), words.begin(), words.end());
    std::vector<uint32_t> tail = valid ? std::vector<uint32_t>{0, 0, 0, 0}
                                       : std::vector<uint32_t>{0, 1, 4, 0x00636261u, 1, 4000u, 0, 0};
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
  };
  struct Case {
    int value;
    bool valid;
    bool error;
  } cases[] = {{1, true, false}, {0, true, false}, {1, false, true}};
  for (const Case& c : cases) {
    std::vector<uint32_t> bytes = condition(c.value, c.valid);
    Code_Error_Occured = false;
    const double value = Debug_EvaluateBreakCondition(reinterpret_cast<const uint8_t*>(bytes.data()),
                                                      static_cast<uint32_t>(bytes.size() * 4));
    EXPECT_EQ(c.error, Code_Error_Occured) << c.value << c.valid;
    if (!c.error) {
      EXPECT_EQ(c.value, value);
    }
  }
  // A condition cut short is a failure, never a read past its bytes.
  std::vector<uint32_t> cut = condition(1, true);
  Code_Error_Occured = false;
  EXPECT_EQ(0.0, Debug_EvaluateBreakCondition(reinterpret_cast<const uint8_t*>(cut.data()), 10));
  EXPECT_TRUE(Code_Error_Occured);
  Code_Error_Occured = false;
}

TEST_F(DebugStateTest, TheGameStructureListsEverySectionUnderItsTag) {
  const int object = AddObject("stepper");
  AddEvent(object, 3, 0, [](CInstance*, CInstance*) {});
  AddEvent(object, 3, 2, [](CInstance*, CInstance*) {});
  Link();
  CScript noCode;
  noCode.m_codeIndex = -1;
  CScript* items[] = {&noCode};
  const char* names[] = {"scr_nothing"};
  Script_Main_items = items;
  Script_Main_names = names;
  Script_Main_number = 1;

  Debug_WriteGameStructure(out_);
  Wire w(*out_);
  EXPECT_EQ(0x5645525Fu, w.U32());  // "VER_"
  EXPECT_EQ(16u, w.U32());
  EXPECT_EQ(1u, w.U32());
  EXPECT_EQ(0x434F4445u, w.U32());  // "CODE"
  for (uint32_t n = w.U32(); n > 0; --n) {
    w.U32();
    w.String();
  }
  EXPECT_EQ(0x4F424A5Fu, w.U32());  // "OBJ_"
  bool found = false;
  for (uint32_t n = w.U32(); n > 0; --n) {
    const uint32_t index = w.U32();
    for (int i = 0; i < 5; ++i) w.U32();
    const std::string name = w.String();
    for (uint32_t type = 0; type < 15; ++type) {
      const uint32_t events = w.U32();
      if (index == static_cast<uint32_t>(object)) {
        EXPECT_EQ(name, "stepper");
        EXPECT_EQ(type == 3 ? 2u : 0u, events) << type;
        found = true;
      }
      for (uint32_t e = 0; e < events; ++e) {
        const uint32_t subtype = w.U32();
        EXPECT_TRUE(subtype == 0 || subtype == 2);
        w.U32();
        EXPECT_EQ(0u, w.Get<uint64_t>());  // compiled code has no block
        w.String();
      }
    }
  }
  EXPECT_TRUE(found);
  EXPECT_EQ(0x53435254u, w.U32());  // "SCRT"
  EXPECT_EQ(1u, w.U32());
  EXPECT_EQ(0xFFFFFFFFu, w.U32());  // no code: the name follows at once
  EXPECT_EQ("scr_nothing", w.String());
  EXPECT_EQ(0x46554E43u, w.U32());  // "FUNC"
  for (uint32_t n = w.U32(); n > 0; --n) w.String();
  for (uint32_t n = w.U32(); n > 0; --n) {
    EXPECT_GE(w.Get<int32_t>(), 100000);
    w.String();
  }
  EXPECT_EQ(0x43434F44u, w.U32());  // "CCOD"
  EXPECT_EQ(0u, w.U32());           // no rooms
  EXPECT_EQ(0x544D4C4Eu, w.U32());  // "TMLN"
  EXPECT_EQ(0u, w.U32());           // no timelines
  EXPECT_EQ(0u, w.Left());
}

}  // namespace
