// The page-texture and file hooks until the runner's skeletal sprites give pages their textures:
// a page keeps no texture and the size its "size" line gave; files are read from disk.
#include "skeleton/Atlas.h"
#include "skeleton/extension.h"

void _spAtlasPage_createTexture(spAtlasPage*, const char*) {}
void _spAtlasPage_disposeTexture(spAtlasPage*) {}
char* _spUtil_readFile(const char* path, int* length) { return _spReadFile(path, length); }
