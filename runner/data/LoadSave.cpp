// Least behaviour of the file areas (see LoadSave.h): names are used as given.
#include "data/LoadSave.h"

#include <sys/stat.h>

#include <cstdio>

#include "core/Console.h"
#include "core/MemoryManager.h"

bool LoadSave::BundleFileExists(const char* name) {
  struct stat st;
  return name != nullptr && name[0] != 0 && stat(name, &st) == 0;
}

bool LoadSave::SaveFileExists(const char*) { return false; }

unsigned char* LoadSave::ReadBundleFile(const char* name, int* size) { return _ReadFile(name, size); }

unsigned char* LoadSave::ReadSaveFile(const char*, int*) { return nullptr; }

unsigned char* LoadSave::_ReadFile(const char* path, int* size) {
  if (path == nullptr) return nullptr;
  FILE* f = fopen(path, "rb");
  if (f == nullptr) {
    char prefix[1024];
    snprintf(prefix, sizeof prefix, "_ReadFile : %s ", path);
    perror(prefix);
    dbg_csol->Output("filename is %s\n", path);
    return nullptr;
  }
  char iobuf[32768];
  setvbuf(f, iobuf, _IOFBF, sizeof iobuf);
  fseek(f, 0, SEEK_END);
  long length = ftell(f);
  fseek(f, 0, SEEK_SET);
  if (length < 0) length = 0;
  unsigned char* data = static_cast<unsigned char*>(MemoryManager::Alloc(static_cast<size_t>(length) + 1, __FILE__, __LINE__, false));
  if (data == nullptr) {
    fclose(f);
    return nullptr;
  }
  data[length] = 0;
  long done = 0;
  while (done < length) {
    size_t n = fread(data + done, 1, static_cast<size_t>(length - done), f);
    if (n == 0) {
      printf("read underflow detected");
      break;
    }
    done += static_cast<long>(n);
  }
  fclose(f);
  if (size != nullptr) *size = static_cast<int>(length);
  return data;
}
