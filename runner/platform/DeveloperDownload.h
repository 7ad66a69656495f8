// What the developer download (the delegate's states 0 to 4, AppDelegate.h) needs beside the
// delegate: the window its panels are drawn in and the archive expansion. Main thread only.
#pragma once

// Expands the archive into folder (LoadSave::_ExpandCompressedFile); the number of entries, 0 when
// it cannot be opened.
int OSX_ExpandCompressedFile(const char* folder, const char* archive, char* names, int slotSize, int slotCount);

// Makes the window at 640 x 480 with the graphics device opened, for the panels; nothing when
// the window exists or the run is headless.
void DeveloperDownload_OpenWindow();
// One frame of the panels: cleared, with the panels on screen drawn over it. Nothing without the
// window.
void DeveloperDownload_DrawFrame();
// Closes the device opened for the panels, so that the runner's start-up opens it afresh.
void DeveloperDownload_CloseDevice();
