// The debugger's event tags and its connected flag. Subsystems queue a tag (a kind and a short
// text) when something worth marking on the debugger's timeline happens: a message, a room switch,
// a restart, a surface made or freed. The queue is bounded (4096 tags, then only an overflow flag)
// so a game that no debugger pings never grows without bound; the debugger link empties it with
// each ping. Main thread only.
#pragma once

#include <cstdint>

enum eTagNameType { eTagNameType_Message = 1, eTagNameType_Game = 2, eTagNameType_Graphics = 4 };

struct DebugTag {
  uint32_t kind;
  char* text;  // owned
};

constexpr int kDebugTagLimit = 4096;

extern DebugTag* g_DebugTags;
extern uint16_t g_DebugTagCount;
extern uint16_t g_DebugTagCapacity;
extern bool g_bDebugTagsOverflowed;
// Whether subsystems queue tags: the newer runtime with a header debug byte of 0 (set by the
// header reader). Callers test it before formatting anything.
extern bool g_bDebugTags;

// Queues a tag: the text is formatted into 512 bytes (cut to 511) and copied. At 4096 queued tags
// the tag is dropped and g_bDebugTagsOverflowed set.
void Debug_AddTag(int kind, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Frees the queued tags' texts (the count is not changed).
void Debug_FreeTags();

// An IDE has completed the debugger link's handshake and is still attached. The link sets it;
// the error window, the message dialog and the shell's resume handling ask it.
extern bool g_bDebuggerConnected;
inline bool DebuggerIsConnected() { return g_bDebuggerConnected; }

// The loop in which the error window waits while an IDE is attached (g_pszDebuggerErrorMsg,
// core/Error.h, holds the message meanwhile): the debugger link fills it when it starts; until
// then it returns at once.
extern void (*g_pDebuggerErrorLoop)();
