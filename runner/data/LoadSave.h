// The bundle and save file areas. Every file the runner reads or writes for the game goes through
// LoadSave. A name is made absolute, then mapped into one of two areas:
//   - the bundle area (the data file's folder, read-only; names lower-case, spaces as "_"),
//   - the save area (all writes land here; names keep their case).
// The two folders may nest either way or be one folder. A path inside both belongs to the inner
// one, and to the data file's folder when they are the same: a path inside a save area that lies
// in the data file's folder stays where it is and is no bundle file; a data file's folder that is
// the save area keeps its bundle names. A name is mapped once: what a mapping gave (a resolved
// path) is used as it is by the operations that take one (the "_" ones), never mapped again, since
// with the data file's folder inside the save area the save area's own paths are also names of the
// data file's folder. A name outside both is refused (mapped to the empty name, on which every
// open, test and write simply fails) unless the sandbox option is off or a whitelist admits it.
// Resolved names of 1024 bytes or more are refused the same way.
//
// Writes never lose the old file: the bytes go to a temporary file beside the target, are flushed
// to the disk, and the temporary is renamed over the target; on any failure the temporary is
// removed and the old file keeps its bytes.
//
// _QZFILE is an open in-memory file: the whole content in a grow buffer, written back only when
// closed, to the save-area path resolved when it was opened. No lock: main thread only, like every
// built-in that uses it.
#pragma once

#include <cstddef>

class IBuffer;
class IniFile;
struct HTTP_REQ_CONTEXT;
typedef int (*PFN_HTTP_PROCESS)(HTTP_REQ_CONTEXT* request, void* userData, int* mapId);
typedef void (*PFN_HTTP_CLEANUP)(HTTP_REQ_CONTEXT* request);

// The folders the areas read from the layers above; set once at start-up, before any file access.
// A null entry reads as absent (the empty text, or false).
struct FileAreaSource {
  const char* (*savePrefix)();        // the save area's folder ("/" appended when missing)
  const char* (*bundlePrefix)();      // the data file's folder as given at start-up
  const char* (*workingDirectory)();  // the data file's folder; null before start-up sets it
  bool (*sandboxDisabled)();          // the options' sandbox-off bit
};
void LoadSave_SetAreaSource(const FileAreaSource& source);

// A whitelist entry: a full path, a folder (prefix) or a file (whole path, any case).
struct QZWhitelistFilename {
  QZWhitelistFilename* m_pNext;
  char* m_pText;
  bool m_bFolder;
};
extern QZWhitelistFilename* g_pLoadWhitelist;
extern QZWhitelistFilename* g_pSaveWhitelist;

// Folder entries match by prefix (exact case), file entries by the whole path ignoring case.
bool IsFilenameInWhiteList(const QZWhitelistFilename* list, const char* path);
bool IsDirectoryInWhitelist(const QZWhitelistFilename* list, const char* path);
// Pushes a node with a copy of path at the front.
void AddToWhiteList(QZWhitelistFilename** list, const char* path, bool folder);
void FreeWhiteLists();
// Creates the folders of path up to its last separator; nothing for a path without one.
void EnsureDirectoryIsCreated(const char* path);

// A test seam: called by LoadSave::_WriteFile (on the thread that writes) once the temporary
// file is written and flushed, before it is renamed over the target. False stops the write there,
// as a crash would: the temporary stays and the target keeps its old bytes. Null in the runner.
extern bool (*g_pWriteFileBeforeRename)(const char* temporary, const char* target);

// The size of the runner's buffers for resolved names (a mapping needs no more room than this).
constexpr int LOADSAVE_NAME_MAX = 2048;
// Resolved names of this many bytes or more are refused (mapped to the empty name): the file
// built-ins hold names in buffers of this size. The file panels refuse to answer such a name.
constexpr size_t LOADSAVE_RESOLVED_MAX = 1024;

struct _QZFILE {
  IBuffer* m_pBuffer;   // the whole content; its cursor is the file position
  bool m_bText;         // opened with "t"
  char* m_pPath;        // the resolved path it writes back to (null for read-only files)
  bool m_bWriteBack;    // "w", "a" or "+": written back on close
};

