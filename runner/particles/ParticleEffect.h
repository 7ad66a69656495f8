// Legacy effects: ready-made particle bursts (explosion, ring, ellipse, firework, smoke, smoke up,
// star, spark, flare, cloud, rain, snow) in two persistent systems drawn below and above the
// instances. The systems and the 35 particle types they use are made on first use and kept; each
// effect re-configures its types, scaled by a speed factor from the game speed and the measured
// frame rate, then creates its particles. Main thread only.
#pragma once

// Effect kinds 0 to 11; sizes 0 small, 2 large, anything else medium.
void Effect_Create(bool below, int kind, float x, float y, int size, unsigned colour);
// Removes every particle of both systems (at every room start and for effect_clear).
void Effect_Clear();

// The speed factor the effects scale by: 30 over the game speed or the measured rate, at most 1.
float Effect_SpeedFactor();
// The two systems (-1 until made).
extern int ps_below, ps_above;
