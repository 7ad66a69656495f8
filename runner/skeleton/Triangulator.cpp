/*
 * Triangulates a polygon by ear clipping and regroups the triangles into convex polygons, using
 * only scratch arrays the triangulator owns. triangulate sets up an identity index list and a
 * concave flag per vertex. It then clips one ear per pass: an ear is a convex vertex whose
 * triangle contains no concave vertex. After each cut it recomputes only the flags of the two
 * neighbours. decompose first grows fans of consecutive triangles while the winding stays the
 * same, then merges leftover single triangles onto polygons that share their closing edge, then
 * drops emptied entries. Each call overwrites the arrays returned by the previous call, and
 * polygon and index arrays move between the results and two pools rather than being freed.
 */
#include "skeleton/Triangulator.h"

#include <initializer_list>

#include "skeleton/extension.h"

namespace {

// True when the expression is zero or positive, so collinear points count as positive. Example
// (0,0), (1,0), (0,1): 0*(1-0) + 1*(0-1) + 0*(0-0) = -1, so false.
bool PositiveArea(float p1x, float p1y, float p2x, float p2y, float p3x, float p3y) {
  return p1x * (p3y - p2y) + p2x * (p1y - p3y) + p3x * (p2y - p1y) >= 0;
}

// Computes py*(p3x-p1x) - px*(p3y-p1y) and returns 1 when it is zero or positive, else -1. Example
// (0,0), (1,0), (0,1): px = 1, py = 0, giving 0 - 1 + 0 - 0 = -1, so -1.
int Winding(float p1x, float p1y, float p2x, float p2y, float p3x, float p3y) {
  float px = p2x - p1x, py = p2y - p1y;
  return p3x * py - p3y * px + px * p1y - p1x * py >= 0 ? 1 : -1;
}

// The previous position wraps through (vertexCount + index - 1) % vertexCount, so index 0 pairs
// with the last vertex. Each index is shifted left by one to reach its x in the flat x, y array.
int IsConcave(int index, int vertexCount, const float* vertices, const short* indices) {
  int previous = indices[(vertexCount + index - 1) % vertexCount] << 1;
  int current = indices[index] << 1;
  int next = indices[(index + 1) % vertexCount] << 1;
  return !PositiveArea(vertices[previous], vertices[previous + 1], vertices[current], vertices[current + 1],
                       vertices[next], vertices[next + 1]);
}

// A pooled array comes back with its old contents, so every caller clears it before use.
spFloatArray* ObtainPolygon(spTriangulator* self) {
  if (self->polygonPool->size > 0) return spArrayFloatArray_pop(self->polygonPool);
  return spFloatArray_create(16);
}

spShortArray* ObtainIndices(spTriangulator* self) {
  if (self->polygonIndicesPool->size > 0) return spArrayShortArray_pop(self->polygonIndicesPool);
  return spShortArray_create(16);
}

// The array goes back to the pool as it is, neither cleared nor disposed. The pool owns it until
// the next Obtain call.
void FreePolygon(spTriangulator* self, spFloatArray* polygon) { spArrayFloatArray_add(self->polygonPool, polygon); }
void FreeIndices(spTriangulator* self, spShortArray* indices) {
  spArrayShortArray_add(self->polygonIndicesPool, indices);
}

}  // namespace

spTriangulator* spTriangulator_create() {
  spTriangulator* self = SP_CALLOC(spTriangulator, 1);
  self->convexPolygons = spArrayFloatArray_create(16);
  self->convexPolygonsIndices = spArrayShortArray_create(16);
  self->indicesArray = spShortArray_create(128);
  self->isConcaveArray = spIntArray_create(128);
  self->triangles = spShortArray_create(128);
  self->polygonPool = spArrayFloatArray_create(16);
  self->polygonIndicesPool = spArrayShortArray_create(128);
  return self;
}

