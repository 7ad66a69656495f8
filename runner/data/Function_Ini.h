// The ini_* built-ins over one program-wide current INI file (registered with the file family),
// and the compiled-code entries that behave as they do. Main thread only.
#pragma once

#include "core/RValue.h"

class CInstance;
class IniFile;

// The current INI file, or null.
extern IniFile* g_pCurrentIni;

void F_IniOpenFromString(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_IniOpen(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_IniClose(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_IniReadString(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_IniReadReal(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_IniWriteString(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_IniWriteReal(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_IniKeyExists(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_IniSectionExists(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_IniKeyDelete(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_IniSectionDelete(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

void QZKQL_ini_open(const char* name);
void QZKQL_ini_open_from_string(const char* text);
// The file's text (caller frees), or null when no file is open.
char* QZKQL_ini_close();
double QZKQL_ini_read_real(const char* section, const char* key, double def);
void QZKQL_ini_write_real(const char* section, const char* key, double number);

// Game end: a file still open is written back when it has changes.
void Ini_CloseAtGameEnd();
