/*
 * Builds attachments for a skeleton reader from an atlas: CreateAttachment, installed as the
 * loader's create operation, looks up the path as a region name for region and mesh kinds and
 * copies the region's texture coordinates, rotation, offsets and sizes into the new attachment,
 * keeping the region itself as its rendererObject. Bounding box, path, point and clipping
 * attachments need no region and are made directly. A missing region or unknown type leaves an
 * error on the loader and answers null.
 */
#include "skeleton/AtlasAttachmentLoader.h"

#include "skeleton/Atlas.h"
#include "skeleton/BoundingBoxAttachment.h"
#include "skeleton/ClippingAttachment.h"
#include "skeleton/MeshAttachment.h"
#include "skeleton/PathAttachment.h"
#include "skeleton/PointAttachment.h"
#include "skeleton/RegionAttachment.h"
#include "skeleton/extension.h"

namespace {

// Looks the path up by name in the loader's atlas; on a miss it sets the loader's error to "Region
// not found: " plus the path before answering null.
spAtlasRegion* FindRegion(spAttachmentLoader* loader, const char* path) {
  spAtlasRegion* region = spAtlas_findRegion(((spAtlasAttachmentLoader*)loader)->atlas, path);
  if (!region) _spAttachmentLoader_setError(loader, "Region not found: ", path);
  return region;
}

// The skin argument is not used; the region is found by path, while name becomes the attachment's
// name.
spAttachment* CreateAttachment(spAttachmentLoader* loader, spSkin*, int type, const char* name, const char* path) {
  switch (type) {
    case SP_ATTACHMENT_REGION: {
      spAtlasRegion* region = FindRegion(loader, path);
      if (!region) return nullptr;
      spRegionAttachment* attachment = spRegionAttachment_create(name);
      attachment->rendererObject = region;
      // The region's rotation in degrees is passed along with its UV corners, so the attachment
      // can lay out a region rotated 90 degrees.
      spRegionAttachment_setUVs(attachment, region->u, region->v, region->u2, region->v2, (float)region->degrees);
      attachment->regionOffsetX = region->offsetX;
      attachment->regionOffsetY = region->offsetY;
      attachment->regionWidth = region->width;
      attachment->regionHeight = region->height;
      attachment->regionOriginalWidth = region->originalWidth;
      attachment->regionOriginalHeight = region->originalHeight;
      return &attachment->super;
    }
    case SP_ATTACHMENT_MESH:
    // A linked mesh gets the same record and region data as a plain mesh.
    case SP_ATTACHMENT_LINKED_MESH: {
      spAtlasRegion* region = FindRegion(loader, path);
      if (!region) return nullptr;
      spMeshAttachment* attachment = spMeshAttachment_create(name);
      attachment->rendererObject = region;
      attachment->regionU = region->u;
      attachment->regionV = region->v;
      attachment->regionU2 = region->u2;
      attachment->regionV2 = region->v2;
      attachment->regionDegrees = region->degrees;
      attachment->regionOffsetX = region->offsetX;
      attachment->regionOffsetY = region->offsetY;
      attachment->regionWidth = region->width;
      attachment->regionHeight = region->height;
      attachment->regionOriginalWidth = region->originalWidth;
      attachment->regionOriginalHeight = region->originalHeight;
      return &attachment->super.super;
    }
    case SP_ATTACHMENT_BOUNDING_BOX:
      return &spBoundingBoxAttachment_create(name)->super.super;
    case SP_ATTACHMENT_PATH:
      return &spPathAttachment_create(name)->super.super;
    case SP_ATTACHMENT_POINT:
      return &spPointAttachment_create(name)->super;
    case SP_ATTACHMENT_CLIPPING:
      return &spClippingAttachment_create(name)->super.super;
    default:
      // Any other type value, for example 7, leaves "Unknown attachment type: 7" and answers null.
      _spAttachmentLoader_setUnknownTypeError(loader, type);
      return nullptr;
  }
}

}  // namespace

spAtlasAttachmentLoader* spAtlasAttachmentLoader_create(spAtlas* atlas) {
  spAtlasAttachmentLoader* self = SP_CALLOC(spAtlasAttachmentLoader, 1);
  // Disposal only deinitializes the base loader, which frees its ops and error strings but not the
  // atlas; no configure or dispose hooks are installed.
  _spAttachmentLoader_init(&self->super, _spAttachmentLoader_deinit, CreateAttachment, nullptr, nullptr);
  self->atlas = atlas;
  return self;
}
