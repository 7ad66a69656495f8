// The shader, vertex-format and vertex-buffer built-in families of the back end, each registered in
// the order that fixes their indices.
#pragma once

// shader_set .. texture_get_texel_height.
void InitShaderFunctions();

struct QZRValue;
// Direct entries for compiled game code, the same as shader_set, shader_reset,
// shader_set_uniform_i and shader_set_uniform_f (args: the handle, then up to four values).
void QZKQL_shader_set(int index);
void QZKQL_shader_reset();
void QZKQL_shader_set_uniform_i(int argc, QZRValue** args);
void QZKQL_shader_set_uniform_f(int argc, QZRValue** args);

// vertex_format_begin .. vertex_format_add_custom (Function_VertexFormat.cpp).
void InitVertexFormats();
// Forgets the format under construction (tests and shutdown).
void ClearVertexFormatConstruction();

// vertex_create_buffer .. vertex_create_buffer_from_buffer_ext (Function_BufferVertex.cpp).
void InitBufferVertexFunctions();
// Gives the writer, submit and freeze names the validating handlers (debug) or the fast ones.
void Setup_VertexBufferFunctions(bool debug);
