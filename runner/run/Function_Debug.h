// The debug rows of the miscellaneous family: debug output (show_debug_message), the debug overlay
// (show_debug_overlay) and the debug commands (debug_event: memory and resource figures, GL error
// checks, interpreter tracing and the bad-reference policy). Main thread only.
#pragma once

struct QZRValue;

// Debug flags that debug_event sets and no other unit reads.
extern bool g_fJSIgnoreBadRefs;
extern bool g_ForceBreakOnError;

// Registers the rows in that order; called at their place by InitMiscFunctions.
void InitDebugFunctions();

// show_debug_message's printing: the text on the release console, in pieces of 1023 bytes when it
// is longer than 1024.
void ShowDebugMessage(const char* text);

// The direct entry for compiled code; does what show_debug_message does.
void QZKQL_show_debug_message(const QZRValue& value);
