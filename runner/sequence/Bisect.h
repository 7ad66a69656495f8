// The bisection the sequence lookups share (keyframe stores over keys, curve channels over their
// cached samples), over n keys read through key(i): [lo, hi) = [0, n) is halved until one index
// is left, lo moving up where the key is not past the bound. The answer is that last lo.
//
// For keys out of order (a script may set them so) the answer depends on the probes, so Bisect
// takes them exactly so. For keys in order it is simply the last key not past the bound (0 when
// every key is), which BisectSorted and BisectFrom find with fewer or more predictable steps.
// Probes are selects rather than branches: the bounds a play head visits leave the comparisons
// unpredictable.
#pragma once

template <class Key, class Past>
unsigned Bisect(Key key, unsigned n, Past past) {
  unsigned lo = 0, hi = n, mid = n / 2;
  while (mid != lo) {
    const bool beyond = past(key(mid));
    hi = beyond ? mid : hi;
    lo = beyond ? lo : mid;
    mid = (lo + hi) / 2;
  }
  return lo;
}

// Keys in order, from index first: the answer in [first, first + n) (first when every key is
// past), in a number of steps fixed by n, so that the loop's own branch is predictable too.
template <class Key, class Past>
unsigned BisectSorted(Key key, unsigned first, unsigned n, Past past) {
  unsigned base = first;
  while (n > 1) {
    const unsigned half = n / 2;
    base = past(key(base + half)) ? base : base + half;
    n -= half;
  }
  return base;
}

// The answer searched from index start (below n), known to be near it (play heads move little
// between lookups): for keys in order, strides doubling away from start bracket the answer, which
// is then bisected within the bracket; keys out of order get Bisect.
template <class Key, class Past>
unsigned BisectFrom(Key key, unsigned n, bool sorted, unsigned start, Past past) {
  if (!sorted) return Bisect(key, n, past);
  unsigned at = start, stride = 1;
  if (!past(key(at))) {
    while (stride < n - at && !past(key(at + stride))) {
      at += stride;
      stride *= 2;
    }
    // key(at) is not past the bound, key(at + stride) (when there) is.
    return BisectSorted(key, at, stride < n - at ? stride : n - at, past);
  }
  while (stride <= at && past(key(at - stride))) {
    at -= stride;
    stride *= 2;
  }
  // key(at) is past the bound, key(at - stride) (when there) is not.
  if (stride > at) return BisectSorted(key, 0, at, past);
  return BisectSorted(key, at - stride, stride, past);
}
