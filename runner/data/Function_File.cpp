// The file family: text and binary file slots, and the registration of the whole family (files,
// folders, names, INI, HTTP, JSON, zip and CSV built-ins, in their fixed order). See
// Function_File.h.
#include "data/Function_File.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/BuiltinResult.h"
#include "core/Console.h"
#include "core/Error.h"
#include "core/Function.h"
#include "core/MemoryManager.h"
#include "data/Buffer.h"
#include "data/Function_Ini.h"
#include "data/JsonConvert.h"
#include "data/LoadSave.h"

namespace {

// Slot numbers run from 1 to 31. Index 0 is never handed out, so a handle of 0 is always rejected.
constexpr int kSlots = 32;  // slots 1..31; 0 is never used

// A text file slot: status 1 slots are accepted by the read built-ins and status 2 slots by the
// write ones.
struct TextFile {
  int status;  // 0 free, 1 reading, 2 writing
  // An owned copy of the resolved path, or of the fixed marker text for string files, freed on
  // close or when FreeSlot reuses the slot.
  char* name;
  _QZFILE* file;
};
// A binary file slot; only status 1 counts as open for BinarySlot.
struct BinaryFile {
  uint8_t status;  // 0 free, 1 open
  char* name;      // the resolved save-area path the file writes back to
  int mode;  // 0 read, 1 write, 2 read and write
  _QZFILE* file;
};

// Zeroed by InitFileFunctions and emptied again by FINALIZE_Function_File.
TextFile g_TextFiles[kSlots];
BinaryFile g_BinaryFiles[kSlots];

// Allocates the length plus one so the terminator is copied too.
char* Copy(const char* text) {
  size_t n = std::strlen(text);
  char* copy = static_cast<char*>(MemoryManager::Alloc(n + 1, __FILE__, __LINE__, false));
  std::memcpy(copy, text, n + 1);
  return copy;
}

// Picks the lowest free slot from 1 up and drops any name left in it. The slot is claimed only
// when the caller stores into it, so two calls without a store in between return the same slot.
template <typename Slot>
int FreeSlot(Slot (&slots)[kSlots]) {
  for (int i = 1; i < kSlots; ++i) {
    if (slots[i].status != 0) continue;
    MemoryManager::Free(slots[i].name);
    slots[i].name = nullptr;
    return i;
  }
  // With all 31 slots busy the error is raised and -1 returned, which callers leave as their -1
  // result.
  QZError("Cannot open another file (maximum exceeded).");
  return -1;
}

// The slot's text file when it has the status, else null after the error.
TextFile* TextSlot(RValue* args, int status, const char* error) {
  // Fails for a slot outside 1..31 or one in the wrong state. For example, a file opened for
  // writing and passed to a read built-in gets the error.
  const int slot = QZGetInt32(args, 0);
  if (slot >= 1 && slot < kSlots && g_TextFiles[slot].status == status) return &g_TextFiles[slot];
  QZError("%s", error);
  return nullptr;
}

BinaryFile* BinarySlot(RValue* args, const char* error) {
  const int slot = QZGetInt32(args, 0);
  if (slot >= 1 && slot < kSlots && g_BinaryFiles[slot].status == 1) return &g_BinaryFiles[slot];
  QZError("%s", error);
  return nullptr;
}

constexpr char kNotReading[] = "File is not opened for reading.";
constexpr char kNotWriting[] = "File not opened for writing.";
constexpr char kNotOpened[] = "File is not opened.";

// A string result of length bytes at p.
void ResultBytes(RValue& result, const uint8_t* p, int length) {
  // One extra byte for the terminator; a length of 0 gives the empty string.
  char* text = static_cast<char*>(MemoryManager::Alloc(static_cast<size_t>(length) + 1, __FILE__, __LINE__, false));
  if (length > 0) std::memcpy(text, p, static_cast<size_t>(length));
  text[length] = '\0';
  // The old result is freed before the new text is handed over, and the result then owns text.
  FREE_RValue(&result);
  QZCreateStringTakeOwnership(&result, text, length);
}

// Opens a text slot for writing (append: loading the save-area file, copied there first from the
// bundle when only the bundle has it).
void OpenForWriting(RValue& result, RValue* args, bool append) {
  // -1 stays the result on every failure path.
  Result_Real(result, -1);
  const int slot = FreeSlot(g_TextFiles);
  if (slot < 0) return;
  const char* name = QZGetString(args, 0);
  char path[LOADSAVE_NAME_MAX];
  // The save-area path is built for plain writes and appends alike, so writing always goes to the
  // save area.
  LoadSave::_GetSaveFileName(path, sizeof path, name);
  EnsureDirectoryIsCreated(path);
  // For append, a file only the bundle has is copied into the save area first, so "a+" continues
  // its contents.
  if (append && !LoadSave::SaveFileExists(name) && LoadSave::BundleFileExists(name)) {
    int length = 0;
    unsigned char* data = LoadSave::ReadBundleFile(name, &length);
    if (data != nullptr) LoadSave::_WriteFile(path, data, length);
    MemoryManager::Free(data);
  }
  // A refused name has no path to write to: the open fails (a file that could never be written).
  _QZFILE* file = LoadSave::_fopen(path, append ? "a+" : "w");
  if (file == nullptr) {
    dbg_csol->Output("ERROR!!! :: Failed to open file: %s\n", name);
    return;
  }
  // Status 2 marks the slot for writing; the stored name is the save-area path.
  g_TextFiles[slot] = {2, Copy(path), file};
  Result_Real(result, slot);
}

enum class Found { kNowhere, kSave, kBundle };

// The name resolved in the save area when the file is there, else in the bundle when it is there.
Found ResolveExisting(const char* name, char* path) {
  // The save area is checked first, so a saved file hides the bundle's file of the same name. The
  // comma operator fills path and then returns the place.
  if (LoadSave::SaveFileExists(name)) return LoadSave::_GetSaveFileName(path, LOADSAVE_NAME_MAX, name), Found::kSave;
  if (LoadSave::BundleFileExists(name))
    return LoadSave::_GetBundleFileName(path, LOADSAVE_NAME_MAX, name), Found::kBundle;
  return Found::kNowhere;
}

}  // namespace

