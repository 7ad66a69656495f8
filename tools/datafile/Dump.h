// A readable summary of a data file: its chunks in file order with their sizes, record counts and
// names (objects with their parents, rooms with their layers, sprites with their frame counts,
// sounds with their audio groups, fonts, shaders, scripts), for the `datafile dump` command and
// for tests that check what a file holds.
#pragma once

#include <string>

#include "datafile/DataFileWriter.h"

namespace datafile {

// The summary, one line per chunk and one indented line per record. A file that is not a chunk
// container, or a record reference outside the file, is reported in the text rather than thrown.
std::string Dump(const Bytes& file);

}  // namespace datafile
