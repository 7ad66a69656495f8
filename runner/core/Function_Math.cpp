// Maths and geometry built-ins and the maths family's registration; see Function_Math.h.
#include "core/Function_Math.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/BuiltinResult.h"
#include "core/Error.h"
#include "core/Function.h"
#include "core/Function_Array.h"
#include "core/Function_Random.h"
#include "core/Function_String.h"
#include "core/Function_Type.h"
#include "core/ValueConversion.h"

namespace {

// The double and float values of pi; the degree conversions use kPi, while PointDirection,
// LengthDirX and LengthDirY use kPiF so that their whole computation stays in single precision.
constexpr double kPi = 3.141592653589793;
constexpr float kPiF = 3.1415927f;

// Trigonometric results closer to 0 than the epsilon are 0.
inline double Snap(double r) { return std::fabs(r) < g_KQLMathEpsilon ? 0.0 : r; }

// The domain test of arcsin and arccos: x within [-1 - e, 1 + e]; x is clamped to [-1, 1].
bool InUnitDomain(double& x) {
  // The range test is negated so that NaN, which fails every comparison, counts as out of domain.
  // With e = 0.00001, 1.000001 passes and is clamped to 1, so asin and acos never see a value just
  // outside [-1, 1].
  if (!(x >= -1.0 - g_KQLMathEpsilon && x <= 1.0 + g_KQLMathEpsilon)) return false;
  if (x > 1.0) x = 1.0;
  if (x < -1.0) x = -1.0;
  return true;
}

// The qsort comparator for F_Median: it orders doubles ascending by the sign of their difference.
int CompareDoubles(const void* a, const void* b) {
  double d = *static_cast<const double*>(a) - *static_cast<const double*>(b);
  if (d < 0) return -1;
  if (d == 0) return 0;
  return 1;  // greater, or NaN
}

// The position of the value whose number is the smallest (sign -1) or largest (sign 1); the first
// of equal values wins and a NaN first value stays. read(i) gives value i's number.
template <typename Read>
int PickExtreme(int n, int sign, Read read) {
  // It starts from value 0, so n must be at least 1; both callers return 0 for empty input before
  // reaching here.
  int pick = 0;
  double best = read(0);
  for (int i = 1; i < n; ++i) {
    double d = read(i);
    // The strict comparison keeps the earliest of equal values: for min(3, 1, 1) the pick is
    // position 1, not 2.
    if (sign < 0 ? d < best : d > best) {
      best = d;
      pick = i;
    }
  }
  return pick;
}

// The built-in form of min and max. It compares by QZGetReal but copies the winning argument
// itself into r, so the result keeps that argument's own type. No arguments gives the real 0.
void MinMax(RValue& r, int argc, RValue* a, int sign) {
  if (argc <= 0) {
    Result_Real(r, 0.0);
    return;
  }
  COPY_RValue(&r, &a[PickExtreme(argc, sign, [a](int i) { return QZGetReal(a, i); })]);
}

// The compiled-code form of MinMax, over an array of n RValue pointers; each pointer is read as
// element 0 of a one-value argument array.
void MinMaxPointers(RValue& r, int n, RValue** values, int sign) {
  if (n <= 0) {
    Result_Real(r, 0.0);
    return;
  }
  COPY_RValue(&r, values[PickExtreme(n, sign, [values](int i) { return QZGetReal(values[i], 0); })]);
}

// Gives the direction in degrees from point 1 to point 2, in [0, 360), with y growing downward: 0
// is right, 90 up, 180 left, 270 down.
float PointDirection(float x1, float y1, float x2, float y2) {
  const float dx = x2 - x1;
  const float dy = y2 - y1;
  // A vertical line is answered directly with exactly 90 or 270; coincident points give 0.
  if (dx == 0.0f) {
    if (dy > 0.0f) return 270.0f;
    if (dy < 0.0f) return 90.0f;
    return 0.0f;
  }
  const float angle = (atan2f(dy, dx) * 180.0f) / kPiF;
  // atan2f gives (-180, 180]. A positive angle means dy > 0, which is downward, so it maps to 360
  // - angle; a negative one is negated. (0,0) to (1,1): atan2f gives 45, result 315. (0,0) to
  // (1,-1): -45, result 45.
  return angle > 0.0f ? 360.0f - angle : -angle;
}

// Results within 0.0001 of a whole number (toward zero) become that number.
float SnapWhole(float r) {
  // modff splits r into whole and fraction parts that both carry the sign of r. So 3.00003 becomes
  // 3, while -2.99999 has a fraction of about -0.99999 and is left as it is.
  float whole;
  const float fraction = modff(r, &whole);
  return std::fabs(fraction) < 0.0001f ? whole : r;
}

// Example: lengthdir_x(10, 90) multiplies 10 by cosf of the float pi/2, which is a tiny negative
// value; SnapWhole turns the product into a signed zero.
float LengthDirX(float length, float direction) { return SnapWhole(length * cosf((direction * kPiF) / 180.0f)); }
// The direction is negated so that positive angles give negative y on the downward axis:
// lengthdir_y(10, 90) is -10.
float LengthDirY(float length, float direction) { return SnapWhole(length * sinf((direction * -kPiF) / 180.0f)); }

// It rounds with std::nearbyint, which follows the current floating rounding mode (ties to even by
// default, so 2.5 gives 2 and 3.5 gives 4). The result then passes through int64_t.
double Round(double x) {
  const double r = std::nearbyint(x);
  // Values outside the int64 range, and NaN, which fails both comparisons, come back as
  // -9223372036854775808 rather than reaching an out-of-range cast.
  if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0)) return -9223372036854775808.0;
  return static_cast<double>(static_cast<int64_t>(r));
}

}  // namespace