// path is filled only when the result is true.
bool File_ResolveExisting(const char* name, char* path) { return ResolveExisting(name, path) != Found::kNowhere; }

// ---- Text files ----

void F_FileTextOpenRead(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  Result_Real(result, -1);
  const int slot = FreeSlot(g_TextFiles);
  if (slot < 0) return;
  const char* name = QZGetString(args, 0);
  char path[LOADSAVE_NAME_MAX];
  // A name found in neither place fails with -1 and leaves the slot unclaimed.
  if (ResolveExisting(name, path) == Found::kNowhere) {
    dbg_csol->Output("ERROR!!! :: Failed to open file: %s\n", name);
    return;
  }
  _QZFILE* file = LoadSave::_fopen(path, "rt");
  if (file == nullptr) {
    dbg_csol->Output("ERROR!!! :: Failed to open file: %s\n", path);
    return;
  }
  // Status 1 for reading; the name holds the resolved path, in the save area or the bundle.
  g_TextFiles[slot] = {1, Copy(path), file};
  Result_Real(result, slot);
}

void F_FileTextOpenWrite(RValue& result, CInstance*, CInstance*, int, RValue* args) { OpenForWriting(result, args, false); }

void F_FileTextOpenAppend(RValue& result, CInstance*, CInstance*, int, RValue* args) { OpenForWriting(result, args, true); }

