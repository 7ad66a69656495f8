// spTriangulator: ear-clipping triangulation of a clockwise simple polygon, and decomposition of
// the triangles into convex pieces. Results are the triangulator's own arrays, valid until its
// next call; polygon arrays are recycled through pools, so steady use allocates nothing.
#pragma once

#include "skeleton/Array.h"

struct spTriangulator {
  spArrayFloatArray* convexPolygons;
  spArrayShortArray* convexPolygonsIndices;
  spShortArray* indicesArray;
  spIntArray* isConcaveArray;
  spShortArray* triangles;
  spArrayFloatArray* polygonPool;
  spArrayShortArray* polygonIndicesPool;
};

spTriangulator* spTriangulator_create();
void spTriangulator_dispose(spTriangulator* self);
// Vertex indices, three per triangle. A degenerate polygon (fewer than 3 vertices) gives none; a
// self-intersecting one gives what the ear clipper's fallback cuts, and the clipping always ends.
spShortArray* spTriangulator_triangulate(spTriangulator* self, spFloatArray* vertices);
spArrayFloatArray* spTriangulator_decompose(spTriangulator* self, spFloatArray* vertices, spShortArray* triangles);
