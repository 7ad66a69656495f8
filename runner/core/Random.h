// The runner's single pseudo-random generator (WELL512, sixteen 32-bit words), shared by the
// script built-ins and every engine part that draws random numbers. Main thread only.
#pragma once

#include <cstdint>

extern uint32_t g_RndIndex;   // current word index, 0 to 15
extern uint32_t g_nRandSeed;  // the last seed given

// Seeds the generator; returns the seed.
uint32_t InitRandom(uint32_t seed);
// The next 32-bit output.
uint32_t QZRandom();
// The next output modulo |n|: 0 to |n| - 1. A range of 0 gives 0, the start of the range.
uint32_t QZRandom(int n);
// The next output scaled into [0, x) for positive x.
double fQZRandom(double x);
// Two outputs: the first as the low 32 bits, the low 31 bits of the second as the high bits.
int64_t QZRandom63();
// The sixteen state words, for tests and saved games.
const uint32_t* Random_State();
// Puts back a saved generator: seed, word index and the sixteen words (input playback).
void Random_Restore(uint32_t seed, uint32_t index, const uint32_t* words);
