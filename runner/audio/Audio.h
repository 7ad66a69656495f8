// The audio services the run loop calls: the per-frame tick, the stream servicing between step
// stages, and stopping every voice at game end. No mixer exists yet, so they do nothing (no
// sound). Main thread only.
#pragma once

void Audio_Tick();
void Audio_SubTick();
void Audio_StopAll(bool flag);
