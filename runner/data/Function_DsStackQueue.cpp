// The ds_stack, ds_queue and ds_priority built-ins and the compiled-code stack entries; see
// Function_DataStructures.h. None of them takes the data-structure lock.
#include "core/BuiltinResult.h"
#include "core/Error.h"
#include "core/Function.h"
#include "core/QZRValue.h"
#include "data/DS_Common.h"
#include "data/DS_Handles.h"
#include "data/DS_Priority.h"
#include "data/DS_Queue.h"
#include "data/DS_Serialise.h"
#include "data/DS_Stack.h"
#include "data/DS_Tables.h"
#include "data/Function_DataStructures.h"

using namespace Function_Data_Structures;

// Handed out by QZKQL_ds_stack_pop when there is nothing to pop, and shared by every such call.
QZRValue g_undefined;

namespace {

// Each of these reads the handle from the given argument (0 by default) and passes it to
// DS_Checked with its kind's table and count.
CDS_Stack* StackArg(RValue* args, int index = 0) { return DS_Checked(thestacks, stacknumb, QZGetInt32(args, index)); }
CDS_Queue* QueueArg(RValue* args, int index = 0) { return DS_Checked(thequeues, queuenumb, QZGetInt32(args, index)); }
CDS_Priority* PriorityArg(RValue* args, int index = 0) { return DS_Checked(theprio, prionumb, QZGetInt32(args, index)); }

// A stored value (or its absence, undefined) as the result.
void ResultFrom(RValue& result, const RValue* stored) {
  // A null stored value, as from an empty container, yields undefined.
  if (stored != nullptr)
    COPY_RValue(&result, stored);
  else
    Result_Undefined(result);
}

}  // namespace

// ---- Stacks ----

int QZKQL_ds_stack_create() { return DS_Create(thestacks, stacknumb, stackcapacity, stackfirstfree); }

void QZKQL_ds_stack_push(int count, QZRValue** arguments) {
  // Fewer than two arguments means there is no value to push, and it is reported exactly like a
  // missing stack. DS_Lookup is used because the error is raised here.
  CDS_Stack* stack = count < 2 ? nullptr : DS_Lookup(thestacks, stacknumb, QZGetInt32(arguments[0], 0));
  if (stack == nullptr) {
    QZError("%s", kDsNoSuchStructure);
    return;
  }
  // Every value after the handle is pushed, in argument order.
  for (int i = 1; i < count; i++) stack->Push(arguments[i]);
}

// On success this returns a reference to the slot Pop gives back, not a copy of it.
QZRValue& QZKQL_ds_stack_pop(int h) {
  CDS_Stack* stack = DS_Checked(thestacks, stacknumb, h);
  RValue* slot = stack == nullptr ? nullptr : stack->Pop();
  if (slot != nullptr) return static_cast<QZRValue&>(*slot);
  // Whatever a previous caller left in g_undefined is freed before it is handed out again.
  FREE_RValue(&g_undefined);
  return g_undefined;
}

void F_DsStackCreate(RValue& result, CInstance*, CInstance*, int, RValue*) {
  int h = QZKQL_ds_stack_create();
  // A negative handle from a failed create leaves the result as passed.
  if (h >= 0) Result_Real(result, h);
}

void F_DsStackDestroy(RValue&, CInstance*, CInstance*, int, RValue* args) {
  // The raw handle goes to DS_Destroy together with the table's free-slot hint.
  DS_Destroy(thestacks, stacknumb, stackfirstfree, QZGetInt32(args, 0));
}

void F_DsStackClear(RValue&, CInstance*, CInstance*, int, RValue* args) {
  CDS_Stack* stack = StackArg(args);
  if (stack != nullptr) stack->Clear();
}

void F_DsStackCopy(RValue&, CInstance*, CInstance*, int, RValue* args) {
  // The destination is checked first, so a bad destination is reported before the source is read.
  CDS_Stack* dst = StackArg(args, 0);
  if (dst == nullptr) return;
  CDS_Stack* src = StackArg(args, 1);
  // A bad source leaves the destination as it was.
  if (src != nullptr) dst->Assign(src);
}

