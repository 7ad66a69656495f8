// Loads the image chunks of a data file written by tools/datafile the way the data-file loader
// does: the file's extent registered for the bounds-checked readers, then the page-entry, sprite,
// background, texture-group, embedded-image and texture chunks read in file order. The bytes are
// read and rewritten in place, so they must outlive the assets loaded from them.
#pragma once

#include "datafile/DataFileWriter.h"

namespace testimg {

void LoadImageChunks(datafile::Bytes& file);

// Empties every table LoadImageChunks fills, frees the pages' texture slots and forgets the file.
void FreeImageChunks();

}  // namespace testimg