// ---- Unary and binary functions ------------------------------------------------------------

void F_Abs(RValue& r, CInstance*, CInstance*, int, RValue* a) { Result_Real(r, std::fabs(QZGetReal(a, 0))); }
void F_Round(RValue& r, CInstance*, CInstance*, int, RValue* a) { Result_Real(r, Round(QZGetReal(a, 0))); }
void F_Floor(RValue& r, CInstance*, CInstance*, int, RValue* a) { Result_Real(r, std::floor(QZGetReal(a, 0))); }
void F_Ceil(RValue& r, CInstance*, CInstance*, int, RValue* a) { Result_Real(r, std::ceil(QZGetReal(a, 0))); }

void F_Sign(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  const double x = QZGetReal(a, 0);
  // NaN fails both tests and yields -1.
  Result_Real(r, x > 0 ? 1.0 : (x == 0 ? 0.0 : -1.0));
}

void F_Frac(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  double whole;
  // std::modf keeps the sign, so frac(-2.75) is -0.75.
  Result_Real(r, std::modf(QZGetReal(a, 0), &whole));
}

void F_Sqrt(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  const double x = QZGetReal(a, 0);
  // The result is set to 0 first so that both error paths leave 0 after QZError.
  Result_Real(r, 0.0);
  if (std::isnan(x)) {
    QZError("Cannot apply sqrt to NaN");
    return;
  }
  if (x < 0) {
    QZError("Cannot apply sqrt to negative number.");
    return;
  }
  Result_Real(r, std::sqrt(x));
}

void F_Sqr(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  const double x = QZGetReal(a, 0);
  Result_Real(r, x * x);
}

void F_Exp(RValue& r, CInstance*, CInstance*, int, RValue* a) { Result_Real(r, std::exp(QZGetReal(a, 0))); }
void F_Ln(RValue& r, CInstance*, CInstance*, int, RValue* a) { Result_Real(r, std::log(QZGetReal(a, 0))); }
void F_Log2(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  // It divides the natural log by ln 2: log2(8) is about 2.0794 / 0.6931, which is 3 up to
  // rounding.
  Result_Real(r, std::log(QZGetReal(a, 0)) / 0.6931471805599453);
}
void F_Log10(RValue& r, CInstance*, CInstance*, int, RValue* a) { Result_Real(r, std::log10(QZGetReal(a, 0))); }
void F_DegToRad(RValue& r, CInstance*, CInstance*, int, RValue* a) { Result_Real(r, QZGetReal(a, 0) * kPi / 180.0); }
void F_RadToDeg(RValue& r, CInstance*, CInstance*, int, RValue* a) { Result_Real(r, QZGetReal(a, 0) * 180.0 / kPi); }

