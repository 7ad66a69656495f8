// Plane geometry; see Geometry.h.
#include "core/Geometry.h"

// Solves the 2x2 dot-product system for the point's weights u (toward the third vertex) and v
// (toward the second) by Cramer's rule; inside means u, v >= 0 and u + v < 1, and collinear
// vertices give false.
bool Point_In_Triangle(float px, float py, float x1, float y1, float x2, float y2, float x3, float y3) {
  const float ax = x3 - x1, ay = y3 - y1;
  const float bx = x2 - x1, by = y2 - y1;
  const float qx = px - x1, qy = py - y1;
  const float aa = ax * ax + ay * ay, ab = ax * bx + ay * by, ap = ax * qx + ay * qy;
  const float bb = bx * bx + by * by, bp = bx * qx + by * qy;
  const float denom = aa * bb - ab * ab;
  if (denom == 0.0f) return false;
  const float inv = 1.0f / denom;
  const float u = (bb * ap - ab * bp) * inv;
  const float v = (aa * bp - ab * ap) * inv;
  return u >= 0.0f && v >= 0.0f && u + v < 1.0f;
}
