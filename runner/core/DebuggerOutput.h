// Console text buffered for a connected debugger: the console appends to it while a debugger asks
// for the text, and the debugger link sends and clears it.
#pragma once

// Set while a remote debugger wants the console text.
extern bool g_bSendDebuggerOutput;

// Appends console text to the buffer sent to the debugger (32768 bytes); text that would overflow
// the buffer is dropped whole. Any thread.
void Debug_BufferOutput(const char* text);
// The text held for the debugger (empty when none) and its release after sending.
const char* Debug_GetBufferedOutput();
void Debug_ClearBufferedOutput();