void F_FileTextSet(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  Result_Real(result, -1);
  const int slot = FreeSlot(g_TextFiles);
  if (slot < 0) return;
  // The slot is found before the type check, but a wrong type leaves it unclaimed with the result
  // -1.
  if (RValue_Kind(&args[0]) != VALUE_STRING) {
    dbg_csol->Output("ERROR!!! :: wrong type for filename\n");
    return;
  }
  const char* text = RValue_GetText(&args[0]);
  const int length = text != nullptr ? static_cast<int>(std::strlen(text)) : 0;
  auto* bytes = static_cast<uint8_t*>(MemoryManager::Alloc(static_cast<size_t>(length) + 1, __FILE__, __LINE__, false));
  if (length > 0) std::memcpy(bytes, text, static_cast<size_t>(length));
  // No file is opened here. A file record is allocated and given a buffer over the string's bytes.
  auto* file = static_cast<_QZFILE*>(MemoryManager::Alloc(sizeof(_QZFILE), __FILE__, __LINE__, true));
  if (length > 0) {
    file->m_pBuffer = new Buffer_Standard(bytes, length, eBuffer_Format_Grow, 1, true);
  } else {
    // An empty string gets a fresh growing buffer instead, and the unused copy is released.
    MemoryManager::Free(bytes);
    file->m_pBuffer = new Buffer_Standard(0, eBuffer_Format_Grow, 1);
  }
  file->m_bText = true;
  // A fixed name with status 1, so the text read built-ins accept it like a file opened for
  // reading.
  g_TextFiles[slot] = {1, Copy("FileFromString"), file};
  Result_Real(result, slot);
}

void F_FileTextClose(RValue&, CInstance*, CInstance*, int, RValue* args) {
  const int slot = QZGetInt32(args, 0);
  // Only an index outside 1..31 is an error; closing a free slot in range just resets its status.
  if (slot < 1 || slot >= kSlots) {
    QZError("Trying to close text file that has not been opened.");
    return;
  }
  TextFile& t = g_TextFiles[slot];
  // Name and file are released only for an open slot; any other status is simply set to 0.
  if (t.status == 1 || t.status == 2) {
    MemoryManager::Free(t.name);
    t.name = nullptr;
    LoadSave::fclose(t.file);
    t.file = nullptr;
  }
  t.status = 0;
}

void F_FileTextEof(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  if (TextFile* t = TextSlot(args, 1, kNotReading)) Result_Real(result, LoadSave::qzfeof(t->file) ? 1 : 0);
}

void F_FileTextEoln(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  if (TextFile* t = TextSlot(args, 1, kNotReading)) Result_Real(result, LoadSave::qzfeoln(t->file) ? 1 : 0);
}

void F_FileTextReadString(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  TextFile* t = TextSlot(args, 1, kNotReading);
  if (t == nullptr) return;
  // Up to the line end, which stays unread; bytes that read as -1 (0xFF) are left out.
  IBuffer* b = t->file->m_pBuffer;
  // With data "ab\ncd" and the seek at 0, the scan stops at index 2, the result is "ab" and the
  // seek moves to 2. The line end stays unread, so a second call gives "" until file_text_readln
  // moves past it.
  const int end = LoadSave::flength(t->file);
  // A negative seek reads as 0.
  int p = b->m_Seek < 0 ? 0 : b->m_Seek;
  const int start = p;
  std::string text;
  while (p < end && b->m_pData[p] != '\r' && b->m_pData[p] != '\n') ++p;
  // Fast path when the span holds no 0xFF byte; otherwise the bytes are copied one by one,
  // skipping each 0xFF.
  if (p > start && std::memchr(b->m_pData + start, 0xFF, static_cast<size_t>(p - start)) == nullptr) {
    ResultBytes(result, b->m_pData + start, p - start);
  } else {
    for (int i = start; i < p; ++i)
      if (b->m_pData[i] != 0xFF) text += static_cast<char>(b->m_pData[i]);
    ResultBytes(result, reinterpret_cast<const uint8_t*>(text.data()), static_cast<int>(text.size()));
  }
  // The seek only ever moves forward.
  if (p > b->m_Seek) b->m_Seek = p;
}

void F_FileTextReadReal(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  TextFile* t = TextSlot(args, 1, kNotReading);
  if (t == nullptr) return;
  // 0 remains the result when freadreal leaves the value unset.
  double value = 0;
  LoadSave::freadreal(t->file, &value);
  Result_Real(result, value);
}

