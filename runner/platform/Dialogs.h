// Message windows of the platform shell.
#pragma once

// Shows the text in a blocking message box titled with the window caption when a real display
// exists and the run is not headless (and logs it as "Korvid: <text>"); otherwise writes it to
// standard error, so it never blocks a test or headless run. Defined in PlatformServices.cpp.
void ShowMessage(const char* text);
