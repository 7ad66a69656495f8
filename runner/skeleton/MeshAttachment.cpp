/*
 * Creates, copies and disposes mesh attachments and maps their region UVs into atlas texture
 * space. A mesh either owns its vertex data, region UVs, triangles and edges, or, when parentMesh
 * is set, borrows them from that parent through setParentMesh. Dispose and Copy are installed as
 * the attachment's hooks by create, and both branch on parentMesh so that shared arrays are freed
 * only by their owner. newLinkedMesh chains CopyRegion, setParentMesh and updateUVs, so a linked
 * mesh ends up with its own uvs computed for its own region.
 */
#include "skeleton/MeshAttachment.h"

#include <cstring>

#include "skeleton/extension.h"

namespace {

// A linked mesh's vertex data, region UVs, triangles and edges belong to its parent, so it
// releases only its path, its uvs and the base attachment. An unlinked mesh also releases its
// vertex-attachment part and those arrays.
void Dispose(spAttachment* attachment) {
  spMeshAttachment* self = (spMeshAttachment*)attachment;
  SP_FREE(self->path);
  SP_FREE(self->uvs);
  if (!self->parentMesh) {
    _spVertexAttachment_deinit(&self->super);
    SP_FREE(self->regionUVs);
    SP_FREE(self->triangles);
    SP_FREE(self->edges);
  } else {
    _spAttachment_deinit(attachment);
  }
  SP_FREE(self);
}

// The region placement and color are copied as values, and rendererObject is copied as a pointer.
// The path is duplicated so that each mesh frees its own copy in Dispose.
void CopyRegion(spMeshAttachment* to, const spMeshAttachment* from) {
  to->rendererObject = from->rendererObject;
  to->regionOffsetX = from->regionOffsetX;
  to->regionOffsetY = from->regionOffsetY;
  to->regionWidth = from->regionWidth;
  to->regionHeight = from->regionHeight;
  to->regionOriginalWidth = from->regionOriginalWidth;
  to->regionOriginalHeight = from->regionOriginalHeight;
  to->regionU = from->regionU;
  to->regionV = from->regionV;
  to->regionU2 = from->regionU2;
  to->regionV2 = from->regionV2;
  to->regionDegrees = from->regionDegrees;
  to->path = SP_STRDUP(from->path);
  to->color = from->color;
}

// Makes count elements; the memcpy is skipped when count is zero or negative.
template <typename T>
T* CopyOf(const T* items, int count) {
  T* copy = SP_MALLOC(T, count);
  if (count > 0) memcpy(copy, items, sizeof(T) * (size_t)count);
  return copy;
}

// A linked mesh copies as a new linked mesh, and newLinkedMesh resolves the parent, so the copy
// keeps sharing the parent's arrays rather than duplicating them. An unlinked mesh copies every
// array. regionUVs and uvs are both worldVerticesLength floats. Edges are copied only when there
// are some; otherwise they stay as create left them.
spAttachment* Copy(spAttachment* attachment) {
  spMeshAttachment* self = (spMeshAttachment*)attachment;
  if (self->parentMesh) return &spMeshAttachment_newLinkedMesh(self)->super.super;
  spMeshAttachment* copy = spMeshAttachment_create(attachment->name);
  CopyRegion(copy, self);
  spVertexAttachment_copyTo(&self->super, &copy->super);
  int length = self->super.worldVerticesLength;
  copy->regionUVs = CopyOf(self->regionUVs, length);
  copy->uvs = CopyOf(self->uvs, length);
  copy->trianglesCount = self->trianglesCount;
  copy->triangles = CopyOf(self->triangles, self->trianglesCount);
  copy->hullLength = self->hullLength;
  if (self->edgesCount > 0) {
    copy->edgesCount = self->edgesCount;
    copy->edges = CopyOf(self->edges, self->edgesCount);
  }
  copy->width = self->width;
  copy->height = self->height;
  return &copy->super.super;
}

}  // namespace

// The color starts as opaque white.
spMeshAttachment* spMeshAttachment_create(const char* name) {
  spMeshAttachment* self = SP_CALLOC(spMeshAttachment, 1);
  _spVertexAttachment_init(&self->super);
  self->color = {1, 1, 1, 1};
  _spAttachment_init(&self->super.super, name, SP_ATTACHMENT_MESH, Dispose, Copy);
  return self;
}

