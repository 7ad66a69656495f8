// Message windows of the platform shell. Until the shell's windows exist, a message is written
// to standard error, so it never blocks a run (tests and headless runs included).
#pragma once

// Shows the text in the application's modal message window and returns when it is closed.
void ShowMessage(const char* text);
