// Shader assets as far as the back end needs them: the asset record, building its GLSL pair, and
// the two-level selection (the shader selected by script code, the one in force). The SHDR chunk
// reader, the asset table and the shader built-ins come with the shader-asset unit.
#pragma once

#include <cstdint>

struct Shader {
  int32_t m_Index = -1;
  const char* m_pName = nullptr;
  int32_t m_Type = 0;
  const char* m_Sources[8] = {};  // four vertex/fragment pairs; pair 2 (entries 2, 3) is GLSL 1.20
  const uint8_t* m_pBlobs[4] = {};
  const uint8_t* m_pExtraBlobs[2] = {};
  int32_t m_BlobSizes[4] = {};
  char* m_pError = nullptr;  // build log or "Invalid shader"; null when built
  bool m_FragmentFailed = false;
  int32_t m_NumAttributes = 0;
  char** m_pAttributeNames = nullptr;
  int32_t m_GLSLIndex = -1;
  int32_t m_BaseTextureStage = -1;
  int32_t m_hMatrices = -1, m_hLightsDirection = -1, m_hLightsPosRange = -1, m_hLightsColour = -1,
          m_hAmbientColour = -1, m_hLightingEnabled = -1;
};

// Selected by script code / in force (null = the built-in shaders).
extern Shader* g_NextActiveUserShader;
extern Shader* g_ActiveUserShader;
extern bool g_ShaderDirty;

// Builds the record's GLSL pair with the shader manager; false (m_GLSLIndex -1) on failure.
bool Shader_Load(Shader* shader);
// Selects a shader for drawing (null = none); it comes into force at the next FlushShader.
void Shader_Set(Shader* shader);
// Submits the batch and puts the selected shader in force (its program at the next submission).
void FlushShader();
// Hands the record's GLSL index (-1 for null) to the shader manager.
void SetShader(Shader* shader);
