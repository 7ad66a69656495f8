// Stacks, queues and priority queues through their built-ins and the compiled-code stack entries:
// order, queue compaction, priority selection and removal, text forms, copies and invalid handles.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/QZRValue.h"
#include "data/DS_Priority.h"
#include "data/DS_Queue.h"
#include "data/DS_Stack.h"
#include "data/Function_DataStructures.h"
#include "DsTestUtil.h"

namespace {

// The exact message that CallBuiltIn returns in CallResult.error when a built-in is given a handle
// that names no live container of its kind.
const char kNoSuch[] = "Data structure with index does not exist.";

using namespace Function_Data_Structures;

TEST_F(DsTest, StackPushesInArgumentOrderAndPopsFromTheTop) {
  Val s = Call("ds_stack_create", {});
  // Arguments after the handle are pushed left to right, so "three" ends on top, and 2 is on top
  // once "three" is popped.
  Call("ds_stack_push", {s, 1, 2, "three"});
  EXPECT_EQ(Call("ds_stack_pop", {s}).Text(), "three");
  EXPECT_EQ(Call("ds_stack_top", {s}).Num(), 2.0);
  EXPECT_EQ(Call("ds_stack_size", {s}).Num(), 2.0);
  Call("ds_stack_pop", {s});
  Call("ds_stack_pop", {s});
  // Popping an empty stack raises no error; the result is undefined, and so is the top.
  EXPECT_EQ(Call("ds_stack_pop", {s}).Kind(), VALUE_UNDEFINED);
  EXPECT_EQ(Call("ds_stack_top", {s}).Kind(), VALUE_UNDEFINED);
  EXPECT_EQ(Call("ds_stack_empty", {s}).Num(), 1.0);
  // Pushing nothing is reported even for a live stack.
  EXPECT_EQ(CallBuiltIn("ds_stack_push", {s}).error, kNoSuch);

  // The compiled-code entries.
  int c = QZKQL_ds_stack_create();
  // The handle travels as a real number, like any other argument.
  QZRValue a(1.0), b("b"), handle(static_cast<double>(c));
  QZRValue* args[] = {&handle, &a, &b};
  // The count of 3 includes the handle, which must come first in the argument array.
  QZKQL_ds_stack_push(3, args);
  // Values come back in reverse push order, then undefined once the stack is empty.
  EXPECT_EQ(std::string(RValue_GetText(&QZKQL_ds_stack_pop(c))), "b");
  EXPECT_EQ(QZKQL_ds_stack_pop(c).val, 1.0);
  EXPECT_EQ(QZKQL_ds_stack_pop(c).kind, static_cast<uint32_t>(VALUE_UNDEFINED));
}

// Forty values are enqueued, then dequeued in order, while the head and tail indices are checked
// across the compaction.
TEST_F(DsTest, QueueCompactsOnceTheHeadPassesSixteenAndHalfTheTail) {
  Val q = Call("ds_queue_create", {});
  for (int i = 0; i < 40; i++) Call("ds_queue_enqueue", {q, i});
  // Reads the queue object straight from the global table by handle, so its internal indices can
  // be inspected.
  CDS_Queue* queue = thequeues[static_cast<int>(q.Num())];
  for (int i = 0; i < 40; i++) {
    EXPECT_EQ(Call("ds_queue_dequeue", {q}).Num(), i);
    if (i == 19) {
      // After twenty dequeues the head is 20, which is not past half the tail (40 / 2 = 20), so
      // nothing has moved yet.
      EXPECT_EQ(queue->m_Head, 20);
      EXPECT_EQ(queue->m_Tail, 40);
    }
    if (i == 20) {
      // The 21st dequeue puts the head at 21, past both 16 and 20, so the 19 remaining values
      // shift down to slot 0: head 0, tail 40 - 21 = 19.
      EXPECT_EQ(queue->m_Head, 0);
      EXPECT_EQ(queue->m_Tail, 19);
    }
  }
  EXPECT_EQ(Call("ds_queue_dequeue", {q}).Kind(), VALUE_UNDEFINED);

  Val r = Call("ds_queue_create", {});
  for (int i = 0; i < 10; i++) Call("ds_queue_enqueue", {r, i});
  for (int i = 0; i < 9; i++) Call("ds_queue_dequeue", {r});
  // Nine dequeues out of ten leave a head of 9, below 16, so no compaction happens, and head and
  // tail both show the one remaining value.
  EXPECT_EQ(Call("ds_queue_size", {r}).Num(), 1.0);
  EXPECT_EQ(Call("ds_queue_head", {r}).Num(), 9.0);
  EXPECT_EQ(Call("ds_queue_tail", {r}).Num(), 9.0);
  Call("ds_queue_clear", {r});
  Call("ds_queue_enqueue", {r, 1});
  // Once cleared and given one value, the queue's capacity is 16.
  EXPECT_EQ(thequeues[static_cast<int>(r.Num())]->m_Capacity, 16);
  // Enqueueing nothing changes nothing and reports nothing.
  EXPECT_EQ(CallBuiltIn("ds_queue_enqueue", {r}).error, "");
  // The size is still 1, which confirms the empty enqueue added nothing.
  EXPECT_EQ(Call("ds_queue_size", {r}).Num(), 1.0);
}

// Strings dequeued and enqueued again through a compaction keep their values (nothing released
// twice, nothing reused while still handed out).
TEST_F(DsTest, QueueOfStringsSurvivesManyCompactions) {
  Val q = Call("ds_queue_create", {});
  int next = 0, expect = 0;
  for (int round = 0; round < 200; round++) {
    // Each round adds three strings and removes two, a net gain of one, so the head advances and
    // compactions recur while dequeued strings are still held by the test.
    for (int i = 0; i < 3; i++) Call("ds_queue_enqueue", {q, std::to_string(next++).c_str()});
    for (int i = 0; i < 2; i++) EXPECT_EQ(Call("ds_queue_dequeue", {q}).Text(), std::to_string(expect++));
  }
  // Two hundred rounds at a net gain of one leave 200 strings.
  EXPECT_EQ(Call("ds_queue_size", {q}).Num(), 200.0);
}

TEST_F(DsTest, QueueTextHoldsEverySlotUpToTheCapacity) {
  Val q = Call("ds_queue_create", {});
  Call("ds_queue_enqueue", {q, 1, 2});
  Call("ds_queue_dequeue", {q});
  std::string text = Call("ds_queue_write", {q}).Text();
  // Four header words come first, then one 24-character slot per capacity slot. Slot 0 still holds
  // the value that was already dequeued, so the text reflects the raw slots, not only the live
  // entries.
  std::string expected = "CB000000" "02000000" "01000000" "10000000";
  expected += "00000000000000000000F03F";
  expected += "000000000000000000000040";
  // Slots 2 through 15 are empty, which brings the count to 16.
  for (int i = 2; i < 16; i++) expected += "000000000000000000000000";
  EXPECT_EQ(text, expected);
  Val r = Call("ds_queue_create", {});
  Call("ds_queue_read", {r, text.c_str()});
  // Reading the text restores the head and tail too, so only the second value counts and is
  // dequeued.
  EXPECT_EQ(Call("ds_queue_size", {r}).Num(), 1.0);
  EXPECT_EQ(Call("ds_queue_dequeue", {r}).Num(), 2.0);
  // Indices outside the slots the text gives are refused.
  Call("ds_queue_enqueue", {r, 7});
  // These texts give head or tail indices that fall outside their slots; each read is refused and
  // the 7 enqueued before stays at the head.
  for (const char* bad : {"CB0000000200000003000000" "00000000", "CB000000050000000000000001000000" "05000000"}) {
    Call("ds_queue_read", {r, bad});
    EXPECT_EQ(Call("ds_queue_head", {r}).Num(), 7.0) << bad;
  }
}

TEST_F(DsTest, PriorityQueueSelectsTheFirstOfEqualPriorities) {
  Val p = Call("ds_priority_create", {});
  const char* values[] = {"a", "b", "c", "d"};
  double priorities[] = {5, 1, 1, 7};
  // Both "b" and "c" have priority 1; "b" was added first.
  for (int i = 0; i < 4; i++) Call("ds_priority_add", {p, values[i], priorities[i]});
  EXPECT_EQ(Call("ds_priority_find_min", {p}).Text(), "b");
  EXPECT_EQ(Call("ds_priority_delete_min", {p}).Text(), "b");
  CDS_Priority* q = theprio[static_cast<int>(p.Num())];
  // After "b" is removed from slot 1, that slot holds "d", the entry that was last.
  EXPECT_EQ(std::string(RValue_GetText(&q->m_pValues[1])), "d");
  // With "b" gone, "c" is the only entry at priority 1.
  EXPECT_EQ(Call("ds_priority_find_min", {p}).Text(), "c");
  EXPECT_EQ(Call("ds_priority_find_max", {p}).Text(), "d");
  EXPECT_EQ(Call("ds_priority_find_priority", {p, "a"}).Num(), 5.0);
  EXPECT_EQ(Call("ds_priority_find_priority", {p, "zz"}).Kind(), VALUE_UNDEFINED);
  Call("ds_priority_change_priority", {p, "a", 0});
  EXPECT_EQ(Call("ds_priority_find_min", {p}).Text(), "a");
  Call("ds_priority_delete_value", {p, "a"});
  // Deleting a value that is not present changes nothing, and the size stays 2.
  Call("ds_priority_delete_value", {p, "zz"});
  EXPECT_EQ(Call("ds_priority_size", {p}).Num(), 2.0);
  EXPECT_EQ(Call("ds_priority_delete_max", {p}).Text(), "d");
  EXPECT_EQ(Call("ds_priority_delete_max", {p}).Text(), "c");
  Val empty = Call("ds_priority_delete_min", {p});
  // On an empty queue the delete calls return the real number 0, while find_min returns undefined.
  EXPECT_EQ(empty.Kind(), VALUE_REAL);
  EXPECT_EQ(empty.Num(), 0.0);
  EXPECT_EQ(Call("ds_priority_find_min", {p}).Kind(), VALUE_UNDEFINED);
  EXPECT_EQ(Call("ds_priority_delete_max", {p}).Num(), 0.0);

  // Priorities within the precision compare equal: the lower slot wins.
  Call("ds_priority_add", {p, "low", 3});
  // The gap of 1e-9 is below the 1e-8 precision that TearDown restores, so both priorities compare
  // equal and "low", in the lower slot, counts as the maximum.
  Call("ds_priority_add", {p, "high", 3 + 1e-9});
  EXPECT_EQ(Call("ds_priority_find_max", {p}).Text(), "low");
}

TEST_F(DsTest, TextFormsReadBackAndTheLegacyFlagIsReadPerKind) {
  Val s = Call("ds_stack_create", {});
  Call("ds_stack_push", {s, 1, "two"});
  std::string stackText = Call("ds_stack_write", {s}).Text();
  // Only the first 16 characters, the header, are pinned here; the read below checks the rest.
  EXPECT_EQ(stackText.substr(0, 16), "6700000002000000");
  Val s2 = Call("ds_stack_create", {});
  // 0.7 is not a legacy flag for a stack: the text reads as written.
  Call("ds_stack_read", {s2, stackText.c_str(), 0.7});
  EXPECT_EQ(Call("ds_stack_pop", {s2}).Text(), "two");
  EXPECT_EQ(Call("ds_stack_pop", {s2}).Num(), 1.0);

  Val p = Call("ds_priority_create", {});
  Call("ds_priority_add", {p, "v", 2});
  std::string prioText = Call("ds_priority_write", {p}).Text();
  // The whole text of a one-entry priority queue is pinned exactly.
  EXPECT_EQ(prioText, "F7010000" "01000000" "000000000000000000000040" "01000000" "01000000" "76");
  Val p2 = Call("ds_priority_create", {});
  Call("ds_priority_read", {p2, prioText.c_str()});
  EXPECT_EQ(Call("ds_priority_find_priority", {p2, "v"}).Num(), 2.0);
  // For a priority queue 0.7 is a legacy flag: the current text is too short for that form.
  Val p3 = Call("ds_priority_create", {});
  // Under the legacy flag the reader expects the old layout; the current text is too short for it,
  // so the queue stays empty.
  Call("ds_priority_read", {p3, prioText.c_str(), 0.7});
  EXPECT_EQ(Call("ds_priority_size", {p3}).Num(), 0.0);

  // Texts of another kind, or promising more than they hold, leave the container unchanged.
  for (const char* bad : {"2F01000000000000", "67000000FFFFFF7F", "67000000020000000000000000"}) {
    // The valid text is reloaded first, so each bad read starts from a stack of two.
    Call("ds_stack_read", {s2, stackText.c_str()});
    Call("ds_stack_read", {s2, bad});
    EXPECT_EQ(Call("ds_stack_size", {s2}).Num(), 2.0) << bad;
  }
}

TEST_F(DsTest, CopiesAreShallowAndACopyOntoItselfChangesNothing) {
  Val s = Call("ds_stack_create", {}), t = Call("ds_stack_create", {});
  Call("ds_stack_push", {s, "a", "b"});
  // Copying a stack onto itself leaves both entries in place.
  Call("ds_stack_copy", {s, s});
  Call("ds_stack_copy", {t, s});
  // Popping from the source leaves the copy's size and top alone.
  EXPECT_EQ(Call("ds_stack_pop", {s}).Text(), "b");
  EXPECT_EQ(Call("ds_stack_size", {t}).Num(), 2.0);
  EXPECT_EQ(Call("ds_stack_top", {t}).Text(), "b");

  Val q = Call("ds_queue_create", {}), r = Call("ds_queue_create", {});
  Call("ds_queue_enqueue", {q, "x", "y"});
  Call("ds_queue_dequeue", {q});
  Call("ds_queue_copy", {q, q});
  Call("ds_queue_copy", {r, q});
  // The copy starts at the source's head, so the value dequeued before the copy is not in it.
  EXPECT_EQ(Call("ds_queue_head", {r}).Text(), "y");

  Val p = Call("ds_priority_create", {}), o = Call("ds_priority_create", {});
  Call("ds_priority_add", {p, "m", 1});
  Call("ds_priority_copy", {p, p});
  Call("ds_priority_copy", {o, p});
  EXPECT_EQ(Call("ds_priority_find_min", {o}).Text(), "m");
  EXPECT_EQ(Call("ds_priority_find_min", {p}).Text(), "m");
}

TEST_F(DsTest, StackQueueAndPriorityBuiltInsReportInvalidHandles) {
  for (const char* kind : {"stack", "queue", "priority"}) {
    std::string k = kind;
    Val h = Call(("ds_" + k + "_create").c_str(), {});
    // Every call below uses the handle after it has been destroyed.
    Call(("ds_" + k + "_destroy").c_str(), {h});
    std::vector<std::string> names = {"destroy", "clear", "size", "empty", "write"};
    if (k == "stack") names.insert(names.end(), {"pop", "top"});
    if (k == "queue") names.insert(names.end(), {"dequeue", "head", "tail", "enqueue"});
    if (k == "priority") names.insert(names.end(), {"delete_min", "find_min", "delete_max", "find_max"});
    for (const std::string& n : names) {
      CallResult r = CallBuiltIn(("ds_" + k + "_" + n).c_str(), {h});
      EXPECT_EQ(r.error, kNoSuch) << k << " " << n;
    }
    for (const char* n : {"copy", "read"}) {
      CallResult r = CallBuiltIn(("ds_" + k + "_" + n).c_str(), {h, h});
      EXPECT_EQ(r.error, kNoSuch) << k << " " << n;
    }
    // The source is tested after a live destination.
    EXPECT_EQ(CallBuiltIn(("ds_" + k + "_copy").c_str(), {Call(("ds_" + k + "_create").c_str(), {}), 999}).error,
              kNoSuch);
  }
  // Handle 77 was never created.
  EXPECT_EQ(CallBuiltIn("ds_stack_push", {77, 1}).error, kNoSuch);
  EXPECT_EQ(CallBuiltIn("ds_priority_add", {77, 1, 1}).error, kNoSuch);
  EXPECT_EQ(CallBuiltIn("ds_priority_change_priority", {77, 1, 1}).error, kNoSuch);
  EXPECT_EQ(CallBuiltIn("ds_priority_find_priority", {77, 1}).error, kNoSuch);
  EXPECT_EQ(CallBuiltIn("ds_priority_delete_value", {77, 1}).error, kNoSuch);
  g_fSuppressErrors = true;
  // With errors suppressed, the compiled-code pop on a bad handle returns undefined rather than
  // raising.
  EXPECT_EQ(QZKQL_ds_stack_pop(77).kind, static_cast<uint32_t>(VALUE_UNDEFINED));
}

TEST_F(DsTest, HandlesAreReusedLowestFirstAndDsExistsSeesEveryKind) {
  Val a = Call("ds_stack_create", {}), b = Call("ds_stack_create", {});
  Call("ds_stack_destroy", {a});
  // The destroyed handle is the lowest free one, so the next create gets it back.
  EXPECT_EQ(Call("ds_stack_create", {}).Num(), a.Num());
  Val g = Call("ds_grid_create", {1, 1});
  Val q = Call("ds_queue_create", {}), p = Call("ds_priority_create", {});
  // The second argument is the kind: the test pairs 3 with stacks, 4 with queues, 5 with grids and
  // 6 with priority queues.
  EXPECT_EQ(Call("ds_exists", {b, 3}).Num(), 1.0);
  EXPECT_EQ(Call("ds_exists", {q, 4}).Num(), 1.0);
  EXPECT_EQ(Call("ds_exists", {g, 5}).Num(), 1.0);
  EXPECT_EQ(Call("ds_exists", {p, 6}).Num(), 1.0);
  FreeAllDataStructures();
  EXPECT_EQ(Call("ds_exists", {b, 3}).Num(), 0.0);
  EXPECT_EQ(Call("ds_exists", {g, 5}).Num(), 0.0);
  // Once every container is freed, numbering starts again at 0.
  EXPECT_EQ(Call("ds_stack_create", {}).Num(), 0.0);
}

}  // namespace