class LoadSave {
 public:
  // Map name into an area; 0, or -1 with the empty name for a null name. A result that does not
  // fit the destination's size bytes (the terminator included) gives -1 and only the empty name
  // (nothing at all when size is 0 or less): nothing is written past the destination.
  static int _GetBundleFileName(char* destination, int size, const char* name);
  static int _GetSaveFileName(char* destination, int size, const char* name);
  // True when the mapped name exists (file or folder).
  static bool BundleFileExists(const char* name);
  static bool SaveFileExists(const char* name);
  // The whole file in new memory-manager memory of size + 1 bytes (the last one 0), the size in
  // *size when given; null when it cannot be read. ReadBundleFile first tries the name as given.
  static unsigned char* ReadBundleFile(const char* name, int* size);
  static unsigned char* ReadSaveFile(const char* name, int* size);
  static unsigned char* _ReadFile(const char* path, int* size);
  // Writes the bytes as the whole file at the save mapping of name, creating missing folders;
  // true when every byte reached the disk. The request record is not used. _WriteFile takes a
  // resolved path and may run on any thread.
  static bool WriteFile(const char* name, const void* data, int length, void* request = nullptr);
  static bool _WriteFile(const char* path, const void* data, int length);
  // _WriteFile into a resolved path after creating its missing folders; false for the empty path.
  static bool _WriteFileAt(const char* path, const void* data, int length);
  // Gives the next piece of a file being written: its length with *piece set, 0 at the end, or -1
  // when the source failed (the write is then abandoned).
  typedef int (*PieceSource)(void* context, const void** piece);
  // _WriteFile of the bytes next gives, piece by piece, so no whole copy of the file is ever held:
  // the target is replaced only when the source ended without failing and every byte reached the
  // disk; otherwise it keeps its old bytes. Any thread.
  static bool _WriteFilePieces(const char* path, PieceSource next, void* context);
  static bool RemoveSaveFile(const char* name);
  // Whether a resolved path is an area's own folder (the save area, the data file's folder) or a
  // folder that holds one: what the folder built-ins may name as a folder but must never remove.
  static bool _HoldsAnArea(const char* path);

  // In-memory files. Modes: "r" and "a" load (the name as given or the bundle, then the save
  // area), "w"/"a"/"+" write back on close to the save mapping of the name, "t" skips a UTF-8
  // byte-order mark.
  static _QZFILE* fopen(const char* name, const char* mode);
  // The same for a resolved path: loaded from it and written back to it (or to writePath when
  // given), unmapped. A writable mode of a path with no file starts empty.
  static _QZFILE* _fopen(const char* path, const char* mode, const char* writePath = nullptr);
  // Writes a writable file back and frees the record; false when the write-back failed.
  static bool fclose(_QZFILE* file);
  static int fseek(_QZFILE* file, int offset, int whence);
  static int ftell(_QZFILE* file);
  // The file's length: the loaded bytes, grown by writes past them.
  static int flength(_QZFILE* file);
  static bool qzfeof(_QZFILE* file);
  static bool qzfeoln(_QZFILE* file);
  // The next byte as a signed byte, or -1 at the end (the position still advances).
  static int fgetc(_QZFILE* file);
  // Skips white space, parses a number in the C locale; the characters consumed.
  static int freadreal(_QZFILE* file, double* out);
  static int fread(void* destination, int size, int count, _QZFILE* file);
  static int fwrite(const void* source, int size, int count, _QZFILE* file);
  // Writes text with every LF not preceded by CR as CR LF; the bytes written.
  static int fputs(_QZFILE* file, const char* text);

  // Starts an HTTP request through the platform's client with a new record (131072 bytes of data
  // capacity, pushed at the head of the pending list) carrying the callbacks.
  static void HTTP_Get(const char* url, int ignored, PFN_HTTP_PROCESS process, PFN_HTTP_CLEANUP cleanup, void* userData);
  static void HTTP_Post(const char* url, const char* body, PFN_HTTP_PROCESS process, PFN_HTTP_CLEANUP cleanup,
                        void* userData);
  static void HTTP_Request(const char* url, const char* method, const char* headers, const void* body,
                           PFN_HTTP_PROCESS process, PFN_HTTP_CLEANUP cleanup, void* userData, int bodyLength);

  // Expands a zip archive into the target folder through the runner's unzip command (the file
  // hooks); the number of entries, 0 when the archive cannot be opened.
  static int _ExpandCompressedFile(const char* target, const char* zip, char* names, int slotSize, int slotCount);

  static void SetUp(IniFile* options);
  static void SaveData() {}
  static void LoadData() {}
};
