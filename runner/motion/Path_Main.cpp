// The path table and the "PATH" chunk reader; see Path.h.
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/Console.h"
#include "core/Error.h"
#include "motion/Path.h"

namespace Path_Main {
int number = 0;
}  // namespace Path_Main

namespace {

// Parallel to the slots: the path (null for an empty slot) and its name (null when it has none).
std::vector<CPath*> g_paths;
std::vector<char*> g_names;

char* CopyName(const char* name) {
  const size_t n = std::strlen(name) + 1;
  char* copy = new char[n];
  std::memcpy(copy, name, n);
  return copy;
}

void FreeSlot(size_t i) {
  delete g_paths[i];
  delete[] g_names[i];
  g_paths[i] = nullptr;
  g_names[i] = nullptr;
}

void FreeAll() {
  for (size_t i = 0; i < g_paths.size(); ++i) FreeSlot(i);
  std::vector<CPath*>().swap(g_paths);
  std::vector<char*>().swap(g_names);
  Path_Main::number = 0;
}

// A new last slot holding path, named after its own number.
int AppendNamed(CPath* path) {
  const int index = Path_Main::number++;
  char name[32];
  std::snprintf(name, sizeof name, "__newpath%d", index);
  g_paths.push_back(path);
  g_names.push_back(CopyName(name));
  return index;
}

bool InRange(int index) { return index >= 0 && index < Path_Main::number; }

uint32_t U32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// The path record: name offset, kind, closed, precision, point count, then the points.
constexpr size_t kRecordSize = 20;
constexpr size_t kPointSize = 12;

}  // namespace

void INITIALIZE_Path() {
  g_paths.clear();
  g_names.clear();
  Path_Main::number = 0;
}

void Path_Init() { FreeAll(); }

void Path_Quit() { FreeAll(); }

bool Path_Load(const uint8_t* chunk, uint32_t size, const uint8_t* base, size_t fileSize) {
  if (size < 4) return false;
  const uint32_t count = U32(chunk);
  if (count > (size - 4) / 4) {
    dbg_csol->Output("PATH chunk refused: %u paths do not fit in its %u bytes\n", count, size);
    return false;
  }
  FreeAll();
  g_paths.assign(count, nullptr);
  g_names.assign(count, nullptr);
  Path_Main::number = static_cast<int>(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t offset = U32(chunk + 4 + 4 * static_cast<size_t>(i));
    if (offset == 0) continue;
    int32_t points = -1;
    if (offset <= fileSize && kRecordSize <= fileSize - offset) std::memcpy(&points, base + offset + 16, 4);
    if (points < 0 || static_cast<uint64_t>(points) * kPointSize > fileSize - offset - kRecordSize) {
      dbg_csol->Output("PATH chunk refused: path %u lies outside the data file or has a bad point count (%d)\n", i,
                       points);
      FreeAll();
      return false;
    }
    const uint8_t* record = base + offset;
    int32_t kind, precision;
    std::memcpy(&kind, record + 4, 4);
    std::memcpy(&precision, record + 12, 4);
    // The subdivision depth is held to its range: a stored depth beyond it would make the smooth
    // curve of a damaged record (or one with huge coordinates) grow without bound.
    precision = precision < 0 ? 0 : (precision > 8 ? 8 : precision);
    CPath* path = new CPath();
    path->LoadFromRecord(kind, U32(record + 8) != 0, precision, record + kRecordSize, points);
    g_paths[i] = path;
    // A record without a readable name keeps its path, named as a path made at run time would be.
    const uint32_t nameOffset = U32(record);
    const char* name = nullptr;
    if (nameOffset != 0 && nameOffset < fileSize)
      if (std::memchr(base + nameOffset, 0, fileSize - nameOffset) != nullptr)
        name = reinterpret_cast<const char*>(base + nameOffset);
    char fallback[32];
    if (name == nullptr) {
      std::snprintf(fallback, sizeof fallback, "__newpath%u", i);
      name = fallback;
    }
    g_names[i] = CopyName(name);
  }
  return true;
}

int Path_Number() { return Path_Main::number; }

int CountPaths() {
  int n = 0;
  for (CPath* p : g_paths) n += p != nullptr ? 1 : 0;
  return n;
}

bool Path_Exists(int index) { return Path_Data(index) != nullptr; }

CPath* Path_Data(int index) { return InRange(index) ? g_paths[static_cast<size_t>(index)] : nullptr; }

const char* Path_Name(int index) {
  if (Path_Data(index) == nullptr) return "<undefined>";
  const char* name = g_names[static_cast<size_t>(index)];
  return name != nullptr ? name : "";
}

int Path_Find(const char* name) {
  if (name == nullptr) return -1;
  for (int i = 0; i < Path_Main::number; ++i) {
    const char* n = g_names[static_cast<size_t>(i)];
    if (g_paths[static_cast<size_t>(i)] != nullptr && n != nullptr && std::strcmp(n, name) == 0) return i;
  }
  return -1;
}

int Path_Add() { return AppendNamed(new CPath()); }

int Path_Duplicate(int index) {
  CPath* source = Path_Data(index);
  if (source == nullptr) return -1;
  CPath* copy = new CPath();
  copy->Assign(source);
  return AppendNamed(copy);
}

bool Path_Assign(int target, int source) {
  CPath* from = Path_Data(source);
  if (from == nullptr || !InRange(target)) return false;
  if (target == source) {
    QZError("ERROR: Can not assign a path to itself!");
    return false;
  }
  CPath*& to = g_paths[static_cast<size_t>(target)];
  if (to == nullptr) to = new CPath();
  to->Assign(from);
  return true;
}

bool Path_Delete(int index) {
  if (Path_Data(index) == nullptr) return false;
  FreeSlot(static_cast<size_t>(index));
  return true;
}
