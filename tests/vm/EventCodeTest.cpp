// Byte code as an object's event, run by the runner's event dispatch: ExecuteIt's byte-code
// branch, built-ins printing to the debug console, and the suppressed-error path that ends the
// event and sets the error flag.
#include <gtest/gtest.h>

#include "VMFixture.h"
#include "core/WorldConstants.h"
#include "run/Event.h"
#include "run/Function_Misc.h"
#include "support/ConsoleCapture.h"
#include "vm/VMVariable.h"

using namespace bytecode;

namespace {

// Swaps the release console (where show_debug_message writes) for a collecting one.
class ReleaseConsoleCapture {
 public:
  ReleaseConsoleCapture() : m_previous(rel_csol) { rel_csol = &m_console; }
  ~ReleaseConsoleCapture() { rel_csol = m_previous; }
  ReleaseConsoleCapture(const ReleaseConsoleCapture&) = delete;
  ReleaseConsoleCapture& operator=(const ReleaseConsoleCapture&) = delete;
  const std::string& Text() const { return m_console.text; }

 private:
  CollectingConsole m_console;
  tagIConsole* m_previous;
};

class EventCodeTest : public VMTest {
 protected:
  void SetUp() override {
    VMTest::SetUp();
    int id = -1;
    if (!Code_Function_Find("show_debug_message", &id)) InitMiscFunctions();
    Code_Function_Find("show_debug_message", &message_);
  }
  // Gives the object a Create event running the assembled words.
  void CreateEvent(int object, const Assembler& a) {
    auto* event = new CEvent();
    event->m_pCode = Code(a);
    owned_.push_back(event);
    Object_Data(object)->AddEvent(ev_create, 0, event);
  }
  void TearDown() override {
    // The events' code entries belong to the fixture (Code()); the objects go with the table.
    for (CEvent* e : owned_) e->m_pCode = nullptr;
    VMTest::TearDown();
  }
  int message_ = -1;
  std::vector<CEvent*> owned_;
};

TEST_F(EventCodeTest, CreateEventSetsAVariableAndPrintsIt) {
  int obj = AddObject("o");
  // self.v = 6 * 7; show_debug_message(self.v)
  CreateEvent(obj, Assembler()
                       .PushValue(6)
                       .PushValue(7)
                       .Raw(Word(kMul, kVar, kVar, 0))
                       .PopVar(Scope_Self, 100001)
                       .PushVar(Scope_Self, 100001)
                       .Call(message_, 1)
                       .PopNull());
  Link();
  ReleaseConsoleCapture console;
  CInstance* self = Add(obj);
  Perform_Event(self, self, ev_create, 0);
  OwnedRValue v;
  ASSERT_TRUE(Variable_GetValue_Direct(self, 100001, ARRAY_INDEX_NO_INDEX, &v, false, false));
  EXPECT_EQ(REAL_RValue(&v), 42.0);
  EXPECT_EQ(console.Text(), "42\n");
  EXPECT_FALSE(Code_Error_Occured);
}

TEST_F(EventCodeTest, SuppressedErrorEndsTheEventAndSetsTheFlag) {
  int obj = AddObject("o");
  // show_debug_message(self.missing); show_debug_message("after") never runs.
  CreateEvent(obj, Assembler()
                       .PushVar(Scope_Self, 100009)
                       .Call(message_, 1)
                       .PopNull()
                       .PushValue(1)
                       .Call(message_, 1)
                       .PopNull());
  Link();
  g_fSuppressErrors = true;
  ReleaseConsoleCapture console;
  CInstance* self = Add(obj);
  Perform_Event(self, self, ev_create, 0);
  EXPECT_TRUE(Code_Error_Occured);
  EXPECT_EQ(console.Text(), "");
  EXPECT_EQ(g_pCurrentExec, nullptr);
}

}  // namespace