// std::pow rules apply; for example power(-8, 1/3) is NaN because the exponent is not an integer.
void F_Power(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  const double x = QZGetReal(a, 0);
  const double y = QZGetReal(a, 1);
  Result_Real(r, std::pow(x, y));
}

// Argument 0 is the base: logn(2, 8) is ln 8 / ln 2 = 3. Base 1 divides by ln 1 = 0, which gives
// infinity or NaN.
void F_Logn(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  const double n = QZGetReal(a, 0);
  const double x = QZGetReal(a, 1);
  Result_Real(r, std::log(x) / std::log(n));
}

// ---- Trigonometry --------------------------------------------------------------------------

void F_Sin(RValue& r, CInstance*, CInstance*, int, RValue* a) { Result_Real(r, Snap(std::sin(QZGetReal(a, 0)))); }
void F_Tan(RValue& r, CInstance*, CInstance*, int, RValue* a) { Result_Real(r, Snap(std::tan(QZGetReal(a, 0)))); }
// cos converts its argument to float and uses cosf, so its result carries single-precision error
// unlike sin and tan; Snap still applies.
void F_Cos(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  Result_Real(r, Snap(static_cast<double>(cosf(static_cast<float>(QZGetReal(a, 0))))));
}
// The degree forms convert with kPi and then Snap. dsin(180) computes the sine of the double pi,
// about 1.2e-16, which Snap turns into 0 whenever the epsilon is larger.
void F_DSin(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  Result_Real(r, Snap(std::sin(QZGetReal(a, 0) * kPi / 180.0)));
}
void F_DCos(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  Result_Real(r, Snap(std::cos(QZGetReal(a, 0) * kPi / 180.0)));
}
void F_DTan(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  Result_Real(r, Snap(std::tan(QZGetReal(a, 0) * kPi / 180.0)));
}

void F_ArcSin(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  // The argument is read as a float, so it is rounded to single precision before the domain test,
  // unlike arccos and the degree forms.
  double x = QZGetFloat(a, 0);
  if (!InUnitDomain(x)) {
    QZError("Error in function arcsin().");
    return;
  }
  Result_Real(r, Snap(std::asin(x)));
}

void F_ArcCos(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  // The result is preset to 0 so that an out-of-domain argument returns 0.
  Result_Real(r, 0.0);
  double x = QZGetReal(a, 0);
  if (!InUnitDomain(x)) {
    QZError("Error in function arccos().");
    return;
  }
  Result_Real(r, Snap(std::acos(x)));
}

// darcsin and darccos use the same tolerance and clamp as InUnitDomain, then scale radians to
// degrees before snapping.
void F_DArcSin(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  double x = QZGetReal(a, 0);
  if (!InUnitDomain(x)) {
    QZError("Error in function arcsin().");
    return;
  }
  Result_Real(r, Snap(std::asin(x) * 180.0 / kPi));
}

void F_DArcCos(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  double x = QZGetReal(a, 0);
  if (!InUnitDomain(x)) {
    QZError("Error in function arccos().");
    return;
  }
  Result_Real(r, Snap(std::acos(x) * 180.0 / kPi));
}

void F_ArcTan(RValue& r, CInstance*, CInstance*, int, RValue* a) { Result_Real(r, Snap(std::atan(QZGetReal(a, 0)))); }

// The arguments are y then x: arctan2(1, -1) is 3pi/4, about 2.356.
void F_ArcTan2(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  const double y = QZGetReal(a, 0);
  const double x = QZGetReal(a, 1);
  Result_Real(r, Snap(std::atan2(y, x)));
}

void F_DArcTan(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  Result_Real(r, Snap(std::atan(QZGetReal(a, 0)) * 180.0 / kPi));
}

// With the same argument order, darctan2(1, -1) is 135.
void F_DArcTan2(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  const double y = QZGetReal(a, 0);
  const double x = QZGetReal(a, 1);
  Result_Real(r, Snap(std::atan2(y, x) * 180.0 / kPi));
}

// ---- Aggregates ----------------------------------------------------------------------------

