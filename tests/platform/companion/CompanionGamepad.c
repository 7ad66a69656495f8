/* A stand-in for the gamepad companion library: it counts the runner's calls and answers the
   translations with numbers of its own. Built twice: whole, and without its axis translation. */
int companion_calls[4]; /* enumerate, init, update, quit */

int EnumerateGamepads(void);
void ZuvaGamepadInitM(void);
void ZuvaGamepadUpdateM(void);
void ZuvaGamepadQuitM(void);
int ZuvaTranslateGamepadButtonM(int pad, int constant);
int ZuvaTranslateGamepadAxisM(int pad, int constant);

int EnumerateGamepads(void) { return ++companion_calls[0]; }
void ZuvaGamepadInitM(void) { ++companion_calls[1]; }
void ZuvaGamepadUpdateM(void) { ++companion_calls[2]; }
void ZuvaGamepadQuitM(void) { ++companion_calls[3]; }
int ZuvaTranslateGamepadButtonM(int pad, int constant) { return pad * 1000 + constant % 1000; }
#ifndef COMPANION_LACKS_AXIS
int ZuvaTranslateGamepadAxisM(int pad, int constant) { return -pad - constant; }
#endif
