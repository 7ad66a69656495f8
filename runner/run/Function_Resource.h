// The asset and resource family of built-ins: InitResourceFunctions registers every row of the
// family in its fixed order (sprites, textures, fonts, scripts, paths, timelines, objects, rooms,
// asset lookup, sequences and curves, effects, tags). Each asset kind's rows live beside its own
// code; this unit holds the order and the script and object rows.
#pragma once

// Registers the family; which rows exist depends on the data file's version (g_FileVersion: 800 and
// later, or older) and generation (g_isVesk), both known once the header chunk is read.
void InitResourceFunctions();
