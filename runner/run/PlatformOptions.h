// The runner's keys in the options file ("options.ini" beside the data file), section "Mac":
// "DisplayName" and "Copyright" (the application's name, which also titles the window, and its
// copyright text), "MajorVersion", "MinorVersion" and "BuildVersion" (the game's version numbers,
// shown by the overlay's version panel), the four "Orient..." keys (the game's default
// orientations), "Debug" (non-zero: debug mode, as the "-debug" switch: the frame bars of the
// overlay and the physics checks reported as errors) and "Trace" (non-zero: the interpreter's
// "script = " trace, as "-trace"). The file's other keys are read by their owners (input, save
// area, native libraries).
//
// A value of the wrong kind (a number that is not a whole number in the int range, an orientation
// that is neither "True", "False" nor a number), a text that is not UTF-8 or does not fit the
// shell's 512-byte buffer leaves what the key sets as it was, with one console line naming the
// key. Main thread, at start-up.
#pragma once

class IniFile;

// The orientations the game allows when none is locked: all until the options say otherwise.
struct DefaultOrientations {
  bool landscape = true;
  bool portrait = true;
  bool landscapeFlipped = true;
  bool portraitFlipped = true;
};
extern DefaultOrientations g_DefaultOrientations;
void Platform_Setup(IniFile* options);
