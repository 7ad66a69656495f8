// The drawing benchmarks' device: one hidden 640 x 480 OpenGL window on SDL's offscreen driver, the
// texture table with its blank texture and the primitive tables, made once per program; the
// runner's console output is dropped. False when no context can be made.
#pragma once

bool Bench_OpenDrawDevice();
