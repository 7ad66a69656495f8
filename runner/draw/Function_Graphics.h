// The graphics family of built-ins: one registration, in the order that fixes their indices.
#pragma once

// Registers the graphics family's rows (so far the text rows).
void InitGraphicFunctions();
