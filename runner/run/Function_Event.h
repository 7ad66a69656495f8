// The event rows of the miscellaneous family: running an event on demand (event_inherited,
// event_perform, event_perform_async, event_user, event_perform_object), with the direct entries
// compiled code reaches them by. Main thread only.
#pragma once

class CInstance;

// Registers the rows in that order; called at their place by InitMiscFunctions.
void InitEventFunctions();

// Direct entries for compiled code; each does what its built-in does.
void QZKQL_event_inherited(CInstance* self, CInstance* other);
void QZKQL_event_perform(CInstance* self, CInstance* other, int type, int subtype);
void QZKQL_event_perform_async(CInstance* self, CInstance* other, int type, int map);
void QZKQL_event_user(CInstance* self, CInstance* other, int n);
void QZKQL_event_object(CInstance* self, CInstance* other, int object, int type, int subtype);