void F_DsStackSize(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  CDS_Stack* stack = StackArg(args);
  if (stack != nullptr) Result_Real(result, stack->Size());
}

void F_DsStackEmpty(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  CDS_Stack* stack = StackArg(args);
  if (stack != nullptr) Result_Real(result, stack->Empty() ? 1.0 : 0.0);
}

void F_DsStackPush(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  // The interpreted twin of QZKQL_ds_stack_push, with the same argument-count rule and the same
  // error.
  CDS_Stack* stack = argc < 2 ? nullptr : DS_Lookup(thestacks, stacknumb, QZGetInt32(args, 0));
  if (stack == nullptr) {
    QZError("%s", kDsNoSuchStructure);
    return;
  }
  for (int i = 1; i < argc; i++) stack->Push(&args[i]);
}

void F_DsStackPop(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  CDS_Stack* stack = StackArg(args);
  // An empty stack gives undefined through ResultFrom.
  if (stack != nullptr) ResultFrom(result, stack->Pop());
}

void F_DsStackTop(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  CDS_Stack* stack = StackArg(args);
  if (stack != nullptr) ResultFrom(result, stack->Top());
}

void F_DsStackWrite(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  CDS_Stack* stack = StackArg(args);
  // DS_WriteResult builds the string result from the stack.
  if (stack != nullptr) DS_WriteResult(result, stack);
}

void F_DsStackRead(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  CDS_Stack* stack = StackArg(args);
  // DS_LegacyInt reads the optional third argument as the legacy-format switch.
  if (stack != nullptr) stack->ReadFromString(QZGetString(args, 1), DS_LegacyInt(argc, args));
}

// ---- Queues ----

void F_DsQueueCreate(RValue& result, CInstance*, CInstance*, int, RValue*) {
  // Same pattern as stacks, using the queue table, count, capacity and free-slot hint.
  int h = DS_Create(thequeues, queuenumb, queuecapacity, queuefirstfree);
  if (h >= 0) Result_Real(result, h);
}

void F_DsQueueDestroy(RValue&, CInstance*, CInstance*, int, RValue* args) {
  DS_Destroy(thequeues, queuenumb, queuefirstfree, QZGetInt32(args, 0));
}

void F_DsQueueClear(RValue&, CInstance*, CInstance*, int, RValue* args) {
  CDS_Queue* queue = QueueArg(args);
  if (queue != nullptr) queue->Clear();
}

void F_DsQueueCopy(RValue&, CInstance*, CInstance*, int, RValue* args) {
  CDS_Queue* dst = QueueArg(args, 0);
  if (dst == nullptr) return;
  CDS_Queue* src = QueueArg(args, 1);
  if (src != nullptr) dst->Assign(src);
}

void F_DsQueueSize(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  CDS_Queue* queue = QueueArg(args);
  if (queue != nullptr) Result_Real(result, queue->Size());
}

void F_DsQueueEmpty(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  CDS_Queue* queue = QueueArg(args);
  if (queue != nullptr) Result_Real(result, queue->Empty() ? 1.0 : 0.0);
}

void F_DsQueueEnqueue(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  CDS_Queue* queue = QueueArg(args);
  if (queue == nullptr) return;
  // Each argument after the handle is enqueued in order. Unlike stack push, a call with only the
  // handle does nothing and reports no error.
  for (int i = 1; i < argc; i++) queue->Enqueue(&args[i]);
}

void F_DsQueueDequeue(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  CDS_Queue* queue = QueueArg(args);
  // Dequeue, Head and Tail all go through ResultFrom, so an empty queue gives undefined.
  if (queue != nullptr) ResultFrom(result, queue->Dequeue());
}

void F_DsQueueHead(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  CDS_Queue* queue = QueueArg(args);
  if (queue != nullptr) ResultFrom(result, queue->Head());
}

void F_DsQueueTail(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  CDS_Queue* queue = QueueArg(args);
  if (queue != nullptr) ResultFrom(result, queue->Tail());
}

