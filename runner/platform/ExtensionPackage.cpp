// Extension packages and the "EXTN" chunk reader; see ExtensionPackage.h.
#include "platform/ExtensionPackage.h"

#include <cstdio>
#include <cstring>

#include "core/Console.h"
#include "core/Random.h"
#include "core/RValue.h"
#include "platform/Extension.h"
#include "run/DataFile.h"

// The package table starts empty; Extension_Init and Extension_Load replace it.
int Extension_Main_number = 0;
CExtensionPackage** Extension_Main = nullptr;

namespace {

// Copies before freeing, so `text` may be the field's own string.
void ReplaceText(char*& field, const char* text) {
  char* copy = QZStrDup(text);
  QZStrFree(field);
  field = copy;
}

// Resizes an owned array of owned elements to n (negative counts as 0): elements at n and above
// are destroyed, new slots get fresh elements.
template <typename T>
void ResizeOwned(T**& items, int& capacity, int& count, int n) {
  // A negative count (for example a negative count read from the chunk) resizes to 0.
  if (n < 0) n = 0;
  // Shrinking destroys the surplus elements but keeps the array. For example, count 3 → n 1
  // deletes items[1] and items[2], and capacity stays 3.
  for (int i = n; i < count; ++i) delete items[i];
  if (n > capacity) {
    T** grown = new T*[static_cast<size_t>(n)];
    for (int i = 0; i < count; ++i) grown[i] = items[i];
    delete[] items;
    items = grown;
    capacity = n;
  }
  // Every slot below count holds an element, so callers may dereference any index in range without
  // a null check.
  for (int i = count; i < n; ++i) items[i] = new T();
  count = n;
  // At 0 the array itself is released, so a destructor calling this with 0 frees everything.
  if (n == 0) {
    delete[] items;
    items = nullptr;
    capacity = 0;
  }
}

}  // namespace

// ---- CExtensionFunction -------------------------------------------------------------------------

CExtensionFunction::CExtensionFunction() {
  // m_argTypes has no initialiser, so every slot starts as 2 (real).
  for (int& t : m_argTypes) t = 2;
}

// m_pPackage is not owned and is left alone.
CExtensionFunction::~CExtensionFunction() {
  QZStrFree(m_pName);
  QZStrFree(m_pExternalName);
  QZStrFree(m_pScript);
}

void CExtensionFunction::SetName(const char* name) { ReplaceText(m_pName, name); }
void CExtensionFunction::SetExternalName(const char* name) { ReplaceText(m_pExternalName, name); }
void CExtensionFunction::SetScript(const char* script) { ReplaceText(m_pScript, script); }

// The package pointer is not copied; a null or self source changes nothing.
void CExtensionFunction::Assign(const CExtensionFunction* other) {
  if (other == nullptr || other == this) return;
  SetName(other->m_pName);
  SetExternalName(other->m_pExternalName);
  m_kind = other->m_kind;
  m_id = other->m_id;
  m_argCount = other->m_argCount;
  std::memcpy(m_argTypes, other->m_argTypes, sizeof m_argTypes);
  m_returnType = other->m_returnType;
  SetScript(other->m_pScript);
}

void CExtensionFunction::Clear() {
  SetName(nullptr);
  SetExternalName(nullptr);
  SetScript(nullptr);
  m_kind = 0;
  // m_id and the package pointer keep their values; everything else returns to the constructor's
  // state.
  m_argCount = -1;
  for (int& t : m_argTypes) t = 2;
  m_returnType = 2;
}

// ---- CExtensionFile -----------------------------------------------------------------------------

CExtensionFile::~CExtensionFile() {
  // Destroys every function and releases the array before the texts go.
  SetFunctionsCount(0);
  QZStrFree(m_pFileName);
  QZStrFree(m_pInit);
  QZStrFree(m_pFinal);
}

void CExtensionFile::SetFileName(const char* name) { ReplaceText(m_pFileName, name); }
void CExtensionFile::SetFunction_Init(const char* name) { ReplaceText(m_pInit, name); }
void CExtensionFile::SetFunction_Final(const char* name) { ReplaceText(m_pFinal, name); }

