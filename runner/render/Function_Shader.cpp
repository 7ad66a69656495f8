// The shader built-ins: selecting a shader asset for drawing, looking up its uniforms and samplers,
// setting uniform values and texture stages, and texel sizes of textures. Uniform setters submit
// the vertex batch first, so vertices already batched keep the values they were added with.
#include "render/Function_Shader.h"

#include "core/Array.h"
#include "core/BuiltinResult.h"
#include "core/Error.h"
#include "core/Function.h"
#include "core/MemoryManager.h"
#include "core/QZRValue.h"
#include "core/RValue.h"
#include "core/ValueConversion.h"
#include "render/Graphics.h"
#include "render/ScriptTexture.h"
#include "render/Shader.h"
#include "render/ShaderManager.h"
#include "render/Texture.h"
#include "render/UniformValues.h"
#include "render/VertexBatch.h"

namespace {

// Selects the shader of a table slot (null = none) with the deferred rule: a change to the shader
// already in force is only recorded, a pending change is flushed at once.
void SelectShader(Shader* shader) {
  if (shader != g_NextActiveUserShader) {
    g_ShaderDirty = shader != g_ActiveUserShader;
    g_NextActiveUserShader = shader;
    if (shader == g_ActiveUserShader) return;
  } else if (!g_ShaderDirty) {
    return;
  }
  FlushShader();
}

// Reads a shader handle argument; false (after reporting) for anything outside the table. *shader
// is null for an empty slot.
bool ShaderArg(RValue* args, int index, Shader** shader) {
  const int handle = QZGetInt32(args, index);
  if (handle < 0 || handle >= g_ShaderTotal) {
    QZError("Illegal shader handle");
    return false;
  }
  *shader = g_ShaderArray[handle];
  return true;
}

// Before a uniform upload: the batch goes out with the old values, and a pending selection is put
// in force so the upload reaches the program that draws next.
void PrepareUniformUpload() {
  Graphics::Flush();
  if (g_ShaderDirty) FlushShader();
}

// The array argument of the array setters, or null after reporting.
RefDynamicArrayOfRValue* ArrayArg(RValue* args, int index) {
  if ((args[index].kind & MASK_KIND_RVALUE) != VALUE_ARRAY || args[index].pRefArray == nullptr) {
    QZError("Illegal argument type");
    return nullptr;
  }
  return args[index].pRefArray;
}

// Selects the shader of a handle; -1 selects none, anything else outside the table is reported.
void SetShaderHandle(int handle) {
  if (handle == -1) return SelectShader(nullptr);
  if (handle < 0 || handle >= g_ShaderTotal) return QZError("Illegal shader handle");
  SelectShader(g_ShaderArray[handle]);
}

void F_Shader_Set(RValue&, CInstance*, CInstance*, int, RValue* args) { SetShaderHandle(QZGetInt32(args, 0)); }

void F_Shader_Get_Name(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const int handle = QZGetInt32(args, 0);
  if (handle < 0 || handle >= g_ShaderTotal) {
    QZError("Illegal shader index %d", handle);
    return;
  }
  QZCreateString(&result, Shader_Name(handle));
}

// Back to no user shader. Only recorded, as a return to the shader in force is: the batch goes on
// with the shader in force, and the next draw (Graphics::AllocVerts) or selection applies the
// change. So a shader set and reset around each draw keeps one batch while nothing else changes.
void ResetShader() {
  if (g_NextActiveUserShader == nullptr) return;
  g_NextActiveUserShader = nullptr;
  g_ShaderDirty = g_ActiveUserShader != nullptr;
}

void F_Shader_Reset(RValue&, CInstance*, CInstance*, int, RValue*) { ResetShader(); }

void F_Shader_Current(RValue& result, CInstance*, CInstance*, int, RValue*) {
  Result_Real(result, g_NextActiveUserShader != nullptr ? g_NextActiveUserShader->m_Index : -1);
}

void F_Shader_Get_Uniform(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  Result_Real(result, -1);
  Shader* shader = nullptr;
  if (ShaderArg(args, 0, &shader)) Result_Real(result, Shader_Get_Uniform_Handle(shader, QZGetString(args, 1)));
}

void F_Shader_Get_Sampler_Index(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  Result_Real(result, -1);
  Shader* shader = nullptr;
  if (ShaderArg(args, 0, &shader)) Result_Real(result, Shader_Get_Sampler_Index(shader, QZGetString(args, 1)));
}

// The up-to-four-value setters: count = the values given after the handle.
// A float uniform that already holds the values (with no selection pending) is left as it is, and
// the batch with it.
template <bool (*Setter)(int, int, double, double, double, double), bool kFloat>
void SetUniformValues(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  double v[4] = {0, 0, 0, 0};
  for (int i = 1; i < argc && i <= 4; ++i) v[i - 1] = QZGetReal(args, i);
  const int handle = QZGetInt32(args, 0);
  if (kFloat && !g_ShaderDirty &&
      Shader_Uniform_F_Holds(handle, argc - 1, v[0], v[1], v[2], v[3]))
    return;
  PrepareUniformUpload();
  Setter(handle, argc - 1, v[0], v[1], v[2], v[3]);
}

// The array of an array setter, once the batch and a pending selection went out; null after a
// report (no array, or fewer than `least` elements).
RefDynamicArrayOfRValue* UploadArray(RValue* args, int least) {
  RefDynamicArrayOfRValue* array = ArrayArg(args, 1);
  if (array == nullptr) return nullptr;
  PrepareUniformUpload();
  if (array->m_length < least) {
    QZError("Illegal array count");
    return nullptr;
  }
  return array;
}

void F_Shader_Set_Uniform_I_Array(RValue&, CInstance*, CInstance*, int, RValue* args) {
  RefDynamicArrayOfRValue* array = UploadArray(args, 1);
  if (array == nullptr) return;
  const int n = array->m_length;
  int* values = static_cast<int*>(MemoryManager::Alloc(sizeof(int) * n, __FILE__, __LINE__, false));
  for (int i = 0; i < n; ++i) values[i] = QZGetInt32(array->m_pArray, i);
  Shader_Set_Uniform_IA(QZGetInt32(args, 0), n, values);
  MemoryManager::Free(values);
}

// Reads `count` floats of an array, followed by four zeros so a rounded-up last vector reads zeros.
float* ReadFloats(RefDynamicArrayOfRValue* array, int count) {
  float* values = static_cast<float*>(MemoryManager::Alloc(sizeof(float) * (count + 4), __FILE__, __LINE__, true));
  for (int i = 0; i < count; ++i) values[i] = QZGetFloat(array->m_pArray, i);
  return values;
}

void F_Shader_Set_Uniform_F_Array(RValue&, CInstance*, CInstance*, int, RValue* args) {
  RefDynamicArrayOfRValue* array = UploadArray(args, 1);
  if (array == nullptr) return;
  const int n = array->m_length;
  float* values = ReadFloats(array, n);
  Shader_Set_Uniform_FA(QZGetInt32(args, 0), n, values);
  MemoryManager::Free(values);
}

void F_Shader_Set_Uniform_Matrix(RValue&, CInstance*, CInstance*, int, RValue* args) {
  PrepareUniformUpload();
  Shader_Set_Uniform_Matrix_N(QZGetInt32(args, 0), 1, m_CurrentMatrix[eMatrix_World]);
}

void F_Shader_Set_Uniform_Matrix_Array(RValue&, CInstance*, CInstance*, int, RValue* args) {
  RefDynamicArrayOfRValue* array = UploadArray(args, 16);
  if (array == nullptr) return;
  const int matrices = array->m_length / 16;
  float* values = ReadFloats(array, matrices * 16);
  Shader_Set_Uniform_Matrix_N(QZGetInt32(args, 0), matrices, values);
  MemoryManager::Free(values);
}

void F_Shader_Is_Compiled(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  Result_Real(result, 0);
  Shader* shader = nullptr;
  if (!ShaderArg(args, 0, &shader)) return;
  Result_Real(result, shader != nullptr && shader->m_pError == nullptr ? 1 : 0);
}

void F_Shaders_Are_Supported(RValue& result, CInstance*, CInstance*, int, RValue*) {
  Result_Real(result, Graphics::ShadersSupported() ? 1 : 0);
}

// Binding the texture a stage already holds changes nothing and keeps the batch; the base stage is
// always rebound, since the batch binds its own texture there when it is submitted.
void F_Shader_Set_Texture(RValue&, CInstance*, CInstance*, int, RValue* args) {
  Texture* texture = nullptr;
  if (!ResolveScriptTexture(QZGetPtrOrInt(args, 1), &texture)) return;
  const int stage = QZGetInt32(args, 0);
  Texture* target = texture != nullptr ? texture : g_pBlankTexture;
  if (!g_ShaderDirty && stage != g_DefaultTextureStage && target != nullptr && target->HasGPUCopy() &&
      GetStageTexture(stage) == target && !IsStageBindingDirty(stage))
    return;
  Graphics::Flush();
  Graphics::SetTexture(stage, texture);
}

template <bool kWidth>
void TexelSize(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  Texture* texture = nullptr;
  ResolveScriptTexture(QZGetPtrOrInt(args, 0), &texture);
  const int size = texture == nullptr ? 0 : (kWidth ? texture->m_Width : texture->m_Height);
  Result_Real(result, size > 0 ? 1.0 / size : 1.0);
}

}  // namespace