void F_DsQueueWrite(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  CDS_Queue* queue = QueueArg(args);
  if (queue != nullptr) DS_WriteResult(result, queue);
}

void F_DsQueueRead(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  CDS_Queue* queue = QueueArg(args);
  if (queue != nullptr) queue->ReadFromString(QZGetString(args, 1), DS_LegacyInt(argc, args));
}

// ---- Priority queues ----

void F_DsPriorityCreate(RValue& result, CInstance*, CInstance*, int, RValue*) {
  // Same creation pattern, using the priority table and its own free-slot hint.
  int h = DS_Create(theprio, prionumb, priocapacity, priofirstfree);
  if (h >= 0) Result_Real(result, h);
}

void F_DsPriorityDestroy(RValue&, CInstance*, CInstance*, int, RValue* args) {
  DS_Destroy(theprio, prionumb, priofirstfree, QZGetInt32(args, 0));
}

void F_DsPriorityClear(RValue&, CInstance*, CInstance*, int, RValue* args) {
  CDS_Priority* p = PriorityArg(args);
  if (p != nullptr) p->Clear();
}

void F_DsPriorityCopy(RValue&, CInstance*, CInstance*, int, RValue* args) {
  CDS_Priority* dst = PriorityArg(args, 0);
  if (dst == nullptr) return;
  CDS_Priority* src = PriorityArg(args, 1);
  if (src != nullptr) dst->Assign(src);
}

void F_DsPrioritySize(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  CDS_Priority* p = PriorityArg(args);
  if (p != nullptr) Result_Real(result, p->Size());
}

void F_DsPriorityEmpty(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  CDS_Priority* p = PriorityArg(args);
  if (p != nullptr) Result_Real(result, p->Empty() ? 1.0 : 0.0);
}

void F_DsPriorityAdd(RValue&, CInstance*, CInstance*, int, RValue* args) {
  CDS_Priority* p = PriorityArg(args);
  // args[1] and args[2] are passed to Add in that order, as they are to Change below.
  if (p != nullptr) p->Add(&args[1], &args[2]);
}

void F_DsPriorityChangePriority(RValue&, CInstance*, CInstance*, int, RValue* args) {
  CDS_Priority* p = PriorityArg(args);
  if (p != nullptr) p->Change(&args[1], &args[2]);
}

void F_DsPriorityFindPriority(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  CDS_Priority* p = PriorityArg(args);
  // The found priority, or undefined when the value is absent, comes through ResultFrom.
  if (p != nullptr) ResultFrom(result, p->Find(&args[1]));
}

void F_DsPriorityDeleteValue(RValue&, CInstance*, CInstance*, int, RValue* args) {
  CDS_Priority* p = PriorityArg(args);
  if (p != nullptr) p->Delete(&args[1]);
}

void F_DsPriorityDeleteMin(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  CDS_Priority* p = PriorityArg(args);
  // DeleteMin and DeleteMax write the result themselves rather than through ResultFrom.
  if (p != nullptr) p->DeleteMin(result);
}

void F_DsPriorityFindMin(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  CDS_Priority* p = PriorityArg(args);
  if (p != nullptr) ResultFrom(result, p->FindMin());
}

void F_DsPriorityDeleteMax(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  CDS_Priority* p = PriorityArg(args);
  if (p != nullptr) p->DeleteMax(result);
}

void F_DsPriorityFindMax(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  CDS_Priority* p = PriorityArg(args);
  if (p != nullptr) ResultFrom(result, p->FindMax());
}

void F_DsPriorityWrite(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  CDS_Priority* p = PriorityArg(args);
  if (p != nullptr) DS_WriteResult(result, p);
}

void F_DsPriorityRead(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  CDS_Priority* p = PriorityArg(args);
  // The legacy switch is read here with QZGetBool and only when exactly three arguments are given,
  // whereas stacks and queues use DS_LegacyInt.
  if (p != nullptr) p->ReadFromString(QZGetString(args, 1), argc == 3 && QZGetBool(args, 2));
}
