// What the float uniforms of the user shaders hold: the vector last uploaded through the handle
// setter (Shader_Set_Uniform_F), so that the shader built-ins can leave an unchanged value, and the
// draw batch with it, alone. Any other upload to a uniform, and the release of a program's uniform
// table, forget what is known. Main thread only, like every GL call.
#pragma once

// Whether the active user shader's uniform `handle` already holds these values, as
// Shader_Set_Uniform_F(handle, count, ...) would store them.
bool Shader_Uniform_F_Holds(int handle, int count, double v1, double v2, double v3, double v4);
