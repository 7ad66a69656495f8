// The drawing benchmarks' device: one hidden 640 x 480 OpenGL window on SDL's offscreen driver, the
// texture table with its blank texture and the primitive tables, made once per program; the
// runner's console output is dropped. False when no context can be made.
#pragma once

bool Bench_OpenDrawDevice();

// A frame of the device's 640 x 480 view in which the batch's submissions skip the GL draw call,
// so that drawing code is measured on the CPU alone; Bench_EndCPUDraws takes what Begin returned.
bool Bench_BeginCPUDraws();
void Bench_EndCPUDraws(bool saved);
