// The GUI-size built-ins of the display family; see Function_GUIDisplay.cpp.
#pragma once

// Registers them in the display family's order (run's registration calls it at the family's place).
void InitGUIDisplayFunctions();
