// File-name helpers: path, name and extension of a file name, directory creation and removal, and
// the temporary-file helpers (no temporary directory is set on this platform). Every text result is
// a new memory-manager text that the caller frees. Separators are '/' and '\'.
#pragma once

// Path of the temporary directory; nothing sets it on this platform, so it stays null.
extern char* tempdir;

// The part before the last separator (with it when keepSeparator); "" when there is none.
char* ExtractFilePath(const char* path, bool keepSeparator);
// The part after the last separator, else a copy of path.
char* ExtractFileName(const char* path);
// From the last '.' of the whole path (dot included) to the end, else "".
char* ExtractFileExt(const char* path);
// A copy of path (there are no drive prefixes here).
char* ExtractFileDrive(const char* path);
// True when 0 < i < the byte length and byte i is a separator.
bool IsPathDelimiter(const char* path, int i);
// In place: drops one trailing separator when the path has at least 2 bytes; returns path.
const char* ExcludeTrailingPathDelimiter(const char* path);
// Creates the directory and every missing parent (permissions 0775). Removes one trailing
// separator from path in place.
bool ForceDirectories(const char* path);
// True when the file exists in the save area, else whether it exists in the bundle.
bool FileExists(const char* name);
// The file areas' existence check FileExists asks; set by the file areas at start-up. Until then
// no file exists.
extern bool (*g_pFileAreasHave)(const char* name);
// True when the path exists and is a directory.
bool DirectoryExists(const char* path);
// Removes a directory with everything in it; nothing for a missing path.
void iDeleteDirectory(const char* path);
// Deletes a directory with its contents.
void DestroyDir(const char* path);
// A copy of tempdir (null here).
char* File_TempDir();
// A file name in tempdir, "a<random><ext>", that exists in neither file area; null while tempdir
// or ext is null.
char* File_TempFile(const char* ext);
bool File_ShellExecute(const char* a, const char* b, const char* c);
bool File_Execute(const char* a, const char* b, const char* c, bool wait);
bool CreateTempDir(const char* path);
void MakeTempDir();
void DestroyTempDir();
void INITIALIZE_Support_File();
void FINALIZE_Support_File();
