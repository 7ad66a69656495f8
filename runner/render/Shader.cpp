// Shader assets: building the GLSL pair and the script-level selection; see Shader.h.
#include "render/Shader.h"

#include <cstring>

#include "render/Graphics.h"
#include "render/ShaderManager.h"
#include "render/VertexBatch.h"

Shader* g_NextActiveUserShader = nullptr;
Shader* g_ActiveUserShader = nullptr;
bool g_ShaderDirty = false;

bool Shader_Load(Shader* shader) {
  const int index = Shader_Add(shader->m_Sources[2], shader->m_Sources[3], &shader->m_pError, &shader->m_FragmentFailed,
                               shader->m_NumAttributes, shader->m_pAttributeNames);
  if (index < 0) {
    shader->m_GLSLIndex = -1;
    return false;
  }
  shader->m_GLSLIndex = index;
  shader->m_BaseTextureStage = -1;
  if (const GLSLShader* glsl = Shader_Get(index)) {
    for (int i = 0; i < glsl->m_NumSamplers; ++i) {
      if (glsl->m_pSamplers[i].m_Name != nullptr && std::strcmp(glsl->m_pSamplers[i].m_Name, "kq_BaseTexture") == 0) {
        shader->m_BaseTextureStage = glsl->m_pSamplers[i].m_Stage;
        break;
      }
    }
  }
  shader->m_hMatrices = Shader_Get_Uniform_Handle(shader, "kq_Matrices");
  shader->m_hLightsDirection = Shader_Get_Uniform_Handle(shader, "kq_Lights_Direction");
  shader->m_hLightsPosRange = Shader_Get_Uniform_Handle(shader, "kq_Lights_PosRange");
  shader->m_hLightsColour = Shader_Get_Uniform_Handle(shader, "kq_Lights_Colour");
  shader->m_hAmbientColour = Shader_Get_Uniform_Handle(shader, "kq_AmbientColour");
  shader->m_hLightingEnabled = Shader_Get_Uniform_Handle(shader, "kq_LightingEnabled");
  return true;
}

void SetShader(Shader* shader) { Shader_SetM(shader != nullptr ? shader->m_GLSLIndex : -1); }

void Shader_Set(Shader* shader) {
  if (shader == g_NextActiveUserShader) return;
  g_ShaderDirty = shader != g_ActiveUserShader;
  g_NextActiveUserShader = shader;
}

void FlushShader() {
  Graphics::Flush();
  g_ShaderDirty = false;
  g_ActiveUserShader = g_NextActiveUserShader;
  SetShader(g_ActiveUserShader);
  if (g_ActiveUserShader == nullptr) {
    g_DefaultTextureStage = 0;
    return;
  }
  g_DefaultTextureStage = g_ActiveUserShader->m_BaseTextureStage;
  // The engine uniforms go to the program once it is bound at the next submission; bind it now so
  // the uploads below land in it.
  if (const GLSLShader* glsl = Shader_Get(g_ActiveUserShader->m_GLSLIndex)) BindShader(glsl->m_Program);
  Shader_Set_Uniform_Matrix_N(g_ActiveUserShader->m_hMatrices, eMatrix_MAX, &m_CurrentMatrix[0][0]);
}
