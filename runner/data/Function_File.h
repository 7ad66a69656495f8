// The file family of built-ins: text files and binary files in two tables of 31 slots (1..31),
// each an in-memory file written to disk only when closed; files and folders; file search;
// file-name pieces; command-line parameters and environment variables; zip extraction and CSV
// loading; and, in the same registration, the INI, HTTP and JSON built-ins. All names go through
// the file areas (LoadSave.h). Main thread only.
#pragma once

#include "core/RValue.h"

class CInstance;

#define FILE_HANDLER(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)

FILE_HANDLER(F_FileBinOpen);
FILE_HANDLER(F_FileBinRewrite);
FILE_HANDLER(F_FileBinClose);
FILE_HANDLER(F_FileBinPosition);
FILE_HANDLER(F_FileBinSize);
FILE_HANDLER(F_FileBinSeek);
FILE_HANDLER(F_FileBinReadByte);
FILE_HANDLER(F_FileBinWriteByte);
FILE_HANDLER(F_FileTextSet);
FILE_HANDLER(F_FileTextOpenRead);
FILE_HANDLER(F_FileTextOpenWrite);
FILE_HANDLER(F_FileTextOpenAppend);
FILE_HANDLER(F_FileTextClose);
FILE_HANDLER(F_FileTextReadString);
FILE_HANDLER(F_FileTextReadReal);
FILE_HANDLER(F_FileTextReadLn);
FILE_HANDLER(F_FileTextEof);
FILE_HANDLER(F_FileTextEoln);
FILE_HANDLER(F_FileTextWriteString);
FILE_HANDLER(F_FileTextWriteReal);
FILE_HANDLER(F_FileTextWriteLn);
FILE_HANDLER(F_FileExists);
FILE_HANDLER(F_FileDelete);
FILE_HANDLER(F_FileRename);
FILE_HANDLER(F_FileCopy);
FILE_HANDLER(F_DirectoryExists);
FILE_HANDLER(F_DirectoryCreate);
FILE_HANDLER(F_DirectoryDelete);
FILE_HANDLER(F_FileFindFirst);
FILE_HANDLER(F_FileFindNext);
FILE_HANDLER(F_FileFindClose);
FILE_HANDLER(F_FileAttributes);
FILE_HANDLER(F_FilenameName);
FILE_HANDLER(F_FilenamePath);
FILE_HANDLER(F_FilenameDir);
FILE_HANDLER(F_FilenameDrive);
FILE_HANDLER(F_FilenameExt);
FILE_HANDLER(F_FilenameChangeExt);
FILE_HANDLER(F_ParameterCount);
FILE_HANDLER(F_ParameterString);
FILE_HANDLER(F_EnvironmentGetVariable);
FILE_HANDLER(F_HttpPostString);
FILE_HANDLER(F_HttpGet);
FILE_HANDLER(F_HttpGetFile);
FILE_HANDLER(F_HttpRequest);
FILE_HANDLER(F_HttpGetRequestCrossOrigin);
FILE_HANDLER(F_HttpSetRequestCrossOrigin);
FILE_HANDLER(F_ZipUnzip);
FILE_HANDLER(F_LoadCSV);

// Clears both slot tables and registers the family's 64 built-ins.
void InitFileFunctions();
// Shut-down: files still open are closed and written back.
void FINALIZE_Function_File();
// Empties the file search's list.
void File_FindClose();
// The name resolved in the save area when the file is there, else in the bundle when it is there
// (path: LOADSAVE_NAME_MAX bytes); false when it is in neither.
bool File_ResolveExisting(const char* name, char* path);
