// The comparison tolerance shared by every ds container.
#include "data/DS_Common.h"

#include <cmath>

#include "core/ValueConversion.h"

double theprec = 1e-08;

double DS_SetPrecision(double p) {
  theprec = std::fabs(p);
  return theprec;
}

bool DS_Equal(const RValue* a, const RValue* b) { return QZCompareVal(*a, *b, theprec, false) == 0; }