// Arrays held inside the result lists and the pools are disposed one by one before their
// containers. An array a caller still holds from an earlier result is freed here too.
void spTriangulator_dispose(spTriangulator* self) {
  for (int i = 0; i < self->convexPolygons->size; i++) spFloatArray_dispose(self->convexPolygons->items[i]);
  spArrayFloatArray_dispose(self->convexPolygons);
  for (int i = 0; i < self->convexPolygonsIndices->size; i++) spShortArray_dispose(self->convexPolygonsIndices->items[i]);
  spArrayShortArray_dispose(self->convexPolygonsIndices);
  spShortArray_dispose(self->indicesArray);
  spIntArray_dispose(self->isConcaveArray);
  spShortArray_dispose(self->triangles);
  for (int i = 0; i < self->polygonPool->size; i++) spFloatArray_dispose(self->polygonPool->items[i]);
  spArrayFloatArray_dispose(self->polygonPool);
  for (int i = 0; i < self->polygonIndicesPool->size; i++) spShortArray_dispose(self->polygonIndicesPool->items[i]);
  spArrayShortArray_dispose(self->polygonIndicesPool);
  SP_FREE(self);
}

spShortArray* spTriangulator_triangulate(spTriangulator* self, spFloatArray* verticesArray) {
  const float* vertices = verticesArray->items;
  // Input is x, y pairs, and an odd trailing float is ignored.
  int vertexCount = verticesArray->size >> 1;
  // Indices are 16-bit: a larger polygon is not cut at all.
  if (vertexCount > 0x7FFF) vertexCount = 0;
  // indicesArray maps each position in the shrinking polygon to an original vertex number, and
  // starts as 0..n-1.
  spShortArray* indicesArray = self->indicesArray;
  spShortArray_setSize(indicesArray, vertexCount);
  short* indices = indicesArray->items;
  for (int i = 0; i < vertexCount; i++) indices[i] = (short)i;
  spIntArray* isConcaveArray = self->isConcaveArray;
  spIntArray_setSize(isConcaveArray, vertexCount);
  for (int i = 0; i < vertexCount; i++) isConcaveArray->items[i] = IsConcave(i, vertexCount, vertices, indices);

  spShortArray* triangles = self->triangles;
  spShortArray_clear(triangles);
  // With fewer than 3 vertices the cleared, empty triangle list is returned.
  if (vertexCount < 3) return triangles;
  // Reserves 4*(n-2) shorts, which is more than the 3*(n-2) that n-2 triangles need. Example n =
  // 5: 12 are reserved and 9 are used.
  spShortArray_ensureCapacity(triangles, (vertexCount - 2) << 2);

  // Each pass removes exactly one vertex, so the loop ends once three remain.
  while (vertexCount > 3) {
    int* isConcave = isConcaveArray->items;
    int previous = vertexCount - 1, i = 0, next = 1;
    for (;;) {
      if (!isConcave[i]) {
        int p1 = indices[previous] << 1, p2 = indices[i] << 1, p3 = indices[next] << 1;
        float p1x = vertices[p1], p1y = vertices[p1 + 1];
        float p2x = vertices[p2], p2y = vertices[p2 + 1];
        float p3x = vertices[p3], p3y = vertices[p3 + 1];
        bool ear = true;
        // Walks the ring from next+1 up to, but not including, previous, and tests only concave
        // vertices against the candidate triangle.
        for (int ii = (next + 1) % vertexCount; ii != previous; ii = (ii + 1) % vertexCount) {
          if (!isConcave[ii]) continue;
          int v = indices[ii] << 1;
          float vx = vertices[v], vy = vertices[v + 1];
          // The vertex is inside or on the triangle when all three edge tests are non-negative,
          // and then the candidate is rejected.
          if (PositiveArea(p3x, p3y, p1x, p1y, vx, vy) && PositiveArea(p1x, p1y, p2x, p2y, vx, vy) &&
              PositiveArea(p2x, p2y, p3x, p3y, vx, vy)) {
            ear = false;
            break;
          }
        }
        if (ear) break;
      }
      // next == 0 means i is the last position, so the whole ring has been scanned without finding
      // an ear.
      if (next == 0) {
        // No ear anywhere (a degenerate or self-intersecting polygon): cut at the nearest convex
        // vertex at or below the current position, else at the first.
        while (i > 0 && isConcave[i]) i--;
        break;
      }
      previous = i;
      i = next;
      next = (next + 1) % vertexCount;
    }

    // Emits previous, i and next, read through the index map with wraparound.
    spShortArray_add(triangles, indices[(vertexCount + i - 1) % vertexCount]);
    spShortArray_add(triangles, indices[i]);
    spShortArray_add(triangles, indices[(i + 1) % vertexCount]);
    // removeAt shifts the later entries down, so the clipped vertex's old next neighbour now sits
    // at position i.
    spShortArray_removeAt(indicesArray, i);
    spIntArray_removeAt(isConcaveArray, i);
    vertexCount--;

    // Only the two neighbours' surroundings changed, so only their flags are recomputed. Example:
    // 5 vertices with i = 4 clipped leaves vertexCount 4, previousIndex = (4+4-1)%4 = 3 and
    // nextIndex = 0.
    int previousIndex = (vertexCount + i - 1) % vertexCount;
    int nextIndex = i == vertexCount ? 0 : i;
    isConcaveArray->items[previousIndex] = IsConcave(previousIndex, vertexCount, vertices, indices);
    isConcaveArray->items[nextIndex] = IsConcave(nextIndex, vertexCount, vertices, indices);
  }

  // Emits 2, 0, 1, which keeps the same cyclic order as 0, 1, 2.
  if (vertexCount == 3) {
    spShortArray_add(triangles, indices[2]);
    spShortArray_add(triangles, indices[0]);
    spShortArray_add(triangles, indices[1]);
  }
  return triangles;
}