// Replaces uvs with worldVerticesLength floats. textureWidth recovers the whole texture's pixel
// width from the region's width and its U span. u is moved back by the stripped margin, and w
// spans the original, unstripped image, so regionUVs in 0..1 cover that image. Example
// (unrotated): regionWidth 100, regionU 0.5, regionU2 0.6 gives textureWidth 1000; offsetX 20
// gives u 0.48; originalWidth 150 gives w 0.15. Region U 0 then maps to 0.48 and region U 1 maps
// to 0.63.
void spMeshAttachment_updateUVs(spMeshAttachment* self) {
  int n = self->super.worldVerticesLength;
  SP_FREE(self->uvs);
  float* uvs = self->uvs = SP_MALLOC(float, n);
  const float* regionUVs = self->regionUVs;
  float u = self->regionU, v = self->regionV;
  float regionWidth = (float)self->regionWidth, regionHeight = (float)self->regionHeight;
  float originalWidth = (float)self->regionOriginalWidth, originalHeight = (float)self->regionOriginalHeight;
  float offsetX = (float)self->regionOffsetX, offsetY = (float)self->regionOffsetY;
  float textureWidth, textureHeight, w, h;
  switch (self->regionDegrees) {
    // The region is stored turned a quarter in the atlas, so its height runs along U. The output U
    // comes from the source V, and the output V from 1 minus the source U.
    case 90:
      textureWidth = regionHeight / (self->regionU2 - self->regionU);
      textureHeight = regionWidth / (self->regionV2 - self->regionV);
      u -= (originalHeight - offsetY - regionHeight) / textureWidth;
      v -= (originalWidth - offsetX - regionWidth) / textureHeight;
      w = originalHeight / textureWidth;
      h = originalWidth / textureHeight;
      for (int i = 0; i < n; i += 2) {
        uvs[i] = u + regionUVs[i + 1] * w;
        uvs[i + 1] = v + (1 - regionUVs[i]) * h;
      }
      return;
    // Both axes are mirrored, so each offset is taken from the opposite edge.
    case 180:
      textureWidth = regionWidth / (self->regionU2 - self->regionU);
      textureHeight = regionHeight / (self->regionV2 - self->regionV);
      u -= (originalWidth - offsetX - regionWidth) / textureWidth;
      v -= offsetY / textureHeight;
      w = originalWidth / textureWidth;
      h = originalHeight / textureHeight;
      for (int i = 0; i < n; i += 2) {
        uvs[i] = u + (1 - regionUVs[i]) * w;
        uvs[i + 1] = v + (1 - regionUVs[i + 1]) * h;
      }
      return;
    // The output U is 1 minus the source V, and the output V is the source U.
    case 270:
      textureWidth = regionWidth / (self->regionU2 - self->regionU);
      textureHeight = regionHeight / (self->regionV2 - self->regionV);
      u -= offsetY / textureWidth;
      v -= offsetX / textureHeight;
      w = originalHeight / textureWidth;
      h = originalWidth / textureHeight;
      for (int i = 0; i < n; i += 2) {
        uvs[i] = u + (1 - regionUVs[i + 1]) * w;
        uvs[i + 1] = v + regionUVs[i] * h;
      }
      return;
    // Any other angle is handled as unrotated. V's offset is measured from the opposite edge to
    // U's.
    default:
      textureWidth = regionWidth / (self->regionU2 - self->regionU);
      textureHeight = regionHeight / (self->regionV2 - self->regionV);
      u -= offsetX / textureWidth;
      v -= (originalHeight - offsetY - regionHeight) / textureHeight;
      w = originalWidth / textureWidth;
      h = originalHeight / textureHeight;
      for (int i = 0; i < n; i += 2) {
        uvs[i] = u + regionUVs[i] * w;
        uvs[i + 1] = v + regionUVs[i + 1] * h;
      }
  }
}

// The arrays are shared by pointer, not copied. With a null parent only the link is cleared, and
// whatever arrays were already set stay.
void spMeshAttachment_setParentMesh(spMeshAttachment* self, spMeshAttachment* parent) {
  self->parentMesh = parent;
  if (!parent) return;
  self->super.bones = parent->super.bones;
  self->super.bonesCount = parent->super.bonesCount;
  self->super.vertices = parent->super.vertices;
  self->super.verticesCount = parent->super.verticesCount;
  self->regionUVs = parent->regionUVs;
  self->triangles = parent->triangles;
  self->trianglesCount = parent->trianglesCount;
  self->hullLength = parent->hullLength;
  self->super.worldVerticesLength = parent->super.worldVerticesLength;
  self->edges = parent->edges;
  self->edgesCount = parent->edgesCount;
  self->width = parent->width;
  self->height = parent->height;
}

// A mesh that is itself linked links the copy to its own parent, so links never chain more than
// one level. The deform attachment is carried over from self. The uvs are then computed for the
// copied region.
spMeshAttachment* spMeshAttachment_newLinkedMesh(spMeshAttachment* self) {
  spMeshAttachment* copy = spMeshAttachment_create(self->super.super.name);
  CopyRegion(copy, self);
  copy->super.deformAttachment = self->super.deformAttachment;
  spMeshAttachment_setParentMesh(copy, self->parentMesh ? self->parentMesh : self);
  spMeshAttachment_updateUVs(copy);
  return copy;
}
