// In-memory files (_QZFILE): a whole file held in a grow buffer whose cursor is the file position,
// written back only when closed, to the path resolved when it was opened. See LoadSave.h.
#include <sys/stat.h>

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <string>

#include "core/MemoryManager.h"
#include "data/Buffer.h"
#include "data/FileWriter.h"
#include "data/LoadSave.h"

namespace {

bool Has(const char* mode, char c) { return std::strchr(mode, c) != nullptr; }
bool Loads(const char* mode) { return Has(mode, 'r') || Has(mode, 'a'); }
bool Writes(const char* mode) { return Has(mode, 'w') || Has(mode, 'a') || Has(mode, '+'); }

locale_t CLocale() {
  static locale_t c = newlocale(LC_NUMERIC_MASK, "C", nullptr);
  return c;
}

// Characters a number text of strtod can be made of ("nan(...)" included).
bool NumberChar(uint8_t c) { return std::isalnum(c) || c == '.' || c == '+' || c == '-' || c == '_' || c == '(' || c == ')'; }

}  // namespace

namespace {

// An open file over the loaded bytes (null: none; taken over) that writes back to the resolved
// path when the mode writes; null for a mode that only reads a file that was not loaded, and for a
// mode that writes to the empty path (a refused name), whose bytes could never be written.
_QZFILE* Open(unsigned char* data, int length, const char* writePath, const char* mode) {
  const bool writable = Writes(mode);
  if ((data == nullptr && !writable) || (writable && writePath[0] == '\0')) {
    MemoryManager::Free(data);
    return nullptr;
  }
  auto* file = static_cast<_QZFILE*>(MemoryManager::Alloc(sizeof(_QZFILE), __FILE__, __LINE__, true));
  if (data != nullptr) {
    // The loaded block becomes the buffer's memory: capacity = the file's length.
    file->m_pBuffer = new Buffer_Standard(data, length, eBuffer_Format_Grow, 1, true);
    if (Has(mode, 't') && length > 2 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF)
      file->m_pBuffer->m_Seek = 3;
    if (writable) {
      // A loaded file that is written keeps its loaded bytes, also beyond the furthest write.
      file->m_pBuffer->m_UsedSize = length;
      if (Has(mode, 'a')) file->m_pBuffer->m_Seek = length;
    }
  } else {
    file->m_pBuffer = new Buffer_Standard(0, eBuffer_Format_Grow, 1);
  }
  file->m_bText = Has(mode, 't');
  if (writable) {
    size_t n = std::strlen(writePath);
    file->m_pPath = static_cast<char*>(MemoryManager::Alloc(n + 1, __FILE__, __LINE__, false));
    std::memcpy(file->m_pPath, writePath, n + 1);
    file->m_bWriteBack = true;
  }
  return file;
}
}  // namespace

_QZFILE* LoadSave::fopen(const char* name, const char* mode) {
  if (name == nullptr || mode == nullptr) return nullptr;
  int length = 0;
  unsigned char* data = nullptr;
  if (Loads(mode)) {
    data = ReadBundleFile(name, &length);
    if (data == nullptr) data = ReadSaveFile(name, &length);
  }
  char path[LOADSAVE_NAME_MAX];
  _GetSaveFileName(path, sizeof path, name);
  return Open(data, length, path, mode);
}

_QZFILE* LoadSave::_fopen(const char* path, const char* mode, const char* writePath) {
  if (path == nullptr || mode == nullptr) return nullptr;
  if (writePath == nullptr) writePath = path;
  int length = 0;
  unsigned char* data = nullptr;
  // A writable mode of a file not there yet starts empty, without a failed read to report (a
  // file the background writer still has to write counts as there).
  struct stat st;
  if (Loads(mode) && path[0] != '\0') FileWriter_WaitForPath(path);
  if (Loads(mode) && path[0] != '\0' && (!Writes(mode) || stat(path, &st) == 0)) data = _ReadFile(path, &length);
  return Open(data, length, writePath, mode);
}

bool LoadSave::fclose(_QZFILE* file) {
  if (file == nullptr) return false;
  bool ok = true;
  if (file->m_bWriteBack && file->m_pPath != nullptr) {
    // The used range, written where the file was resolved when it was opened.
    IBuffer* b = file->m_pBuffer;
    int offset = 0, size = -1;
    if (!b->UsedRange(offset, size)) size = 0;
    ok = _WriteFileAt(file->m_pPath, b->m_pData + offset, size);
  }
  MemoryManager::Free(file->m_pPath);
  delete file->m_pBuffer;
  MemoryManager::Free(file);
  return ok;
}