// The index arrays built here store float offsets (vertex index times 2), not vertex numbers.
spArrayFloatArray* spTriangulator_decompose(spTriangulator* self, spFloatArray* verticesArray,
                                            spShortArray* trianglesArray) {
  const float* vertices = verticesArray->items;
  spArrayFloatArray* convexPolygons = self->convexPolygons;
  spArrayShortArray* convexPolygonsIndices = self->convexPolygonsIndices;
  // Polygons returned by the previous call go back to the pools first, so they must not be used
  // after this call.
  for (int i = 0; i < convexPolygons->size; i++) FreePolygon(self, convexPolygons->items[i]);
  spArrayFloatArray_clear(convexPolygons);
  for (int i = 0; i < convexPolygonsIndices->size; i++) FreeIndices(self, convexPolygonsIndices->items[i]);
  spArrayShortArray_clear(convexPolygonsIndices);

  spShortArray* polygonIndices = ObtainIndices(self);
  spShortArray_clear(polygonIndices);
  spFloatArray* polygon = ObtainPolygon(self);
  spFloatArray_clear(polygon);

  // A base of -1 matches no offset, so the first triangle always starts a new polygon.
  int fanBaseIndex = -1, lastWinding = 0;
  const short* triangles = trianglesArray->items;
  for (int i = 0, n = trianglesArray->size; i < n; i += 3) {
    int t1 = triangles[i] << 1, t2 = triangles[i + 1] << 1, t3 = triangles[i + 2] << 1;
    float x1 = vertices[t1], y1 = vertices[t1 + 1];
    float x2 = vertices[t2], y2 = vertices[t2 + 1];
    float x3 = vertices[t3], y3 = vertices[t3 + 1];

    bool merged = false;
    // A triangle with the same first vertex can extend the fan. Its third vertex is added only if
    // the turn from the polygon's last edge to it, and from it back to the first edge, both have
    // the polygon's starting winding.
    if (fanBaseIndex == t1) {
      int o = polygon->size - 4;
      const float* p = polygon->items;
      int winding1 = Winding(p[o], p[o + 1], p[o + 2], p[o + 3], x3, y3);
      int winding2 = Winding(x3, y3, p[0], p[1], p[2], p[3]);
      if (winding1 == lastWinding && winding2 == lastWinding) {
        spFloatArray_add(polygon, x3);
        spFloatArray_add(polygon, y3);
        spShortArray_add(polygonIndices, (short)t3);
        merged = true;
      }
    }
    if (!merged) {
      // On the first triangle the working polygon is still empty, so it goes back to the pools
      // instead of into the results.
      if (polygon->size > 0) {
        spArrayFloatArray_add(convexPolygons, polygon);
        spArrayShortArray_add(convexPolygonsIndices, polygonIndices);
      } else {
        FreePolygon(self, polygon);
        FreeIndices(self, polygonIndices);
      }
      polygon = ObtainPolygon(self);
      spFloatArray_clear(polygon);
      for (float v : {x1, y1, x2, y2, x3, y3}) spFloatArray_add(polygon, v);
      polygonIndices = ObtainIndices(self);
      spShortArray_clear(polygonIndices);
      spShortArray_add(polygonIndices, (short)t1);
      spShortArray_add(polygonIndices, (short)t2);
      spShortArray_add(polygonIndices, (short)t3);
      // The winding of the starting triangle is fixed here, and every later merge into this
      // polygon must match it.
      lastWinding = Winding(x1, y1, x2, y2, x3, y3);
      fanBaseIndex = t1;
    }
  }
  // Flushes the polygon still being built when the triangle list ends.
  if (polygon->size > 0) {
    spArrayFloatArray_add(convexPolygons, polygon);
    spArrayShortArray_add(convexPolygonsIndices, polygonIndices);
  } else {
    FreePolygon(self, polygon);
    FreeIndices(self, polygonIndices);
  }

  // Second pass: a three-index entry whose first two offsets equal this polygon's first and last
  // offsets shares its closing edge, and its third vertex is appended if convexity holds.
  for (int i = 0, n = convexPolygons->size; i < n; i++) {
    polygonIndices = convexPolygonsIndices->items[i];
    // A polygon already absorbed into another has been emptied and is skipped.
    if (polygonIndices->size == 0) continue;
    int firstIndex = polygonIndices->items[0];
    int lastIndex = polygonIndices->items[polygonIndices->size - 1];
    polygon = convexPolygons->items[i];
    int o = polygon->size - 4;
    float* p = polygon->items;
    float prevPrevX = p[o], prevPrevY = p[o + 1], prevX = p[o + 2], prevY = p[o + 3];
    float firstX = p[0], firstY = p[1], secondX = p[2], secondY = p[3];
    int winding = Winding(prevPrevX, prevPrevY, prevX, prevY, firstX, firstY);
    for (int ii = 0; ii < n; ii++) {
      if (ii == i) continue;
      spShortArray* otherIndices = convexPolygonsIndices->items[ii];
      // Only entries that are still bare triangles are candidates, and an emptied entry has size
      // 0.
      if (otherIndices->size != 3) continue;
      int otherFirstIndex = otherIndices->items[0];
      int otherSecondIndex = otherIndices->items[1];
      int otherLastIndex = otherIndices->items[2];
      spFloatArray* otherPoly = convexPolygons->items[ii];
      float x3 = otherPoly->items[otherPoly->size - 2], y3 = otherPoly->items[otherPoly->size - 1];
      if (otherFirstIndex != firstIndex || otherSecondIndex != lastIndex) continue;
      int winding1 = Winding(prevPrevX, prevPrevY, prevX, prevY, x3, y3);
      int winding2 = Winding(x3, y3, firstX, firstY, secondX, secondY);
      // The absorbed triangle is cleared so the final sweep removes it, the tail advances to the
      // new vertex, and the scan over the other entries starts again.
      if (winding1 == winding && winding2 == winding) {
        spFloatArray_clear(otherPoly);
        spShortArray_clear(otherIndices);
        spFloatArray_add(polygon, x3);
        spFloatArray_add(polygon, y3);
        spShortArray_add(polygonIndices, (short)otherLastIndex);
        prevPrevX = prevX;
        prevPrevY = prevY;
        prevX = x3;
        prevY = y3;
        ii = 0;
      }
    }
  }

  // Sweeps from the back so removing an entry does not shift those still to be visited, and the
  // emptied arrays go back to the pools.
  for (int i = convexPolygons->size - 1; i >= 0; i--) {
    polygon = convexPolygons->items[i];
    if (polygon->size > 0) continue;
    spArrayFloatArray_removeAt(convexPolygons, i);
    FreePolygon(self, polygon);
    polygonIndices = convexPolygonsIndices->items[i];
    spArrayShortArray_removeAt(convexPolygonsIndices, i);
    FreeIndices(self, polygonIndices);
  }
  return convexPolygons;
}
