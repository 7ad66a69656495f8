// The gamepad built-in family: pad counts and connection, button, axis and hat reads through the
// back end's translations, thresholds, vibration, options and controller mappings.
//
// A pad number outside the table leaves a built-in's first result (no message), except the
// mapping and GUID texts, which answer "device index out of range"; an empty slot reads as a
// disconnected pad. Only the threshold and dead-zone setters raise runtime errors. Main thread.
#pragma once

// Registers the 29 built-ins, loads the mapping database and starts the back end.
void InitGamepadFunctions();