void CExtensionFile::SetFunctionsCount(int n) { ResizeOwned(m_pFunctions, m_capacity, m_count, n); }

void CExtensionFile::SetFunction(int i, CExtensionFunction* f) {
  // Storing the pointer already in the slot must not delete it. An index out of range leaves f
  // with the caller.
  if (i < 0 || i >= m_count || m_pFunctions[i] == f) return;
  delete m_pFunctions[i];
  m_pFunctions[i] = f;
}

// A case-sensitive strcmp match; null entries and functions without a name are skipped.
CExtensionFunction* CExtensionFile::FunctionFindName(const char* name) const {
  if (name == nullptr) return nullptr;
  for (int i = 0; i < m_count; ++i) {
    CExtensionFunction* f = m_pFunctions[i];
    if (f != nullptr && f->GetName() != nullptr && std::strcmp(f->GetName(), name) == 0) return f;
  }
  return nullptr;
}

// A linear scan; with duplicate ids the lowest index wins.
CExtensionFunction* CExtensionFile::FunctionFindId(int id) const {
  for (int i = 0; i < m_count; ++i)
    if (m_pFunctions[i] != nullptr && m_pFunctions[i]->GetId() == id) return m_pFunctions[i];
  return nullptr;
}

void CExtensionFile::Clear() {
  SetFileName(nullptr);
  m_kind = 0;
  SetFunction_Init(nullptr);
  SetFunction_Final(nullptr);
  SetFunctionsCount(0);
}

// ---- CExtensionPackage --------------------------------------------------------------------------

CExtensionPackage::CExtensionPackage() { NewTempFolder(); }

// SetIncludesCount(0) destroys every file, and with them their functions.
CExtensionPackage::~CExtensionPackage() {
  SetIncludesCount(0);
  QZStrFree(m_pName);
  QZStrFree(m_pFolder);
  QZStrFree(m_pClassName);
}

// 32 bytes hold "temp" plus any unsigned value and the terminator.
void CExtensionPackage::NewTempFolder() {
  char folder[32];
  std::snprintf(folder, sizeof folder, "temp%u", static_cast<unsigned>(QZRandom(999)));
  SetFolder(folder);
}

void CExtensionPackage::SetName(const char* name) { ReplaceText(m_pName, name); }
void CExtensionPackage::SetFolder(const char* folder) { ReplaceText(m_pFolder, folder); }
void CExtensionPackage::SetClassName(const char* name) { ReplaceText(m_pClassName, name); }
void CExtensionPackage::SetIncludesCount(int n) { ResizeOwned(m_pFiles, m_capacity, m_count, n); }

// m_pFiles[i] is never null (ResizeOwned fills every slot), so no check is needed.
CExtensionFunction* CExtensionPackage::FunctionFindName(const char* name) const {
  for (int i = 0; i < m_count; ++i)
    if (CExtensionFunction* f = m_pFiles[i]->FunctionFindName(name)) return f;
  return nullptr;
}

CExtensionFunction* CExtensionPackage::FunctionFindId(int id) const {
  for (int i = 0; i < m_count; ++i)
    if (CExtensionFunction* f = m_pFiles[i]->FunctionFindId(id)) return f;
  return nullptr;
}

// The folder becomes a fresh "temp<n>" name rather than null, as in the constructor.
void CExtensionPackage::Clear() {
  SetName(nullptr);
  SetClassName(nullptr);
  NewTempFolder();
  SetIncludesCount(0);
}

// ---- The package table and the chunk ------------------------------------------------------------

void Extension_Init() {
  // Null slots (empty chunk entries) are fine to delete.
  for (int i = 0; i < Extension_Main_number; ++i) delete Extension_Main[i];
  delete[] Extension_Main;
  Extension_Main = nullptr;
  Extension_Main_number = 0;
}

