// Extension packages as the game data file describes them ("EXTN" chunk): packages of files of
// functions that scripts call by name, and the lookups that turn a script-visible name into an
// extension id (callable as 500000 + id).
//
// Chunk layout (u32 offsets from the start of the file, 0 meaning none):
//   body:     u32 package count N, then N package-record offsets (0 = empty table slot)
//   package:  folder, name, class name text offsets; i32 file count F; F file-record offsets
//   file:     library name, final function, init function text offsets; i32 kind;
//             i32 function count C; C function-record offsets
//   function: name offset; i32 id, kind, return type; external name offset; i32 argument count A;
//             A i32 argument type codes
// Type codes: 1 text, 2 real (anything else is treated as real). Main thread only.
#pragma once

#include <cstdint>

class CExtensionPackage;

class CExtensionFunction {
 public:
  static constexpr int kMaxArgs = 16;

  CExtensionFunction();
  virtual ~CExtensionFunction();
  CExtensionFunction(const CExtensionFunction&) = delete;
  CExtensionFunction& operator=(const CExtensionFunction&) = delete;

  const char* GetName() const { return m_pName; }
  void SetName(const char* name);
  const char* GetExternalName() const { return m_pExternalName; }
  void SetExternalName(const char* name);
  int GetKind() const { return m_kind; }
  void SetKind(int kind) { m_kind = kind; }
  int GetId() const { return m_id; }
  void SetId(int id) { m_id = id; }
  int GetArgCount() const { return m_argCount; }
  void SetArgCount(int count) { m_argCount = count; }
  // 2 (real) for an index outside 0..15; setting one outside is ignored.
  int GetArgType(int i) const { return i >= 0 && i < kMaxArgs ? m_argTypes[i] : 2; }
  void SetArgType(int i, int type) {
    if (i >= 0 && i < kMaxArgs) m_argTypes[i] = type;
  }
  int GetReturnType() const { return m_returnType; }
  void SetReturnType(int type) { m_returnType = type; }
  const char* GetScript() const { return m_pScript; }
  void SetScript(const char* script);
  CExtensionPackage* GetPackage() const { return m_pPackage; }
  void SetPackage(CExtensionPackage* package) { m_pPackage = package; }

  // Copies names, kind, id, argument count and types, return type and script.
  void Assign(const CExtensionFunction* other);
  // Back to the initial state.
  void Clear();
  void Free() { delete this; }

 private:
  char* m_pName = nullptr;
  char* m_pExternalName = nullptr;
  int m_kind = 0;
  int m_id = 0;
  int m_argCount = -1;
  int m_argTypes[kMaxArgs];
  int m_returnType = 2;
  char* m_pScript = nullptr;
  CExtensionPackage* m_pPackage = nullptr;  // not owned
};

class CExtensionFile {
 public:
  CExtensionFile() = default;
  virtual ~CExtensionFile();
  CExtensionFile(const CExtensionFile&) = delete;
  CExtensionFile& operator=(const CExtensionFile&) = delete;

  const char* GetFileName() const { return m_pFileName; }
  void SetFileName(const char* name);
  int GetKind() const { return m_kind; }
  void SetKind(int kind) { m_kind = kind; }
  const char* GetFunction_Init() const { return m_pInit; }
  void SetFunction_Init(const char* name);
  const char* GetFunction_Final() const { return m_pFinal; }
  void SetFunction_Final(const char* name);

  int GetFunctionsCount() const { return m_count; }
  // Resizes to n (negative counts as 0): elements past n are destroyed, new ones start cleared.
  void SetFunctionsCount(int n);
  void SetCFunctions(int n) { SetFunctionsCount(n); }
  // Null outside 0..count-1.
  CExtensionFunction* GetFunction(int i) const { return i >= 0 && i < m_count ? m_pFunctions[i] : nullptr; }
  CExtensionFunction* GetFunctionsData(int i) const { return GetFunction(i); }
  // Puts f (now owned) in slot i when i is in range, destroying the one it replaces.
  void SetFunction(int i, CExtensionFunction* f);
  void SetFunctionsData(int i, CExtensionFunction* f) { SetFunction(i, f); }

  // The first function with exactly that name / that id, or null.
  CExtensionFunction* FunctionFindName(const char* name) const;
  CExtensionFunction* FunctionFindId(int id) const;

  void Clear();
  void Free() { delete this; }

 private:
  char* m_pFileName = nullptr;
  int m_kind = 0;
  char* m_pInit = nullptr;
  char* m_pFinal = nullptr;
  CExtensionFunction** m_pFunctions = nullptr;
  int m_capacity = 0;
  int m_count = 0;
};

class CExtensionPackage {
 public:
  CExtensionPackage();
  virtual ~CExtensionPackage();
  CExtensionPackage(const CExtensionPackage&) = delete;
  CExtensionPackage& operator=(const CExtensionPackage&) = delete;

  const char* GetName() const { return m_pName; }
  void SetName(const char* name);
  // "ZuvaGames" marks the engine's own packages; a new package has a "temp<n>" folder.
  const char* GetFolder() const { return m_pFolder; }
  void SetFolder(const char* folder);
  const char* GetClassName() const { return m_pClassName; }
  void SetClassName(const char* name);

  int GetIncludesCount() const { return m_count; }
  void SetIncludesCount(int n);
  void SetCIncludes(int n) { SetIncludesCount(n); }
  CExtensionFile* GetIncludes(int i) const { return i >= 0 && i < m_count ? m_pFiles[i] : nullptr; }
  CExtensionFile* GetIncludesFile(int i) const { return GetIncludes(i); }

  // Searches the files in order, each file's functions in order; the first match wins.
  CExtensionFunction* FunctionFindName(const char* name) const;
  CExtensionFunction* FunctionFindId(int id) const;

  void Clear();
  void Free() { delete this; }

 private:
  void NewTempFolder();

  char* m_pName = nullptr;
  char* m_pFolder = nullptr;
  char* m_pClassName = nullptr;
  CExtensionFile** m_pFiles = nullptr;
  int m_capacity = 0;
  int m_count = 0;
};

// The package table: one slot per chunk entry, in chunk order, null for an empty entry (owned).
extern int Extension_Main_number;
extern CExtensionPackage** Extension_Main;

// Fills the package table from the "EXTN" chunk; always 0. Every offset and count is checked
// against the loaded file: a record that would read outside it is skipped with one console line.
int Extension_Load(const uint8_t* chunk, uint32_t size, uint8_t* base);
// Empties the package table.
void Extension_Init();
// The name of extension function id (the first non-empty one), or null.
const char* Extension_Function_GetName(int id);
