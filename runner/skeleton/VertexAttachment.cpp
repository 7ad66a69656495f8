/*
 * Shared vertex-attachment code: it gives each attachment an id, owns and copies the bone and
 * vertex lists, and computes world positions. Unweighted vertices get one transform by the slot's
 * bone. Weighted vertices get the sum, over their influences, of each bone's transform times the
 * weight.
 */
#include "skeleton/VertexAttachment.h"

#include <cstring>

#include "skeleton/Bone.h"
#include "skeleton/Skeleton.h"
#include "skeleton/Slot.h"
#include "skeleton/extension.h"

namespace {
// Every vertex attachment (copies and linked meshes too) takes the next id; deform timelines key
// their property on it.
int s_nextVertexAttachmentId = 0;

template <typename T>
void CopyList(T*& to, int& toCount, const T* from, int fromCount) {
  // Whatever the target held is freed first. A null source leaves it null with count 0.
  SP_FREE(to);
  to = nullptr;
  toCount = 0;
  if (!from) return;
  to = SP_MALLOC(T, fromCount);
  memcpy(to, from, sizeof(T) * (size_t)fromCount);
  toCount = fromCount;
}
}  // namespace

void _spVertexAttachment_init(spVertexAttachment* self) {
  // Ids grow by one on each init and are never reused. deformAttachment starts as the attachment
  // itself.
  self->id = s_nextVertexAttachmentId++;
  self->deformAttachment = self;
}

void _spVertexAttachment_deinit(spVertexAttachment* self) {
  _spAttachment_deinit(&self->super);
  SP_FREE(self->bones);
  SP_FREE(self->vertices);
}

void spVertexAttachment_copyTo(spVertexAttachment* from, spVertexAttachment* to) {
  CopyList(to->bones, to->bonesCount, from->bones, from->bonesCount);
  CopyList(to->vertices, to->verticesCount, from->vertices, from->verticesCount);
  to->worldVerticesLength = from->worldVerticesLength;
}

void spVertexAttachment_computeWorldVertices(spVertexAttachment* self, spSlot* slot, int start, int count,
                                             float* worldVertices, int offset, int stride) {
  // Example: count 8, offset 0, stride 2 give end = 8, so four vertices are written.
  int end = offset + (count >> 1) * stride;
  // A slot with deformCount 0 counts as having no deform.
  float* deform = slot->deformCount > 0 ? slot->deform : nullptr;
  if (!self->bones) {
    const float* vertices = deform ? deform : self->vertices;
    const spBone* bone = slot->bone;
    float a = bone->a, b = bone->b, c = bone->c, d = bone->d, x = bone->worldX, y = bone->worldY;
    for (int v = start, w = offset; w < end; v += 2, w += stride) {
      float vx = vertices[v], vy = vertices[v + 1];
      worldVertices[w] = vx * a + vy * b + x;
      worldVertices[w + 1] = vx * c + vy * d + y;
    }
    return;
  }
  // Skips the first start/2 vertices in the bone list. Each vertex uses 1 + n entries and n
  // influences, each influence being 3 setup floats and 2 deform floats. Example: vertices with 2
  // and then 1 influences and start = 4 give v = 5 and skip = 3, so b = 9 and f = 6.
  int v = 0, skip = 0;
  for (int i = 0; i < start; i += 2) {
    int n = self->bones[v];
    v += n + 1;
    skip += n;
  }
  spBone** skeletonBones = slot->bone->skeleton->bones;
  const float* vertices = self->vertices;
  for (int w = offset, b = skip * 3, f = skip << 1; w < end; w += stride) {
    float wx = 0, wy = 0;
    int n = self->bones[v++];
    n += v;
    for (; v < n; v++, b += 3, f += 2) {
      const spBone* bone = skeletonBones[self->bones[v]];
      float vx = vertices[b], vy = vertices[b + 1], weight = vertices[b + 2];
      if (deform) {
        vx += deform[f];
        vy += deform[f + 1];
      }
      wx += (vx * bone->a + vy * bone->b + bone->worldX) * weight;
      wy += (vx * bone->c + vy * bone->d + bone->worldY) * weight;
    }
    worldVertices[w] = wx;
    worldVertices[w + 1] = wy;
  }
}