namespace {

// The texts at the given offsets, all null or inside the file; false (with one console line naming
// the record) when one does not end inside the file.
bool ReadTexts(const uint8_t* record, int count, const char** out, const char* what, uint32_t at) {
  bool ok = true;
  // Every text is read even after one fails, since ok only accumulates; the record therefore gets
  // at most one console line.
  for (int i = 0; i < count; ++i) out[i] = WAD_String(WAD_U32(record + 4 * i), ok);
  if (!ok) rel_csol->Output("Extension chunk: %s at %u has a text outside the file, skipped\n", what, at);
  return ok;
}

// The `fixed` bytes of the record at offset, or null (with one console line) when they do not lie
// inside the file.
const uint8_t* Record(uint32_t offset, size_t fixed, const char* what) {
  bool ok = true;
  const uint8_t* p = WAD_Ref(offset, fixed, ok);
  if (!ok) rel_csol->Output("Extension chunk: %s at %u lies outside the file, skipped\n", what, offset);
  return ok ? p : nullptr;
}

// The i32 count at p clipped to what the entries after it can hold inside the file; reports and
// gives 0 when the entries run past the end.
int EntryCount(const uint8_t* p, size_t entriesAt, const char* what, uint32_t at) {
  // Zero or negative counts go back unchanged; the resize calls treat them as 0.
  int32_t n = WAD_I32(p);
  if (n <= 0) return n;
  // The check covers only the n u32 offsets after the count, not the records they point to; each
  // record is checked when it is read.
  if (!WAD_InFile(p + entriesAt, static_cast<size_t>(n) * 4)) {
    rel_csol->Output("Extension chunk: %s at %u lists %d entries past the end of the file, skipped\n", what, at, n);
    return 0;
  }
  return n;
}

void LoadFunction(CExtensionFunction* f, uint32_t offset) {
  // The slot keeps its cleared state: argument count -1, all types real.
  if (offset == 0) return;  // an empty entry is an empty function
  const uint8_t* p = Record(offset, 24, "function");
  if (p == nullptr) return;
  // Bytes 0..23 are name, id, kind, return type, external name and argument count; the type codes
  // follow at 24.
  int32_t argc = WAD_I32(p + 20);
  // Only up to kMaxArgs codes are read and checked. For example, argc 20 stores 16, while the
  // argument count is kept as 20.
  int stored = argc < 0 ? 0 : (argc > CExtensionFunction::kMaxArgs ? CExtensionFunction::kMaxArgs : argc);
  if (!WAD_InFile(p + 24, static_cast<size_t>(stored) * 4)) {
    rel_csol->Output("Extension chunk: function at %u has argument types past the end of the file, skipped\n",
                     offset);
    return;
  }
  bool ok = true;
  const char* name = WAD_String(WAD_U32(p), ok);
  const char* external = WAD_String(WAD_U32(p + 16), ok);
  // Nothing has been stored yet, so a failed record leaves the function cleared.
  if (!ok) {
    rel_csol->Output("Extension chunk: function at %u has a text outside the file, skipped\n", offset);
    return;
  }
  f->SetName(name);
  f->SetId(WAD_I32(p + 4));
  f->SetKind(WAD_I32(p + 8));
  f->SetReturnType(WAD_I32(p + 12));
  f->SetExternalName(external);
  f->SetArgCount(argc);
  for (int i = 0; i < stored; ++i) f->SetArgType(i, WAD_I32(p + 24 + 4 * i));
}

// Record needs 20 bytes: three text offsets, the kind and the count; the function offsets start at
// 20.
void LoadFile(CExtensionFile* file, uint32_t offset) {
  const uint8_t* p = Record(offset, 20, "file");
  if (p == nullptr) return;
  const char* texts[3];
  if (!ReadTexts(p, 3, texts, "file", offset)) return;
  // The record holds the final function before the init function.
  file->SetFileName(texts[0]);
  file->SetFunction_Final(texts[1]);
  file->SetFunction_Init(texts[2]);
  file->SetKind(WAD_I32(p + 12));
  int count = EntryCount(p + 16, 4, "file", offset);
  // Each slot is created cleared, so an entry LoadFunction skips (offset 0 or bad) stays an empty
  // function.
  file->SetFunctionsCount(count);
  // GetFunctionsCount is used, not count, so a negative count from EntryCount runs no iterations.
  for (int k = 0; k < file->GetFunctionsCount(); ++k) LoadFunction(file->GetFunction(k), WAD_U32(p + 20 + 4 * k));
}

CExtensionPackage* LoadPackage(uint32_t offset) {
  // 16 bytes: three text offsets and the file count; the file offsets start at 16.
  const uint8_t* p = Record(offset, 16, "package");
  if (p == nullptr) return nullptr;
  const char* texts[3];
  // Returning null leaves the table slot null, as for an empty entry.
  if (!ReadTexts(p, 3, texts, "package", offset)) return nullptr;
  auto* package = new CExtensionPackage();
  package->SetFolder(texts[0]);
  package->SetName(texts[1]);
  package->SetClassName(texts[2]);
  int count = EntryCount(p + 12, 4, "package", offset);
  package->SetIncludesCount(count);
  for (int j = 0; j < package->GetIncludesCount(); ++j) {
    uint32_t fileOffset = WAD_U32(p + 16 + 4 * j);
    // A file entry of 0 or a failed file record keeps an included but empty file.
    if (fileOffset != 0) LoadFile(package->GetIncludes(j), fileOffset);
  }
  return package;
}

}  // namespace

