// Timeline lookups; see TimeLine.h. No timelines are loaded yet, so every index names none.
#include "sequence/TimeLine.h"

const char* TimeLine_Name(int /*timeline*/) { return "<undefined>"; }
