// spAtlasAttachmentLoader: the attachment loader that binds region and mesh attachments to the
// regions of an atlas it does not own; a missing region is the error "Region not found: " + path.
#pragma once

#include "skeleton/AttachmentLoader.h"

struct spAtlas;

struct spAtlasAttachmentLoader {
  spAttachmentLoader super;
  spAtlas* atlas;
};

spAtlasAttachmentLoader* spAtlasAttachmentLoader_create(spAtlas* atlas);
