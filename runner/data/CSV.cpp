// Comma-separated text into a grid; see CSV.h.
#include "data/CSV.h"

#include <cstring>

#include "core/MemoryManager.h"
#include "core/RValue.h"
#include "data/DS_Grid.h"
#include "data/DS_Tables.h"
#include "data/Function_DataStructures.h"
#include "data/LoadSave.h"

using namespace Function_Data_Structures;

namespace {

bool IsBreak(char c) { return c == '\r' || c == '\n'; }

// Walks one line's fields: emit(column, text) for each field's text as the field rule reads it.
template <typename Emit>
void ForFields(const char* line, char* buffer, Emit emit) {
  // quoting is true inside a quoted field, so commas stay text. pendingQuote holds a quote seen
  // mid-field until a second one makes it a literal quote. For example, a,"b,c",x""y gives a, then
  // b,c, then x"y.
  bool quoting = false, fieldStart = true, pendingQuote = false;
  int column = 0;
  size_t length = 0;
  for (const char* p = line; *p != '\0'; ++p) {
    const char c = *p;
    if (c == '"') {
      // A quote closes quoting only just before a comma or the end of the line. Any other quote
      // inside a quoted field goes through the pending-quote rule.
      if (quoting && (p[1] == ',' || p[1] == '\0')) {
        quoting = false;
      } else if (fieldStart) {
        quoting = true;
      } else if (pendingQuote) {
        buffer[length++] = '"';
        pendingQuote = false;
      } else {
        pendingQuote = true;
      }
      fieldStart = false;
      continue;
    }
    if (c == ',' && !quoting) {
      // The field is cut in the shared buffer and emitted before the buffer is reused, so emit
      // must copy the text.
      buffer[length] = '\0';
      emit(column++, buffer);
      length = 0;
      fieldStart = true;
      continue;
    }
    buffer[length++] = c;
    fieldStart = false;
  }
  buffer[length] = '\0';
  // The last field is emitted even when empty, so a line ending in a comma has one more field.
  emit(column, buffer);
}

}  // namespace

int _CountLinesInText(const char* text) {
  if (text == nullptr) return 0;
  int count = 0;
  // Starting true counts a line that begins at the first byte. CRLF, LF and blank lines all only
  // separate lines, so "a\r\n\nb" gives 2.
  bool lineBreak = true;
  for (const char* p = text; *p != '\0'; ++p) {
    if (IsBreak(*p)) {
      lineBreak = true;
    } else if (lineBreak) {
      ++count;
      lineBreak = false;
    }
  }
  return count;
}

char** _BuildLineList(char* text, int count) {
  if (text == nullptr || text[0] == '\0' || count <= 0) return nullptr;
  char** lines = static_cast<char**>(MemoryManager::Alloc(sizeof(char*) * static_cast<size_t>(count), __FILE__, __LINE__, true));
  int n = 0;
  bool lineBreak = true;
  for (char* p = text; *p != '\0'; ++p) {
    if (IsBreak(*p)) {
      *p = '\0';
      lineBreak = true;
    } else if (lineBreak) {
      // This is the same walk as _CountLinesInText, so a count from it fills every slot. The n <
      // count guard keeps a smaller count inside the array.
      if (n < count) lines[n++] = p;
      lineBreak = false;
    }
  }
  return lines;
}

int _GetNumEntriesInLine(const char* line) {
  if (line == nullptr) return 0;
  int count = 1;
  bool quoting = false, fieldStart = true;
  for (const char* p = line; *p != '\0'; ++p) {
    // This is the same quoting rule as ForFields, so the grid is as wide as the first line has
    // emitted fields: 3 for a,"b,c",d.
    if (*p == '"' && fieldStart) {
      quoting = true;
    } else if (*p == '"' && quoting && (p[1] == ',' || p[1] == '\0')) {
      quoting = false;
    } else if (*p == ',' && !quoting) {
      ++count;
      fieldStart = true;
      continue;
    }
    fieldStart = false;
  }
  return count;
}

void AddStringToGrid(CDS_Grid* grid, int column, int row, const char* text) {
  // The InGrid test is where fields past the grid's width are dropped.
  if (grid == nullptr || text == nullptr || !grid->InGrid(column, row)) return;
  RValue value{};
  value.kind = VALUE_UNDEFINED;
  QZSetString(&value, text);
  grid->Set(column, row, &value);
  FREE_RValue(&value);
}

bool _PopulateDSGrid(char** lines, int count, int, int gridIndex) {
  if (gridIndex < 0 || gridIndex >= gridnumb || thegrids[gridIndex] == nullptr) return false;
  CDS_Grid* grid = thegrids[gridIndex];
  for (int row = 0; row < count; ++row) {
    const size_t length = std::strlen(lines[row]);
    // Each input byte adds at most one output byte, so the line's length plus the terminator
    // always fits.
    char* buffer = static_cast<char*>(MemoryManager::Alloc(length + 1, __FILE__, __LINE__, false));
    ForFields(lines[row], buffer, [&](int column, const char* text) { AddStringToGrid(grid, column, row, text); });
    MemoryManager::Free(buffer);
  }
  return true;
}

int LoadCSV(const char* fileName) {
  unsigned char* file = nullptr;
  if (LoadSave::SaveFileExists(fileName)) file = LoadSave::ReadSaveFile(fileName, nullptr);
  else if (LoadSave::BundleFileExists(fileName)) file = LoadSave::ReadBundleFile(fileName, nullptr);
  if (file == nullptr) return -1;
  char* text = reinterpret_cast<char*>(file);
  const int count = _CountLinesInText(text);
  // The lines point into the file's bytes, so the file is freed only after the grid is filled.
  char** lines = _BuildLineList(text, count);
  int grid = -1;
  if (lines != nullptr) {
    grid = QZKQL_ds_grid_create(_GetNumEntriesInLine(lines[0]), count);
    // A grid that could not be filled is deleted and its slot freed, so no empty grid is left
    // behind.
    if (grid >= 0 && !_PopulateDSGrid(lines, count, 0, grid)) {
      delete thegrids[grid];
      thegrids[grid] = nullptr;
      DS_SlotFreed(gridfirstfree, grid);
      grid = -1;
    }
    MemoryManager::Free(lines);
  }
  MemoryManager::Free(file);
  return grid;
}