void InitShaderFunctions() {
  Function_Add("shader_set", F_Shader_Set, 1, true);
  Function_Add("shader_get_name", F_Shader_Get_Name, 1, true);
  Function_Add("shader_reset", F_Shader_Reset, 0, true);
  Function_Add("shader_current", F_Shader_Current, 0, true);
  Function_Add("shader_get_uniform", F_Shader_Get_Uniform, 2, true);
  Function_Add("shader_get_sampler_index", F_Shader_Get_Sampler_Index, 2, true);
  Function_Add("shader_set_uniform_i", SetUniformValues<Shader_Set_Uniform_I, false>, -1, true);
  Function_Add("shader_set_uniform_i_array", F_Shader_Set_Uniform_I_Array, 2, true);
  Function_Add("shader_set_uniform_f", SetUniformValues<Shader_Set_Uniform_F, true>, -1, true);
  Function_Add("shader_set_uniform_f_array", F_Shader_Set_Uniform_F_Array, 2, true);
  Function_Add("shader_set_uniform_matrix", F_Shader_Set_Uniform_Matrix, 1, true);
  Function_Add("shader_set_uniform_matrix_array", F_Shader_Set_Uniform_Matrix_Array, 2, true);
  Function_Add("shader_is_compiled", F_Shader_Is_Compiled, 1, true);
  Function_Add("shaders_are_supported", F_Shaders_Are_Supported, 0, true);
  Function_Add("texture_set_stage", F_Shader_Set_Texture, 2, true);
  Function_Add("texture_get_texel_width", TexelSize<true>, 1, true);
  Function_Add("texture_get_texel_height", TexelSize<false>, 1, true);
}

