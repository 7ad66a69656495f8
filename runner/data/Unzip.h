// Zip extraction into the save area: every file entry of an archive is written under a resolved
// folder (a save-area path, not mapped again; the empty folder of a refused name writes nothing)
// through the save-area writer, which makes the folders an entry names, with
// the Unix permission bits the archive recorded. Entries whose names hold a ".." component or start
// with "/" are skipped with a console line, so nothing is written outside the folder, as are entries
// of 2 GB or more (the writer's limit). Main thread.
#pragma once

// Extracts the archive into folder; the number of entries in the archive (written or not), 0 when
// it cannot be opened. The paths "<folder>/<name>" of the first slotCount entries go into names,
// slotSize bytes a slot (cut to slotSize - 1 characters); names may be null when slotCount is 0.
int Command_Unzip(const char* archive, const char* folder, int slotCount, int slotSize, char* names);
