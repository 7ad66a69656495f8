// Plane geometry shared by the collision code of several layers (the geometry built-ins of run and
// the vector shape test of sprite). Pure functions, single precision.
#pragma once

// Barycentric point-in-triangle test: the edges through the first vertex count as inside, the
// edge between the second and third does not; a degenerate triangle contains no point.
bool Point_In_Triangle(float px, float py, float x1, float y1, float x2, float y2, float x3, float y3);
