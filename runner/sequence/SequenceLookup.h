// Finding the sequence a script value names (the layer and sequence built-ins take sequences by
// name, as objects or by id). Main thread only.
#pragma once

class CSequence;
struct RValue;

// A string names a sequence (the first with that name), an object value must be a sequence, and
// anything else is read as an id; null when none.
CSequence* GetSequenceFromRValue(const RValue* value);