void F_FileTextReadLn(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  TextFile* t = TextSlot(args, 1, kNotReading);
  if (t == nullptr) return;
  // Up to and including the next LF, or to the end.
  IBuffer* b = t->file->m_pBuffer;
  const int end = LoadSave::flength(t->file);
  const int start = b->m_Seek < 0 ? 0 : b->m_Seek;
  int length = 0;
  if (start < end) {
    // With data "ab\ncd" and the seek at 2, the LF is found at once, so the length is 1 and the
    // result is "\n"; from seek 0 the result is "ab\n". With no LF left, the rest up to the end is
    // returned; at the end the result is "" and the seek stays where it is.
    const void* lf = std::memchr(b->m_pData + start, '\n', static_cast<size_t>(end - start));
    length = lf != nullptr ? static_cast<int>(static_cast<const uint8_t*>(lf) - (b->m_pData + start)) + 1 : end - start;
  }
  ResultBytes(result, b->m_pData + start, length);
  b->m_Seek = start + length;
}

void F_FileTextWriteString(RValue&, CInstance*, CInstance*, int, RValue* args) {
  if (TextFile* t = TextSlot(args, 2, kNotWriting)) LoadSave::fputs(t->file, QZGetString(args, 1));
}

void F_FileTextWriteReal(RValue&, CInstance*, CInstance*, int, RValue* args) {
  TextFile* t = TextSlot(args, 2, kNotWriting);
  if (t == nullptr) return;
  char text[64];
  // %g keeps six significant digits and a space follows: 3.14159265 is written "3.14159 " and 1e20
  // is written "1e+20 ".
  std::snprintf(text, sizeof text, "%g ", QZGetReal(args, 1));
  LoadSave::fputs(t->file, text);
}

void F_FileTextWriteLn(RValue&, CInstance*, CInstance*, int, RValue* args) {
  if (TextFile* t = TextSlot(args, 2, kNotWriting)) LoadSave::fputs(t->file, "\n");
}

// ---- Binary files ----

void F_FileBinOpen(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  Result_Real(result, -1);
  const int slot = FreeSlot(g_BinaryFiles);
  if (slot < 0) return;
  const char* name = QZGetString(args, 0);
  const int mode = QZGetInt32(args, 1);
  // Read from where the file is; written back into the save area under the name as given, where
  // every later open of that name looks first: a bundle file's bytes go to the save mapping of the
  // name (not of the bundle's lower-cased name, which the name's next open would not find, and
  // which is the game's own file when the game's folder is the save area); a file of the save
  // area stays where it is.
  char path[LOADSAVE_NAME_MAX], target[LOADSAVE_NAME_MAX];
  const Found found = ResolveExisting(name, path);
  // A name found nowhere is opened at its save-area path, so a write creates it there.
  if (found == Found::kNowhere) LoadSave::_GetSaveFileName(path, sizeof path, name);
  // A bundle file is read from its bundle path but written back to the save-area path of the name
  // as given; any other file writes back where it was read.
  if (found == Found::kBundle) LoadSave::_GetSaveFileName(target, sizeof target, name);
  else std::memcpy(target, path, std::strlen(path) + 1);
  // Folders are created only for modes that write.
  if (mode != 0) EnsureDirectoryIsCreated(target);
  // Mode 0 opens "rb", mode 1 "wb" and any other mode "rw"; target is where the file is written
  // back.
  _QZFILE* file = LoadSave::_fopen(path, mode == 0 ? "rb" : mode == 1 ? "wb" : "rw", target);
  if (file == nullptr) {
    dbg_csol->Output("Error opening binary file %s\n", name);
    return;
  }
  // The mode is stored normalised: any value other than 0 or 1, such as 5, is kept as 2.
  g_BinaryFiles[slot] = {1, Copy(target), mode == 0 || mode == 1 ? mode : 2, file};
  Result_Real(result, slot);
}

