// The raw input record chosen on the command line: "-record <file>" appends the complete input state
// of every step (5,146 bytes, no header), "-playback <file>" replaces the live input of every step
// with the next record (live input is ignored even when the file cannot be opened). The name is used
// as given, relative to the working directory. Main thread only.
#pragma once

constexpr int kRawRecordBytes = 5146;

// Opens the file named by -record / -playback (playback wins and reads; recording truncates).
void IO_RecordFile_Open();
void IO_RecordFile_Close();
// Appends this step's state and flushes.
void IO_Record();
// Reads the next whole record into the input state; nothing once the file has no whole record left.
void IO_Playback_Update();
