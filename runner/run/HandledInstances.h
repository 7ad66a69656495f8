// The handled-instance list: the set of instances one with-statement (or the interpreter's
// push-environment instruction) runs code for, collected so that each instance is in it once
// however often it was named, then moved onto the instance stack the iteration pops.
//
// A circular doubly linked list threaded through each instance's i_withLink node, with a global
// head; a node's owner is the head while it is in the list. The list is empty between uses.
// Main thread only.
#pragma once

class CInstance;

void InitialiseHandledContainer();
// Unlinks every node (self-linked, no owner) and empties the list.
void ClearHandledContainer();
// Moves the instance to the end of the list (appends it when absent). True when it had been in it.
bool InstanceHandled(CInstance* instance);
void HandleInstance(CInstance* instance);
int CountInstances();
// Diagnostic: "CheckInstances %d is okay\n" when the list holds n instances; otherwise
// "CheckInstances %d is bad!!\n" and the process stops.
void CheckInstances(int n);
// Moves the list onto the instance stack at stack, in list order: null (the bottom marker), then
// every instance but the last; the last becomes *current (the execution context's current
// instance). The list ends empty. Returns the position after the last entry written; an empty
// list writes nothing and leaves *current alone.
CInstance** IterateInstances(CInstance** stack, CInstance** current);
