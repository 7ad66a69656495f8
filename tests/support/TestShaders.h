// GLSL 1.20 pieces of the tests' and benchmarks' user shaders: a vertex shader that passes the
// position through the engine's matrices and the texture coordinate on, and a shader asset made
// from it and a fragment text.
#pragma once

#include "core/MemoryManager.h"
#include "render/Shader.h"

namespace testshaders {

inline constexpr char kPassVertex[] = R"(#version 120
attribute vec3 in_Position;
attribute vec4 in_Colour;
attribute vec2 in_TextureCoord;
uniform mat4 kq_Matrices[5];
varying vec2 v_vTexcoord;
void main() {
  gl_Position = kq_Matrices[4] * vec4(in_Position, 1.0);
  v_vTexcoord = in_TextureCoord;
}
)";

// A shader asset named name from the pass-through vertex shader and fragment (a null record
// when the table refuses it; a build error stays in m_pError).
inline Shader* AddPassThroughShader(const char* name, const char* fragment) {
  static const char* const kAttributes[] = {"in_Position", "in_Colour", "in_TextureCoord"};
  Shader fields;
  fields.m_pName = name;
  fields.m_Sources[2] = kPassVertex;
  fields.m_Sources[3] = fragment;
  fields.m_NumAttributes = 3;
  // The record owns the list (not the names).
  fields.m_pAttributeNames = static_cast<char**>(MemoryManager::Alloc(sizeof kAttributes, __FILE__, __LINE__, false));
  for (int i = 0; i < 3; ++i) fields.m_pAttributeNames[i] = const_cast<char*>(kAttributes[i]);
  return AddShader(fields);
}

}  // namespace testshaders
