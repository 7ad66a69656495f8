// The graphics family of built-ins: one registration, in the order that fixes their indices. It
// stands with the sprites, which see every handler of the family (the drawing layer's, the sprites'
// and the skeletons').
#pragma once

// Registers the graphics family's 254 rows.
void InitGraphicFunctions();
