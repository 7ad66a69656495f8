// The ini_* built-ins and their compiled-code entries; see Function_Ini.h.
#include "data/Function_Ini.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/BuiltinResult.h"
#include "core/Error.h"
#include "core/Function.h"
#include "core/MemoryManager.h"
#include "data/IniFile.h"

// Owned here: set only by the two open functions and reset to null by each close, so at most one
// file is current and a new open first writes back the previous one.
IniFile* g_pCurrentIni = nullptr;

namespace {

// Closes the current file, writing it when it has changes.
void CloseCurrent() {
  if (g_pCurrentIni == nullptr) return;
  // The returned text is unused and freed at once; the call matters because it writes a changed,
  // named file into the save area.
  MemoryManager::Free(g_pCurrentIni->WriteIniFile());
  delete g_pCurrentIni;
  g_pCurrentIni = nullptr;
}

// Readable, Writable and Changeable differ only in their error message; each reports through
// QZError and returns false when no file is open.
bool Readable() {
  if (g_pCurrentIni != nullptr) return true;
  QZError("Trying to read from undefined INI file");
  return false;
}

bool Writable() {
  if (g_pCurrentIni != nullptr) return true;
  QZError("Trying to write to undefined INI file");
  return false;
}

bool Changeable() {
  if (g_pCurrentIni != nullptr) return true;
  QZError("Trying to change undefined INI file");
  return false;
}

// A text argument that may be missing (undefined): null then.
const char* OptionalText(RValue* args) {
  // Undefined and null both come back as a null text, so ini_open does nothing and
  // ini_open_from_string parses empty text.
  const uint32_t kind = RValue_Kind(&args[0]);
  if (kind == VALUE_UNDEFINED || kind == VALUE_NULL) return nullptr;
  return QZGetString(args, 0);
}

void WriteReal(const char* section, const char* key, double number) {
  char text[512];
  // %f keeps six decimals, so 0.1234567 is stored as "0.123457" and 1e-7 as "0.000000".
  std::snprintf(text, sizeof text, "%f", number);
  g_pCurrentIni->SetKey(section, key, text);
}

}  // namespace

void QZKQL_ini_open(const char* name) {
  // The return comes before the close, so a null or empty name leaves the open file current and
  // unwritten.
  if (name == nullptr || name[0] == '\0') return;
  CloseCurrent();
  g_pCurrentIni = new IniFile(name, true);
}

void QZKQL_ini_open_from_string(const char* text) {
  CloseCurrent();
  g_pCurrentIni = new IniFile();
  // A null text gives a file with no sections; with no file name this file is never written to the
  // save area, only returned as text on close.
  g_pCurrentIni->SetText(text != nullptr ? text : "");
}

char* QZKQL_ini_close() {
  if (g_pCurrentIni == nullptr) return nullptr;
  char* text = g_pCurrentIni->WriteIniFile();
  delete g_pCurrentIni;
  g_pCurrentIni = nullptr;
  return text;
}

double QZKQL_ini_read_real(const char* section, const char* key, double def) {
  if (!Readable()) return def;
  IniKey* k = g_pCurrentIni->GetKey(section, key);
  // atof gives 0 for text that is not a number, so a key holding "abc" or an empty value reads as
  // 0, not as def.
  return k != nullptr ? std::atof(k->m_pValue) : def;
}

void QZKQL_ini_write_real(const char* section, const char* key, double number) {
  if (Writable()) WriteReal(section, key, number);
}

void Ini_CloseAtGameEnd() { CloseCurrent(); }

void F_IniOpenFromString(RValue&, CInstance*, CInstance*, int, RValue* args) {
  QZKQL_ini_open_from_string(OptionalText(args));
}

void F_IniOpen(RValue&, CInstance*, CInstance*, int, RValue* args) {
  QZKQL_ini_open(OptionalText(args));
}

void F_IniClose(RValue& result, CInstance*, CInstance*, int, RValue*) {
  char* text = QZKQL_ini_close();
  FREE_RValue(&result);
  if (text == nullptr) {
    // With no file open, the result is made from a null string reference rather than from text.
    QZCreateString(&result, static_cast<RefString*>(nullptr));
    return;
  }
  QZCreateStringTakeOwnership(&result, text, static_cast<int32_t>(std::strlen(text)));
}

void F_IniReadString(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  // With no file open the result is left untouched, whereas F_IniReadReal hands back its default.
  if (!Readable()) return;
  IniKey* k = g_pCurrentIni->GetKey(QZGetString(args, 0), QZGetString(args, 1));
  // The default, argument 2, is used only when the key is missing; a key with an empty value gives
  // empty text.
  QZCreateString(&result, k != nullptr ? k->m_pValue : QZGetString(args, 2));
}

void F_IniReadReal(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  if (!Readable()) {
    Result_Copy(result, &args[2]);
    return;
  }
  IniKey* k = g_pCurrentIni->GetKey(QZGetString(args, 0), QZGetString(args, 1));
  if (k != nullptr) Result_Real(result, std::atof(k->m_pValue));
  else Result_Copy(result, &args[2]);
}

void F_IniWriteString(RValue&, CInstance*, CInstance*, int, RValue* args) {
  if (Writable()) g_pCurrentIni->SetKey(QZGetString(args, 0), QZGetString(args, 1), QZGetString(args, 2));
}

void F_IniWriteReal(RValue&, CInstance*, CInstance*, int, RValue* args) {
  if (Writable()) WriteReal(QZGetString(args, 0), QZGetString(args, 1), QZGetReal(args, 2));
}

void F_IniKeyExists(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  if (Readable()) Result_Real(result, g_pCurrentIni->GetKey(QZGetString(args, 0), QZGetString(args, 1)) != nullptr ? 1 : 0);
}

void F_IniSectionExists(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  if (Readable()) Result_Real(result, g_pCurrentIni->GetSection(QZGetString(args, 0)) != nullptr ? 1 : 0);
}

void F_IniKeyDelete(RValue&, CInstance*, CInstance*, int, RValue* args) {
  // Only the first match in the newest-first list goes; an older duplicate key stays, and lookups
  // then find it.
  if (Changeable()) g_pCurrentIni->DeleteKey(QZGetString(args, 0), QZGetString(args, 1));
}

void F_IniSectionDelete(RValue&, CInstance*, CInstance*, int, RValue* args) {
  if (Changeable()) g_pCurrentIni->DeleteSection(QZGetString(args, 0));
}
