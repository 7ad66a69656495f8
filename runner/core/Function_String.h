// The conversion built-ins (real, bool, string, int64, ptr) and the string built-ins (string_format,
// chr, ansi_char, ord and the string_ family). InitMathFunctions registers them.
//
// Character positions and lengths count characters from 1 (by the lead-byte rule of UTF8.h); the
// byte built-ins count bytes. Every built-in returns a new value and never changes its argument;
// out-of-range positions clamp or give the not-found value, never a read outside the text.
// string_lower and string_upper switch the process locale to the environment's for the call and
// back to "C". Main thread only.
#pragma once

#include "core/RValue.h"
#include "core/ScriptObject.h"

void F_Real(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Bool(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_String(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Int64(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Ptr(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringFormat(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Chr(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_AnsiChar(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Ord(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringLength(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringPos(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringPosExt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringLastPos(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringLastPosExt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringCopy(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringCharAt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringOrdAt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringByteLength(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringByteAt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringSetByteAt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringDelete(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringInsert(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringLower(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringUpper(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringRepeat(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringLetters(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringDigits(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringLettersDigits(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringReplace(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringReplaceAll(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringCount(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringHashToNewline(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