void F_FileBinRewrite(RValue&, CInstance*, CInstance*, int, RValue* args) {
  BinaryFile* f = BinarySlot(args, "Trying to rewrite unopened file.");
  if (f == nullptr) return;
  LoadSave::fclose(f->file);
  // The file is reopened at the stored write-back path with "wb+", and the slot switches to write
  // mode.
  f->file = LoadSave::_fopen(f->name, "wb+");
  f->mode = 1;
  // If the reopen fails the whole slot is wiped, so the handle becomes invalid.
  if (f->file == nullptr) {
    MemoryManager::Free(f->name);
    *f = {};
  }
}

void F_FileBinClose(RValue&, CInstance*, CInstance*, int, RValue* args) {
  BinaryFile* f = BinarySlot(args, "Trying to close unopened file.");
  if (f == nullptr) return;
  // The slot is then fully reset and its name freed, so FreeSlot can hand it out again.
  LoadSave::fclose(f->file);
  MemoryManager::Free(f->name);
  *f = {};
}

void F_FileBinSeek(RValue&, CInstance*, CInstance*, int, RValue* args) {
  // Seeks to the given position, passing 0 as the origin argument.
  if (BinaryFile* f = BinarySlot(args, kNotOpened)) LoadSave::fseek(f->file, QZGetInt32(args, 1), 0);
}

void F_FileBinSize(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  if (BinaryFile* f = BinarySlot(args, kNotOpened)) Result_Real(result, LoadSave::flength(f->file));
}

void F_FileBinPosition(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  if (BinaryFile* f = BinarySlot(args, kNotOpened)) Result_Real(result, LoadSave::ftell(f->file));
}

void F_FileBinReadByte(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  BinaryFile* f = BinarySlot(args, kNotOpened);
  if (f == nullptr) return;
  // 0 is set first, so any failed read returns 0 as well as raising the error.
  Result_Real(result, 0);
  uint8_t byte = 0;
  // A write-only file (mode 1) is refused before any read is tried.
  if (f->mode == 1 || LoadSave::fread(&byte, 1, 1, f->file) != 1) {
    QZError("Error reading byte.");
    return;
  }
  Result_Real(result, byte);
}

void F_FileBinWriteByte(RValue&, CInstance*, CInstance*, int, RValue* args) {
  BinaryFile* f = BinarySlot(args, kNotOpened);
  // A read-only file (mode 0) ignores the write without an error.
  if (f == nullptr || f->mode == 0) return;
  // Only the low 8 bits are kept: 300 writes 44 and -1 writes 255.
  const uint8_t byte = static_cast<uint8_t>(QZGetInt32(args, 1));
  LoadSave::fwrite(&byte, 1, 1, f->file);
}

// ---- Registration and shut-down ----

