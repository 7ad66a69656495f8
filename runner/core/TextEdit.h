// In-place edits of C texts: ASCII case mapping and turning double quotes into spaces. Each
// returns its argument. They keep no state.
#pragma once

// Bytes below 0x80 classified upper (lower) case by the C library are mapped; others stay.
char* strlwr(char* s);
char* strupr(char* s);
// Every double quote becomes a space.
char* RemoveQuotes(char* s);
