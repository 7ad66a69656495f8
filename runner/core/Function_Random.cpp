// Random-number built-ins and compiled-code entries; see Function_Random.h.
#include "core/Function_Random.h"

#include "core/BuiltinResult.h"
#include "core/Function.h"
#include "core/Random.h"
#include "core/Timing.h"

namespace {

// An integer from 0 to n inclusive (n negative: from n to 0) from one 63-bit draw.
double IRandom(int64_t n) {
  const uint64_t r = static_cast<uint64_t>(QZRandom63());
  // |n| + 1 computed unsigned, so n at either end of the range cannot overflow.
  const uint64_t span = (n >= 0 ? static_cast<uint64_t>(n) : 0 - static_cast<uint64_t>(n)) + 1;
  const uint64_t k = span == 0 ? r : r % span;
  return n >= 0 ? static_cast<double>(k) : -static_cast<double>(k);
}

// An integer from min(a, b) to max(a, b) inclusive from one 63-bit draw.
double IRandomRange(int64_t a, int64_t b) {
  const uint64_t r = static_cast<uint64_t>(QZRandom63());
  const int64_t lo = a < b ? a : b;
  const int64_t hi = a < b ? b : a;
  const uint64_t span = static_cast<uint64_t>(hi) - static_cast<uint64_t>(lo) + 1;
  const uint64_t k = span == 0 ? r : r % span;
  return static_cast<double>(static_cast<int64_t>(static_cast<uint64_t>(lo) + k));
}

double RandomRange(double a, double b) {
  const double u = fQZRandom(1.0);
  const double lo = a < b ? a : b;
  const double width = b > a ? b - a : a - b;
  return u * width + lo;
}

// The index of the chosen value: one draw, passed through a float and kept below n.
int ChooseIndex(int n) {
  int index = static_cast<int>(static_cast<float>(QZRandom(n)));
  return index < n ? index : n - 1;
}

}  // namespace

void F_Random(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  const double u = fQZRandom(1.0);  // drawn before the argument is read
  Result_Real(r, u * QZGetReal(a, 0));
}

void F_RandomRange(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  const double lo = QZGetReal(a, 0);
  const double hi = QZGetReal(a, 1);
  Result_Real(r, RandomRange(lo, hi));
}

void F_IRandom(RValue& r, CInstance*, CInstance*, int, RValue* a) { Result_Real(r, IRandom(QZGetInt64(a, 0))); }

void F_IRandomRange(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  const int64_t lo = QZGetInt64(a, 0);
  const int64_t hi = QZGetInt64(a, 1);
  Result_Real(r, IRandomRange(lo, hi));
}

void F_RandomSetSeed(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  InitRandom(QZGetUint32(a, 0));
  Result_Real(r, 0.0);
}

void F_RandomGetSeed(RValue& r, CInstance*, CInstance*, int, RValue*) { Result_Real(r, g_nRandSeed); }

void F_Randomize(RValue& r, CInstance*, CInstance*, int, RValue*) {
  const uint64_t t = static_cast<uint64_t>(Timing_Time() + g_TimingStart);
  const uint32_t lo = static_cast<uint32_t>(t);
  const uint32_t rotated = (lo << 16) | (lo >> 16);
  const uint32_t seed = (static_cast<uint32_t>(t >> 32) + lo) ^ rotated;
  Result_Real(r, InitRandom(seed));
}

void F_Choose(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  if (argc <= 0) {
    Result_Real(r, 0.0);
    return;
  }
  COPY_RValue(&r, &a[ChooseIndex(argc)]);
}

double QZKQL_random(double x) { return fQZRandom(1.0) * x; }
double QZKQL_random_range(double a, double b) { return RandomRange(a, b); }
double QZKQL_irandom(int64_t n) { return IRandom(n); }
double QZKQL_irandom_range(int64_t a, int64_t b) { return IRandomRange(a, b); }

void QZKQL_choose(RValue& result, int n, RValue** values) {
  if (n <= 0) {
    Result_Real(result, 0.0);
    return;
  }
  COPY_RValue(&result, values[ChooseIndex(n)]);
}
