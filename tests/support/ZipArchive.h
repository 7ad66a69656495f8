// Zip archives made by tests, with libzip.
#pragma once

#include <string>
#include <vector>

struct ZipEntry {
  std::string name;
  std::string data;  // a folder when the name ends in "/"
  int mode = -1;     // Unix permission bits recorded, -1 for none
};

// Writes a zip archive of the entries (a test failure when libzip refuses).
void MakeZip(const std::string& path, const std::vector<ZipEntry>& entries);