void F_Min(RValue& r, CInstance*, CInstance*, int argc, RValue* a) { MinMax(r, argc, a, -1); }
void F_Max(RValue& r, CInstance*, CInstance*, int argc, RValue* a) { MinMax(r, argc, a, 1); }

// An empty argument list gives 0 rather than dividing by zero.
void F_Mean(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  if (argc <= 0) {
    Result_Real(r, 0.0);
    return;
  }
  double sum = 0.0;
  for (int i = 0; i < argc; ++i) sum += QZGetReal(a, i);
  Result_Real(r, sum / argc);
}

// For an even count this returns the upper middle value: 4, 1, 3, 2 sorts to 1, 2, 3, 4, and index
// 4 / 2 = 2 gives 3.
void F_Median(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  if (argc <= 0) {
    Result_Real(r, 0.0);
    return;
  }
  // Up to 16 values sort in the stack buffer. More go to a heap array owned by heapValues, which
  // is released on return.
  double inlineValues[16];
  std::unique_ptr<double[]> heapValues(argc <= 16 ? nullptr : new double[static_cast<size_t>(argc)]);
  double* values = heapValues ? heapValues.get() : inlineValues;
  for (int i = 0; i < argc; ++i) values[i] = QZGetReal(a, i);
  std::qsort(values, static_cast<size_t>(argc), sizeof(double), CompareDoubles);
  Result_Real(r, values[argc / 2]);
}

// It applies the lower bound, then the upper one: clamp(5, 0, 10) is 5 and clamp(-3, 0, 10) is 0.
// If lo exceeds hi the upper bound wins, so clamp(5, 10, 0) is 0.
void F_Clamp(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  const double v = QZGetReal(a, 0);
  const double lo = QZGetReal(a, 1);
  const double hi = QZGetReal(a, 2);
  const double t = lo > v ? lo : v;
  Result_Real(r, hi < t ? hi : t);
}

// t is not limited to [0, 1]: lerp(0, 10, 1.5) extrapolates to 15.
void F_Lerp(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  const double from = QZGetReal(a, 0);
  const double to = QZGetReal(a, 1);
  const double t = QZGetReal(a, 2);
  Result_Real(r, t * (to - from) + from);
}

// ---- Geometry ------------------------------------------------------------------------------

void F_PointDistance(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  // The arguments are x1, y1, x2, y2, read, differenced and squared in float.
  const float dx = QZGetFloat(a, 2) - QZGetFloat(a, 0);
  const float dy = QZGetFloat(a, 3) - QZGetFloat(a, 1);
  Result_Real(r, sqrtf(dx * dx + dy * dy));
}

// The arguments are x1, y1, z1, then x2, y2, z2.
void F_PointDistance_3D(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  const float dx = QZGetFloat(a, 3) - QZGetFloat(a, 0);
  const float dy = QZGetFloat(a, 4) - QZGetFloat(a, 1);
  const float dz = QZGetFloat(a, 5) - QZGetFloat(a, 2);
  Result_Real(r, sqrtf(dx * dx + dy * dy + dz * dz));
}

// The arguments x1, y1, x2, y2 are read as floats; PointDirection holds the angle convention.
void F_PointDirection(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  Result_Real(r, PointDirection(QZGetFloat(a, 0), QZGetFloat(a, 1), QZGetFloat(a, 2), QZGetFloat(a, 3)));
}

// The arguments are the length, then the direction in degrees.
void F_LengthDirX(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  Result_Real(r, LengthDirX(QZGetFloat(a, 0), QZGetFloat(a, 1)));
}

void F_LengthDirY(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  Result_Real(r, LengthDirY(QZGetFloat(a, 0), QZGetFloat(a, 1)));
}

// The arguments x1, y1, x2, y2 are used in double precision: dot_product(1, 2, 3, 4) is 1*3 + 2*4
// = 11.
void F_DotProduct(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  Result_Real(r, QZGetReal(a, 0) * QZGetReal(a, 2) + QZGetReal(a, 1) * QZGetReal(a, 3));
}

void F_DotProduct_3D(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  Result_Real(r, QZGetReal(a, 0) * QZGetReal(a, 3) + QZGetReal(a, 1) * QZGetReal(a, 4) + QZGetReal(a, 2) * QZGetReal(a, 5));
}