void QZKQL_shader_set(int index) { SetShaderHandle(index); }

void QZKQL_shader_reset() { ResetShader(); }

// The compiled forms of the up-to-four-value setters: the integer form converts with the value
// model's int32 conversion, the float form with its real conversion.
void QZKQL_shader_set_uniform_i(int argc, QZRValue** args) {
  if (argc < 1) return;
  PrepareUniformUpload();
  double v[4] = {0, 0, 0, 0};
  for (int i = 1; i < argc && i <= 4; ++i) v[i - 1] = INT32_RValue(args[i]);
  Shader_Set_Uniform_I(INT32_RValue(args[0]), argc - 1, v[0], v[1], v[2], v[3]);
}

void QZKQL_shader_set_uniform_f(int argc, QZRValue** args) {
  if (argc < 1) return;
  double v[4] = {0, 0, 0, 0};
  for (int i = 1; i < argc && i <= 4; ++i) v[i - 1] = REAL_RValue(args[i]);
  const int handle = INT32_RValue(args[0]);
  if (!g_ShaderDirty && Shader_Uniform_F_Holds(handle, argc - 1, v[0], v[1], v[2], v[3])) return;
  PrepareUniformUpload();
  Shader_Set_Uniform_F(handle, argc - 1, v[0], v[1], v[2], v[3]);
}
