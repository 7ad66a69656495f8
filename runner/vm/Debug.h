// The debugger link's services used by the core before the link itself exists: the console text
// buffer sent to a connected debugger and the heap figures of the memory dump.
#pragma once

// Set while a remote debugger wants the console text.
extern bool g_bSendDebuggerOutput;

// Appends console text to the buffer sent to the debugger (32768 bytes); text that would overflow
// the buffer is dropped whole. Any thread.
void Debug_BufferOutput(const char* text);
// The text held for the debugger (empty when none) and its release after sending.
const char* Debug_GetBufferedOutput();
void Debug_ClearBufferedOutput();

// used = the system allocator's bytes in use less the free bytes of the small-block pools and of the
// value cells (never below 0); free = those free bytes.
void Debug_QueryHeapMem(unsigned& used, unsigned long long& free);