void InitFileFunctions() {
  // Every slot is reset, slot 0 included, before any built-in can use the tables.
  for (int i = 0; i < kSlots; ++i) {
    g_TextFiles[i] = {};
    g_BinaryFiles[i] = {};
  }
  // One registration: the built-in's name, its routine and its argument count.
  struct Entry {
    const char* name;
    TRoutine routine;
    int argc;
  };
  // The entries are registered in this order.
  static const Entry kEntries[] = {
      {"file_bin_open", F_FileBinOpen, 2},
      {"file_bin_rewrite", F_FileBinRewrite, 1},
      {"file_bin_close", F_FileBinClose, 1},
      {"file_bin_position", F_FileBinPosition, 1},
      {"file_bin_size", F_FileBinSize, 1},
      {"file_bin_seek", F_FileBinSeek, 2},
      {"file_bin_read_byte", F_FileBinReadByte, 1},
      {"file_bin_write_byte", F_FileBinWriteByte, 2},
      {"file_text_open_from_string", F_FileTextSet, 1},
      {"file_text_open_read", F_FileTextOpenRead, 1},
      {"file_text_open_write", F_FileTextOpenWrite, 1},
      {"file_text_open_append", F_FileTextOpenAppend, 1},
      {"file_text_close", F_FileTextClose, 1},
      {"file_text_read_string", F_FileTextReadString, 1},
      {"file_text_read_real", F_FileTextReadReal, 1},
      {"file_text_readln", F_FileTextReadLn, 1},
      {"file_text_eof", F_FileTextEof, 1},
      {"file_text_eoln", F_FileTextEoln, 1},
      {"file_text_write_string", F_FileTextWriteString, 2},
      {"file_text_write_real", F_FileTextWriteReal, 2},
      {"file_text_writeln", F_FileTextWriteLn, 1},
      {"file_exists", F_FileExists, 1},
      {"file_delete", F_FileDelete, 1},
      {"file_rename", F_FileRename, 2},
      {"file_copy", F_FileCopy, 2},
      {"directory_exists", F_DirectoryExists, 1},
      {"directory_create", F_DirectoryCreate, 1},
      {"directory_destroy", F_DirectoryDelete, 1},
      {"file_find_first", F_FileFindFirst, 2},
      {"file_find_next", F_FileFindNext, 0},
      {"file_find_close", F_FileFindClose, 0},
      {"file_attributes", F_FileAttributes, 2},
      {"filename_name", F_FilenameName, 1},
      {"filename_path", F_FilenamePath, 1},
      {"filename_dir", F_FilenameDir, 1},
      {"filename_drive", F_FilenameDrive, 1},
      {"filename_ext", F_FilenameExt, 1},
      {"filename_change_ext", F_FilenameChangeExt, 2},
      {"parameter_count", F_ParameterCount, 0},
      {"parameter_string", F_ParameterString, 1},
      {"environment_get_variable", F_EnvironmentGetVariable, 1},
      {"ini_open_from_string", F_IniOpenFromString, 1},
      {"ini_open", F_IniOpen, 1},
      {"ini_close", F_IniClose, 0},
      {"ini_read_string", F_IniReadString, 3},
      {"ini_read_real", F_IniReadReal, 3},
      {"ini_write_string", F_IniWriteString, 3},
      {"ini_write_real", F_IniWriteReal, 3},
      {"ini_key_exists", F_IniKeyExists, 2},
      {"ini_section_exists", F_IniSectionExists, 1},
      {"ini_key_delete", F_IniKeyDelete, 2},
      {"ini_section_delete", F_IniSectionDelete, 1},
      {"http_post_string", F_HttpPostString, 2},
      {"http_get", F_HttpGet, 1},
      {"http_get_file", F_HttpGetFile, 2},
      {"http_request", F_HttpRequest, 4},
      {"http_get_request_crossorigin", F_HttpGetRequestCrossOrigin, 0},
      {"http_set_request_crossorigin", F_HttpSetRequestCrossOrigin, 1},
      {"json_encode", F_JsonEncode, 1},
      {"json_decode", F_JsonDecode, 1},
      {"json_stringify", F_JsonEncodeExt, 1},
      {"json_parse", F_JsonDecodeExt, 1},
      {"zip_unzip", F_ZipUnzip, 2},
      {"load_csv", F_LoadCSV, 1},
  };
  // Each entry is added with the same false final flag.
  for (const Entry& e : kEntries) Function_Add(e.name, e.routine, e.argc, false);
}

void FINALIZE_Function_File() {
  // Files still open are written back: binary files and, unlike a plain drop, text files too.
  for (int i = 1; i < kSlots; ++i) {
    // Only slots still open are closed. Each name is then freed and the slot reset, so a second
    // call finds nothing open.
    if (g_BinaryFiles[i].status != 0) LoadSave::fclose(g_BinaryFiles[i].file);
    if (g_TextFiles[i].status != 0) LoadSave::fclose(g_TextFiles[i].file);
    MemoryManager::Free(g_BinaryFiles[i].name);
    MemoryManager::Free(g_TextFiles[i].name);
    g_BinaryFiles[i] = {};
    g_TextFiles[i] = {};
  }
  // File_FindClose runs last, after every file slot has been reset.
  File_FindClose();
}
