// The debugger's side of the debug built-ins: debug_get_callstack over the compiled code's call
// trace, and the tags that show_debug_message and debug_event queue for a debugging game.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/DebuggerTags.h"
#include "core/Error.h"
#include "run/Function_Misc.h"
#include "support/BuiltinCall.h"
#include "support/ConsoleCapture.h"

namespace {

using builtin_call::Call;
using builtin_call::Num;
using builtin_call::Str;

void EnsureRegistered() {
  int id = -1;
  if (!Code_Function_Find("debug_get_callstack", &id)) InitMiscFunctions();
}

// The elements as texts (reals as "#<value>").
std::vector<std::string> Texts(const RValue& v) {
  std::vector<std::string> out;
  for (int i = 0; i < v.pRefArray->m_length; ++i) {
    const RValue& e = v.pRefArray->m_pArray[i];
    if ((e.kind & MASK_KIND_RVALUE) == VALUE_STRING)
      out.emplace_back(e.pRefString->get());
    else
      out.push_back("#" + std::to_string(static_cast<int>(e.val)));
  }
  return out;
}

TEST(DebugBuiltins, CallstackListsTheTraceInnermostFirstEndingWithZero) {
  EnsureRegistered();
  SQZStackTrace outer{nullptr, "gml_Script_outer", -1};
  SQZStackTrace middle{&outer, "gml_Object_o_Step_0", 9};
  SQZStackTrace inner{&middle, nullptr, 0};
  SQZStackTrace* head = &inner;
  SQZStackTrace** saved = g_ppQZStackTrace;
  g_ppQZStackTrace = &head;
  RValue all = Call("debug_get_callstack");
  RValue one = Call("debug_get_callstack", {Num(1)});
  g_ppQZStackTrace = saved;
  ASSERT_EQ(VALUE_ARRAY, all.kind & MASK_KIND_RVALUE);
  EXPECT_EQ((std::vector<std::string>{":1", "gml_Object_o_Step_0:10", "gml_Script_outer", "#0"}), Texts(all));
  EXPECT_EQ((std::vector<std::string>{":1", "#0"}), Texts(one));
  FREE_RValue(&all);
  FREE_RValue(&one);
}

TEST(DebugBuiltins, MessagesAndEventsQueueTagsOnlyForADebuggingGame) {
  EnsureRegistered();
  const bool saved = g_bDebugTags;
  {
    ConsoleCapture quiet;
    g_bDebugTags = false;
    RValue r = Call("show_debug_message", {Str("ignored")});
    FREE_RValue(&r);
    g_bDebugTags = true;
    r = Call("show_debug_message", {Num(3)});
    FREE_RValue(&r);
    r = Call("debug_event", {Str("100%s")});
    FREE_RValue(&r);
  }
  g_bDebugTags = saved;
  ASSERT_EQ(2, g_DebugTagCount);
  EXPECT_EQ(1u, g_DebugTags[0].kind);
  EXPECT_STREQ("3", g_DebugTags[0].text);
  EXPECT_STREQ("100%s", g_DebugTags[1].text);  // the event's text is queued as it is, never as a format
  Debug_FreeTags();
  g_DebugTagCount = 0;
}

}  // namespace
