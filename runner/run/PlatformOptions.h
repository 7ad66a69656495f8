// The runner's switches in the options file ("options.ini" beside the data file), section "Mac":
// "Debug" (non-zero: debug mode, as the "-debug" switch: the frame bars of the overlay and the
// physics checks reported as errors) and "Trace" (non-zero: the interpreter's "script = " trace,
// as "-trace"). The file's other keys are read by their owners (input, save area, native
// libraries). Main thread, at start-up.
#pragma once

class IniFile;

void Platform_Setup(IniFile* options);
