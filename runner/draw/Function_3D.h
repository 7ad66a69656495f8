// The 3D family of built-ins: matrices, the script matrix stack, the GPU state (Function_GPU.cpp),
// lights and the two flushes, registered in the order that fixes their indices.
#pragma once

// Registers the family (the first twelve always, the rest under the newer runtime).
void Init3DFunctions();
// The gpu_ built-ins, registered inside Init3DFunctions after the matrix stack.
void InitGPUFunctions();
