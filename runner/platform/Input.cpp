// Input state; see Input.h. No input is gathered yet, so there is nothing to clear.
#include "platform/Input.h"

void IO_Clear() {}
