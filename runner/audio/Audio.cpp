// Audio services with their least behaviour; see Audio.h.
#include "audio/Audio.h"

void Audio_Tick() {}
void Audio_SubTick() {}
void Audio_StopAll(bool) {}
