// The graphics family of built-ins: one registration, in the order that fixes their indices.
#pragma once

// Registers the graphics family's rows (so far the text and surface rows), then the camera and
// view built-ins, which close the family.
void InitGraphicFunctions();

// The surface rows (Function_Surface.cpp).
void InitSurfaceFunctions();
