// The random-number script built-ins (random, random_range, irandom, irandom_range,
// random_set_seed, random_get_seed, randomize / randomise, choose) and their compiled-code entries,
// over the runner's single generator (core/Random.h). InitMathFunctions registers them. Every
// draw advances the shared state. Main thread only.
#pragma once

#include <cstdint>

#include "core/RValue.h"
#include "core/ScriptObject.h"

void F_Random(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_RandomRange(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_IRandom(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_IRandomRange(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_RandomSetSeed(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_RandomGetSeed(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Randomize(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Choose(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// Compiled-code entries: the built-ins' results for arguments that are already numbers.
double QZKQL_random(double x);
double QZKQL_random_range(double a, double b);
double QZKQL_irandom(int64_t n);
double QZKQL_irandom_range(int64_t a, int64_t b);
// result becomes a counted copy of one of the n values (real 0 when n is 0).
void QZKQL_choose(RValue& result, int n, RValue** values);