int Extension_Load(const uint8_t* chunk, uint32_t /*size*/, uint8_t* /*base*/) {
  // The old table is freed first, so every early return leaves an empty table.
  Extension_Init();
  if (!WAD_InFile(chunk, 4)) {
    rel_csol->Output("Extension chunk: too short, no packages loaded\n");
    return 0;
  }
  uint32_t n = WAD_U32(chunk);
  if (!WAD_InFile(chunk + 4, static_cast<size_t>(n) * 4)) {
    rel_csol->Output("Extension chunk: %u packages listed past the end of the file, none loaded\n", n);
    return 0;
  }
  if (n == 0) return 0;
  // The trailing () nulls every slot, so entries of 0 and failed packages stay null.
  Extension_Main = new CExtensionPackage*[n]();
  Extension_Main_number = static_cast<int>(n);
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t offset = WAD_U32(chunk + 4 + 4 * i);
    if (offset != 0) Extension_Main[i] = LoadPackage(offset);
  }
  return 0;
}

// ---- Lookups ------------------------------------------------------------------------------------

int Extension_Function_GetId(const char* name) {
  // Packages are searched in table order. A match with a negative id is passed over, and later
  // packages may still answer.
  for (int i = 0; i < Extension_Main_number; ++i) {
    if (Extension_Main[i] == nullptr) continue;
    const CExtensionFunction* f = Extension_Main[i]->FunctionFindName(name);
    if (f != nullptr && f->GetId() >= 0) return f->GetId();
  }
  return -1;
}

// -100 means no package has a function with this id.
int Extension_Function_GetArguments(int id) {
  int result = -100;
  for (int i = 0; i < Extension_Main_number; ++i) {
    if (Extension_Main[i] == nullptr) continue;
    const CExtensionFunction* f = Extension_Main[i]->FunctionFindId(id);
    if (f == nullptr) continue;
    result = f->GetArgCount();
    // A negative count is remembered while later packages are searched; the last one found is
    // returned if none is non-negative.
    if (result >= 0) return result;
  }
  return result;
}

const char* Extension_Function_GetName(int id) {
  const char* result = nullptr;
  for (int i = 0; i < Extension_Main_number; ++i) {
    if (Extension_Main[i] == nullptr) continue;
    const CExtensionFunction* f = Extension_Main[i]->FunctionFindId(id);
    if (f == nullptr) continue;
    // A null or empty name is kept only as a fallback when no later package has a non-empty one.
    result = f->GetName();
    if (result != nullptr && result[0] != '\0') return result;
  }
  return result;
}

namespace {
// The data-file loader hands the "EXTN" chunk to the reader above.
[[maybe_unused]] const bool g_extensionChunkSet = (g_pExtensionChunkLoader = Extension_Load, true);
}  // namespace
