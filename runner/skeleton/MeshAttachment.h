// spMeshAttachment: a textured, deformable triangle mesh. A linked mesh (parentMesh set) shares its
// parent's vertex data, region UVs, triangles and edges, and owns only its name, path and uvs; it
// must not outlive the parent.
#pragma once

#include "skeleton/Color.h"
#include "skeleton/VertexAttachment.h"

struct spMeshAttachment {
  spVertexAttachment super;
  void* rendererObject;  // the atlas region; not owned
  int regionOffsetX, regionOffsetY;
  int regionWidth, regionHeight;
  int regionOriginalWidth, regionOriginalHeight;
  float regionU, regionV, regionU2, regionV2;
  int regionDegrees;
  char* path;
  float* regionUVs;  // worldVerticesLength floats, within the unstripped image
  float* uvs;        // owned: texture coordinates computed by updateUVs
  int trianglesCount;
  unsigned short* triangles;
  spColor color;
  int hullLength;
  spMeshAttachment* parentMesh;
  int edgesCount;
  int* edges;
  float width, height;
};

spMeshAttachment* spMeshAttachment_create(const char* name);
void spMeshAttachment_updateUVs(spMeshAttachment* self);
void spMeshAttachment_setParentMesh(spMeshAttachment* self, spMeshAttachment* parentMesh);
spMeshAttachment* spMeshAttachment_newLinkedMesh(spMeshAttachment* self);