int LoadSave::fseek(_QZFILE* file, int offset, int whence) {
  if (whence == 2) {
    // From the end of the file, which for a written file may lie before the buffer's capacity.
    int p = flength(file) - (offset > 0 ? offset : 0);
    file->m_pBuffer->m_Seek = p > 0 ? p : 0;
    return file->m_pBuffer->m_Seek;
  }
  return file->m_pBuffer->Seek(whence, offset);
}

int LoadSave::ftell(_QZFILE* file) { return file->m_pBuffer->m_Seek; }

int LoadSave::flength(_QZFILE* file) {
  const IBuffer* b = file->m_pBuffer;
  return file->m_bWriteBack ? b->m_UsedSize : b->m_Size;
}

bool LoadSave::qzfeof(_QZFILE* file) { return file->m_pBuffer->m_Seek >= flength(file); }

bool LoadSave::qzfeoln(_QZFILE* file) {
  if (qzfeof(file)) return true;
  uint8_t c = file->m_pBuffer->m_pData[file->m_pBuffer->m_Seek];
  return c == '\r' || c == '\n';
}

int LoadSave::fgetc(_QZFILE* file) {
  IBuffer* b = file->m_pBuffer;
  if (b->m_Seek >= flength(file)) {
    ++b->m_Seek;
    return -1;
  }
  return static_cast<int8_t>(b->m_pData[b->m_Seek++]);
}

int LoadSave::freadreal(_QZFILE* file, double* out) {
  IBuffer* b = file->m_pBuffer;
  const int end = flength(file);
  int p = b->m_Seek;
  while (p < end && std::isspace(b->m_pData[p])) ++p;
  b->m_Seek = p;
  *out = 0.0;
  if (p >= end) return 0;
  // strtod needs a terminated text: the run of characters a number can be made of.
  int q = p;
  while (q < end && NumberChar(b->m_pData[q])) ++q;
  std::string text(reinterpret_cast<const char*>(b->m_pData + p), static_cast<size_t>(q - p));
  char* stop = nullptr;
  double value = strtod_l(text.c_str(), &stop, CLocale());
  int used = static_cast<int>(stop - text.c_str());
  if (used > 0) *out = value;
  b->m_Seek += used;
  return used;
}

int LoadSave::fread(void* destination, int size, int count, _QZFILE* file) {
  IBuffer* b = file->m_pBuffer;
  const int64_t left = static_cast<int64_t>(flength(file)) - b->m_Seek;
  int64_t n = static_cast<int64_t>(size) * count;
  if (n > left) n = left;
  if (n <= 0) return 0;
  return b->Read(destination, 1, static_cast<int>(n));
}

int LoadSave::fwrite(const void* source, int size, int count, _QZFILE* file) {
  const int64_t n = static_cast<int64_t>(size) * count;
  if (source == nullptr || n <= 0 || n > 0x7FFFF000) return 0;
  // Appending doubles the block, so a file written piece by piece costs linear time.
  if (file->m_pBuffer->WriteArray(eBuffer_U8, static_cast<const uint8_t*>(source), static_cast<int>(n)) != BUFFER_OK)
    return 0;
  return static_cast<int>(n);
}

int LoadSave::fputs(_QZFILE* file, const char* text) {
  if (text == nullptr || text[0] == '\0') return 0;
  static const uint8_t kCR = '\r';
  IBuffer* b = file->m_pBuffer;
  const auto* p = reinterpret_cast<const uint8_t*>(text);
  const uint8_t* run = p;
  int written = 0;
  for (; *p != 0; ++p) {
    if (*p != '\n' || (p > reinterpret_cast<const uint8_t*>(text) && p[-1] == '\r')) continue;
    int n = static_cast<int>(p - run);
    if (n > 0 && b->WriteArray(eBuffer_U8, run, n) == BUFFER_OK) written += n;
    if (b->WriteArray(eBuffer_U8, &kCR, 1) == BUFFER_OK) ++written;
    run = p;
  }
  int n = static_cast<int>(p - run);
  if (n > 0 && b->WriteArray(eBuffer_U8, run, n) == BUFFER_OK) written += n;
  return written;
}
