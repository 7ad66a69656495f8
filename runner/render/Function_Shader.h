// The shader, vertex-format and vertex-buffer built-in families of the back end, each registered in
// the order that fixes their indices.
#pragma once

// shader_set .. texture_get_texel_height.
void InitShaderFunctions();

// vertex_format_begin .. vertex_format_add_custom (Function_VertexFormat.cpp).
void InitVertexFormats();
// Forgets the format under construction (tests and shutdown).
void ClearVertexFormatConstruction();

// vertex_create_buffer .. vertex_create_buffer_from_buffer_ext (Function_BufferVertex.cpp).
void InitBufferVertexFunctions();
// Gives the writer, submit and freeze names the validating handlers (debug) or the fast ones.
void Setup_VertexBufferFunctions(bool debug);
