// spVertexAttachment: the shared layer of bounding box, mesh, path and clipping attachments: the
// setup vertices (unweighted x, y pairs in the slot bone's space, or weighted (x, y, weight)
// triples per influence with a bone list of {count, bone indices...} per vertex) and their world
// positions.
#pragma once

#include "skeleton/Attachment.h"

struct spSlot;

struct spVertexAttachment {
  spAttachment super;
  int bonesCount;
  int* bones;  // owned; null for unweighted vertices
  int verticesCount;
  float* vertices;  // owned
  int worldVerticesLength;
  spVertexAttachment* deformAttachment;
  int id;
};

void _spVertexAttachment_init(spVertexAttachment* self);
void _spVertexAttachment_deinit(spVertexAttachment* self);
// to gets its own copies of from's bone and vertex lists and its world-vertex length.
void spVertexAttachment_copyTo(spVertexAttachment* from, spVertexAttachment* to);
// count / 2 world vertices from float start (even) of the world-vertex array, written as x, y at
// out[offset], out[offset + stride], ...; the slot's deform values, when it has some, replace the
// setup vertices (unweighted) or offset each influence (weighted). Allocates nothing.
void spVertexAttachment_computeWorldVertices(spVertexAttachment* self, spSlot* slot, int start, int count,
                                             float* worldVertices, int offset, int stride);