// Gives the cosine of the angle between the vectors, which is the dot product divided by both
// lengths. (1,0) with (0,2) gives 0, and (3,4) with (3,4) gives 25/25 = 1. A zero-length vector
// makes 0/0, which is NaN.
void F_DotProduct_Normalised(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  const float x1 = QZGetFloat(a, 0), y1 = QZGetFloat(a, 1), x2 = QZGetFloat(a, 2), y2 = QZGetFloat(a, 3);
  const float len1 = sqrtf(x1 * x1 + y1 * y1);
  const float len2 = sqrtf(x2 * x2 + y2 * y2);
  Result_Real(r, (x1 * x2 + y1 * y2) / (len2 * len1));
}

// The same cosine in 3D, from x1, y1, z1 and x2, y2, z2, computed in float.
void F_DotProduct_3D_Normalised(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  const float x1 = QZGetFloat(a, 0), y1 = QZGetFloat(a, 1), z1 = QZGetFloat(a, 2);
  const float x2 = QZGetFloat(a, 3), y2 = QZGetFloat(a, 4), z2 = QZGetFloat(a, 5);
  const float len1 = sqrtf(x1 * x1 + y1 * y1 + z1 * z1);
  const float len2 = sqrtf(x2 * x2 + y2 * y2 + z2 * z2);
  Result_Real(r, (x1 * x2 + y1 * y2 + z1 * z2) / (len2 * len1));
}

// Gives the signed shortest turn from argument 1 to argument 0, in [-180, 180). The inner fmodf
// brings d into (-360, 360), so adding 540 keeps it positive. angle_difference(10, 350): d = -340,
// -340 + 540 = 200, 200 mod 360 = 200, and minus 180 gives 20.
void F_MathAngleDifference(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  const float d = QZGetFloat(a, 0) - QZGetFloat(a, 1);
  Result_Real(r, fmodf(fmodf(d, 360.0f) + 540.0f, 360.0f) - 180.0f);
}

// Only values in [0, 1) are accepted and others are ignored. A 0 stores 1e-11 instead, so Snap and
// InUnitDomain keep a nonzero tolerance. The value is shared by every caller through
// g_KQLMathEpsilon.
void F_MathSetEpsilon(RValue&, CInstance*, CInstance*, int, RValue* a) {
  const double e = QZGetReal(a, 0);
  if (e >= 0.0 && e < 1.0) g_KQLMathEpsilon = e == 0.0 ? 1e-11 : e;
}

// Returns the value that Snap and InUnitDomain currently use.
void F_MathGetEpsilon(RValue& r, CInstance*, CInstance*, int, RValue*) { Result_Real(r, g_KQLMathEpsilon); }

// ---- Compiled-code entries -----------------------------------------------------------------

double QZKQL_abs(double x) { return std::fabs(x); }
// This is the same conversion that degtorad performs.
double QZKQL_degtorad(double x) { return x * kPi / 180.0; }

// The compiled-code min and max follow the same tie and empty-input rules as the built-ins.
void QZKQL_min(RValue& result, int n, RValue** values) { MinMaxPointers(result, n, values, -1); }
void QZKQL_max(RValue& result, int n, RValue** values) { MinMaxPointers(result, n, values, 1); }

// These use the same float computation as point_direction, lengthdir_x and lengthdir_y, so
// compiled and interpreted code give equal results.
float QZKQL_point_direction(float x1, float y1, float x2, float y2) { return PointDirection(x1, y1, x2, y2); }
float QZKQL_lengthdir_x(float length, float direction) { return LengthDirX(length, direction); }
float QZKQL_lengthdir_y(float length, float direction) { return LengthDirY(length, direction); }

// ---- Registration --------------------------------------------------------------------------

