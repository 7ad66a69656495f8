// The numeric script built-ins (rounding, powers and logarithms, trigonometry in radians and
// degrees, aggregates, 2D and 3D geometry, the comparison epsilon) and InitMathFunctions, which
// registers the whole maths family in its fixed order: type tests and methods, arrays, random
// numbers, maths, conversions and strings, geometry, weak references.
//
// Handlers read their arguments with the typed readers (QZGetReal, or QZGetFloat where the
// built-in computes in single precision, which shows in its results) and set a real result,
// except min and max, which return one of their arguments. Main thread only.
#pragma once

#include "core/RValue.h"
#include "core/ScriptObject.h"

// Registers the 138 names of the maths family (flag 0; clamp and lerp flag 1).
void InitMathFunctions();

void F_Abs(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Round(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Floor(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Ceil(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Sign(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Frac(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Sqrt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Sqr(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Exp(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Ln(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Log2(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Log10(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Sin(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Cos(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Tan(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ArcSin(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ArcCos(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ArcTan(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ArcTan2(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DSin(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DCos(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DTan(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DArcSin(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DArcCos(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DArcTan(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DArcTan2(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DegToRad(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_RadToDeg(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Power(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Logn(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Min(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Max(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Mean(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Median(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Clamp(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Lerp(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_PointDistance(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_PointDirection(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LengthDirX(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LengthDirY(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_PointDistance_3D(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DotProduct(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DotProduct_Normalised(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DotProduct_3D(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DotProduct_3D_Normalised(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_MathSetEpsilon(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_MathGetEpsilon(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_MathAngleDifference(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// Compiled-code entries (numbers in, number out); the float forms compute as their built-ins do.
double QZKQL_abs(double x);
double QZKQL_degtorad(double x);
void QZKQL_min(RValue& result, int n, RValue** values);
void QZKQL_max(RValue& result, int n, RValue** values);
float QZKQL_point_direction(float x1, float y1, float x2, float y2);
float QZKQL_lengthdir_x(float length, float direction);
float QZKQL_lengthdir_y(float length, float direction);
