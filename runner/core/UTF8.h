// UTF-8 helpers on NUL-terminated texts, and the string helpers the string built-ins and other
// units share.
//
// A character's length comes from its lead byte alone: below 0x80 one byte; (lead & 0xF8) == 0xF0
// four; otherwise lead & 0x20 set three; otherwise two (so stray continuation bytes 0x80-0x9F
// count as 2-byte leads, 0xA0-0xBF and 0xF8-0xFF as 3-byte leads). The top two bits of
// continuation bytes are ignored. Every walk stops at the terminating NUL, also inside a
// character whose continuation bytes are cut off. Writing a code point always uses its shortest
// encoding; surrogates and values above 0x10FFFF get no special treatment.
//
// Texts returned by the helpers are memory-manager allocations (QZFree). Main thread only
// (utf8_stricmp uses the C library's case mapping of the current locale).
#pragma once

#include "core/RValue.h"

// Decodes the character at *cursor and advances *cursor past it (never past the NUL).
unsigned utf8_extract_char(const char** cursor);
unsigned utf8_get_char(const char* p);
// Writes the encoding of c at *cursor and advances it.
void utf8_add_char(char** cursor, unsigned c);
// 1 below 0x80, 2 below 0x800, 3 up to 0xFFFF, else 4.
int utf8_char_size(unsigned c);
// The number of characters.
int utf8_strlen(const char* s);
// Copies the bytes of src including the terminating NUL.
void utf8_strcpy(char* dst, const char* src);
// Code point of a minus code point of b at the first difference (the end of a text counts as 0).
int utf8_strcmp(const char* a, const char* b);
// As utf8_strcmp, characters equal when their lower-case mappings are.
int utf8_stricmp(const char* a, const char* b);
// Compares at most n characters (n >= 0); 0 when n is 0 or they are equal.
int utf8_strncmp(const char* a, const char* b, int n);
// The first character start of s where sub matches, or null (empty s: null; empty sub: s).
const char* utf8_strstr(const char* s, const char* sub);
// The last character of s equal to the ASCII character c1 or c2, or null.
const char* utf8_strrchr(const char* s, int c1, int c2);
// The characters of s below 128, in order (one byte each); null for a null or empty s.
char* UTF8ToASCII(const char* s);

// The start of the character at 0-based character index i, or null when s has no such character.
const char* utf8_char_at(const char* s, int i);

// ---- String helpers ------------------------------------------------------------------------

// 0-based character index of the first occurrence of sub in s; -1 when either is null or empty
// or there is none.
int StringPos(const char* sub, const char* s);
// Removes count characters from 1-based position index (as string_delete); s is replaced by a
// new text and the old one freed.
void Delete(const char*& s, int index, int count);
// Frees dst and makes it the characters of src from 0-based index start (negative counts as 0),
// at most count of them; returns the end of the written text.
char* String_Copy(const char*& dst, const char* src, int start, int count);
// Replaces s by s followed by tail (a null s counts as empty), freeing the old text.
void String_Add(const char*& s, const char* tail);
// out becomes s with the first (all false) or every occurrence of sub replaced by repl.
void StringReplace(const char*& out, const char* s, const char* sub, const char* repl, bool all);
// In place, for texts of older data files: each '#' becomes a line feed, and "\#" becomes '#'
// (unless g_isVesk is set). Returns the character count.
int String_Replace_Hash(char* s);

// Compiled-code entries: the text of `string(v)` (caller frees) and string_byte_at.
char* QZKQL_string(const RValue& v);
int QZKQL_StringByteAt(const char* s, int index);