namespace {

// One registration record, passed field by field to Function_Add.
struct MathEntry {
  const char* name;
  TRoutine handler;
  // The argument count; -1 marks the variable-count entries such as min, array_push and choose.
  int argc;
  // Passed through as Function_Add's flag; only clamp and lerp set it.
  bool flag;
};

// The whole family in registration order; a built-in's index follows from its position here.
const MathEntry kMathFunctions[] = {
    {"is_bool", F_IsBool, 1, false},
    {"is_real", F_IsReal, 1, false},
    {"is_numeric", F_IsNumeric, 1, false},
    {"is_string", F_IsString, 1, false},
    {"is_array", F_IsArray, 1, false},
    {"is_undefined", F_IsUndefined, 1, false},
    {"is_int32", F_IsInt32, 1, false},
    {"is_int64", F_IsInt64, 1, false},
    {"is_ptr", F_IsPtr, 1, false},
    {"is_vec3", F_IsVec3, 1, false},
    {"is_vec4", F_IsVec4, 1, false},
    {"is_matrix", F_IsMatrix, 1, false},
    {"is_struct", F_IsStruct, 1, false},
    {"qzAsm", F_QZAsm, 1, false},
    {"method", F_Method, 2, false},
    {"method_get_index", F_MethodGetIndex, 1, false},
    {"method_get_self", F_MethodGetObject, 1, false},
    {"is_method", F_IsMethod, 1, false},
    {"is_nan", F_IsNaN, 1, false},
    {"is_infinity", F_IsInf, 1, false},
    {"typeof", F_Typeof, 1, false},
    {"instanceof", F_Instanceof, 1, false},
    {"array_length", F_ArrayLength1D, 1, false},
    {"array_length_1d", F_ArrayLength1D, 1, false},
    {"array_length_2d", F_ArrayLength2D, 2, false},
    {"array_height_2d", F_ArrayHeight2D, 1, false},
    {"array_get", F_ArrayGet, 2, false},
    {"array_set", F_ArraySet, 3, false},
    {"array_set_pre", F_ArraySetPre, 3, false},
    {"array_set_post", F_ArraySetPost, 3, false},
    {"array_get_2D", F_ArrayGet2D, 2, false},
    {"array_set_2D", F_ArraySet2D, 3, false},
    {"array_set_2D_pre", F_ArraySet2DPre, 3, false},
    {"array_set_2D_post", F_ArraySet2DPost, 3, false},
    {"array_equals", F_ArrayEquals, 2, false},
    {"array_create", F_ArrayCreate, -1, false},
    {"array_copy", F_ArrayCopy, 5, false},
    {"array_resize", F_ArrayResize, 2, false},
    {"array_push", F_ArrayPush, -1, false},
    {"array_pop", F_ArrayPop, 1, false},
    {"array_insert", F_ArrayInsert, -1, false},
    {"array_delete", F_ArrayDelete, 3, false},
    {"array_sort", F_ArraySort, 2, false},
    {"@@array_set_owner@@", F_ArraySetOwner, 1, false},
    {"random", F_Random, 1, false},
    {"random_range", F_RandomRange, 2, false},
    {"irandom", F_IRandom, 1, false},
    {"irandom_range", F_IRandomRange, 2, false},
    {"random_set_seed", F_RandomSetSeed, 1, false},
    {"random_get_seed", F_RandomGetSeed, 0, false},
    {"randomize", F_Randomize, 0, false},
    {"randomise", F_Randomize, 0, false},
    {"abs", F_Abs, 1, false},
    {"round", F_Round, 1, false},
    {"floor", F_Floor, 1, false},
    {"ceil", F_Ceil, 1, false},
    {"sign", F_Sign, 1, false},
    {"frac", F_Frac, 1, false},
    {"sqrt", F_Sqrt, 1, false},
    {"sqr", F_Sqr, 1, false},
    {"exp", F_Exp, 1, false},
    {"ln", F_Ln, 1, false},
    {"log2", F_Log2, 1, false},
    {"log10", F_Log10, 1, false},
    {"sin", F_Sin, 1, false},
    {"cos", F_Cos, 1, false},
    {"tan", F_Tan, 1, false},
    {"arcsin", F_ArcSin, 1, false},
    {"arccos", F_ArcCos, 1, false},
    {"arctan", F_ArcTan, 1, false},
    {"arctan2", F_ArcTan2, 2, false},
    {"dsin", F_DSin, 1, false},
    {"dcos", F_DCos, 1, false},
    {"dtan", F_DTan, 1, false},
    {"darcsin", F_DArcSin, 1, false},
    {"darccos", F_DArcCos, 1, false},
    {"darctan", F_DArcTan, 1, false},
    {"darctan2", F_DArcTan2, 2, false},
    {"degtorad", F_DegToRad, 1, false},
    {"radtodeg", F_RadToDeg, 1, false},
    {"power", F_Power, 2, false},
    {"logn", F_Logn, 2, false},
    {"min", F_Min, -1, false},
    {"max", F_Max, -1, false},
    {"mean", F_Mean, -1, false},
    {"median", F_Median, -1, false},
    {"choose", F_Choose, -1, false},
    {"clamp", F_Clamp, 3, true},
    {"lerp", F_Lerp, 3, true},
    {"real", F_Real, 1, false},
    {"bool", F_Bool, 1, false},
    {"string", F_String, 1, false},
    {"int64", F_Int64, 1, false},
    {"ptr", F_Ptr, 1, false},
    {"string_format", F_StringFormat, 3, false},
    {"chr", F_Chr, 1, false},
    {"ansi_char", F_AnsiChar, 1, false},
    {"ord", F_Ord, 1, false},
    {"string_length", F_StringLength, 1, false},
    {"string_pos", F_StringPos, 2, false},
    {"string_pos_ext", F_StringPosExt, 3, false},
    {"string_last_pos", F_StringLastPos, 2, false},
    {"string_last_pos_ext", F_StringLastPosExt, 3, false},
    {"string_copy", F_StringCopy, 3, false},
    {"string_char_at", F_StringCharAt, 2, false},
    {"string_ord_at", F_StringOrdAt, 2, false},
    {"string_byte_length", F_StringByteLength, 1, false},
    {"string_byte_at", F_StringByteAt, 2, false},
    {"string_set_byte_at", F_StringSetByteAt, 3, false},
    {"string_delete", F_StringDelete, 3, false},
    {"string_insert", F_StringInsert, 3, false},
    {"string_lower", F_StringLower, 1, false},
    {"string_upper", F_StringUpper, 1, false},
    {"string_repeat", F_StringRepeat, 2, false},
    {"string_letters", F_StringLetters, 1, false},
    {"string_digits", F_StringDigits, 1, false},
    {"string_lettersdigits", F_StringLettersDigits, 1, false},
    {"string_replace", F_StringReplace, 3, false},
    {"string_replace_all", F_StringReplaceAll, 3, false},
    {"string_count", F_StringCount, 2, false},
    {"string_hash_to_newline", F_StringHashToNewline, 1, false},
    {"point_distance", F_PointDistance, 4, false},
    {"point_direction", F_PointDirection, 4, false},
    {"lengthdir_x", F_LengthDirX, 2, false},
    {"lengthdir_y", F_LengthDirY, 2, false},
    {"point_distance_3d", F_PointDistance_3D, 6, false},
    {"dot_product", F_DotProduct, 4, false},
    {"dot_product_normalised", F_DotProduct_Normalised, 4, false},
    {"dot_product_normalized", F_DotProduct_Normalised, 4, false},
    {"dot_product_3d", F_DotProduct_3D, 6, false},
    {"dot_product_3d_normalised", F_DotProduct_3D_Normalised, 6, false},
    {"dot_product_3d_normalized", F_DotProduct_3D_Normalised, 6, false},
    {"math_set_epsilon", F_MathSetEpsilon, 1, false},
    {"math_get_epsilon", F_MathGetEpsilon, 0, false},
    {"angle_difference", F_MathAngleDifference, 1, false},
    {"weak_ref_create", F_WeakRefCreate, 1, false},
    {"weak_ref_alive", F_WeakRefAlive, 1, false},
    {"weak_ref_any_alive", F_WeakRefAnyAlive, -1, false},
};
// Adding or removing an entry shifts the index of every later name and requires updating this
// count and the matching figure in the header.
static_assert(sizeof kMathFunctions / sizeof kMathFunctions[0] == 138, "the maths family has 138 names");

}  // namespace

void InitMathFunctions() {
  // Registers the names in array order. Aliases such as randomise and dot_product_normalized
  // register the same handler under a second name.
  for (const MathEntry& e : kMathFunctions) Function_Add(e.name, e.handler, e.argc, e.flag);
}
